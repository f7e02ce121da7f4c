# Sourced by the tests that start TALVEN, its demo or the virtual line as programs.
# Each start runs in a session of its own whose every process inherits a lock on a file of the
# session's: the test ends the session and waits, on that lock, until its last process has gone, so
# nothing of it still writes into a folder the test is about to remove (TALVEN stores its settings and
# history as it ends), and nothing outlives the test.
test_sessions=()

# start_session LOCK_FILE COMMAND...: starts the command in the background; its session is
# $session_pid.
start_session() {
    local lock=$1
    shift
    setsid flock "$lock" "$@" &
    session_pid=$!
    test_sessions+=("$session_pid:$lock")
}

# Ends every session started, each with SIGTERM and, when a process of it is left after 60 s, SIGKILL;
# returns only once no process of any of them is left.
end_sessions() {
    local entry pid lock
    for entry in "${test_sessions[@]}"; do
        pid=${entry%%:*}
        lock=${entry#*:}
        kill -- "-$pid" 2>/dev/null || true
        if ! flock -w 60 "$lock" true; then
            echo "a process of session $pid was still running 60 s after SIGTERM: killed" >&2
            kill -KILL -- "-$pid" 2>/dev/null || true
            flock "$lock" true
        fi
        wait "$pid" 2>/dev/null || true
    done
    test_sessions=()
}
