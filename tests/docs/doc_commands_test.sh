#!/usr/bin/env bash
# Every shell example of README.md and docs/*.md, run as a reader runs it, so that the documents cannot
# drift from the scripts. A fenced block marked "sh run" is run; one marked "sh not-run" is not
# (README's Tests section says which and why); a shell block with neither mark is refused, never run
# (it might be the suite itself). Windows command lines ("bat", "cmd", "reg", "powershell" blocks) cannot
# run here: each must be marked "not-run" too ("bat not-run"), so that none passes for tested. Each block runs in a profile of
# its own (HOME, XDG_*, the demo's folder in a temporary folder) from the checkout, on this build: its
# last line in the foreground, which must succeed; each line before it in the background, as in a
# terminal of its own ("in a second terminal"). Usage: doc_commands_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
source "$here/tests/support/sessions.sh"
# Every session a block started has ended before anything is removed.
trap 'end_sessions; rm -rf "$work"' EXIT

# Each shell block as blocks/N.sh, and "N<TAB>file:line<TAB>mark" for it in blocks/list.
mkdir "$work/blocks"
: >"$work/blocks/list"
for document in "$here/README.md" "$here"/docs/*.md; do
    awk -v name="${document#"$here"/}" -v folder="$work/blocks" -v before="$(wc -l <"$work/blocks/list")" '
        !inside && /^```/ {
            inside = 1; file = ""; mark = substr($0, 4); sub(/[ \t]+$/, "", mark)
            if (mark ~ /^(sh|bash|shell|console|bat|cmd|reg|powershell|ps1)([ \t]|$)/) {
                number = before + (++found); file = folder "/" number ".sh"
                printf "" > file
                print number "\t" name ":" NR "\t" mark >> (folder "/list")
            }
            next
        }
        inside && /^```[ \t]*$/ { inside = 0; if (file != "") close(file); next }
        inside && file != "" { print > file }
    ' "$document"
done
[ -s "$work/blocks/list" ] || { echo "no shell example found" >&2; exit 1; }

status=0
ran=0
while IFS=$'\t' read -r number place mark; do
    case "$mark" in
    "sh run") ;;
    "sh not-run" | "bat not-run" | "cmd not-run" | "reg not-run" | "powershell not-run" | "ps1 not-run")
        echo "not run: $place"; continue ;;
    sh* | bash* | shell* | console*)
        echo "$place: the shell example is marked '$mark': mark it 'sh run' (run by this test) or 'sh not-run'" >&2
        status=1; continue ;;
    *) echo "$place: the Windows example is marked '$mark': mark it '${mark%% *} not-run' (Windows commands are not run here)" >&2
       status=1; continue ;;
    esac
    profile="$work/profile-$number"
    mkdir -p "$profile/home" "$profile/config" "$profile/data"
    mkdir -m 700 "$profile/run"
    commands=()
    while IFS= read -r line; do
        line="${line%%#*}"
        [ -n "${line//[[:space:]]/}" ] && commands+=("$line")
    done <"$work/blocks/$number.sh"
    [ ${#commands[@]} -gt 0 ] || { echo "$place: an empty example" >&2; status=1; continue; }
    # A reader's shell: nothing of this test's environment but PATH, with this build's programs first.
    reader=(env -i PATH="$build/bin:$PATH" HOME="$profile/home" XDG_CONFIG_HOME="$profile/config"
        XDG_DATA_HOME="$profile/data" XDG_RUNTIME_DIR="$profile/run" QT_QPA_PLATFORM=offscreen
        TALVEN_DEMO_BUILD="$build" TALVEN_DEMO_ROOT="$profile/demo" bash -c)
    last=$((${#commands[@]} - 1))
    for ((i = 0; i < last; i++)); do
        start_session "$profile/background-$i.session" "${reader[@]}" "cd '$here' && ${commands[$i]}" \
            >"$profile/background-$i.out" 2>&1
    done
    # The last line too in a session of its own, so that nothing it started outlives the block.
    start_session "$profile/foreground.session" "${reader[@]}" "cd '$here' && timeout 120 ${commands[$last]}" \
        >"$profile/foreground.out" 2>&1
    foreground=$session_pid
    if wait "$foreground"; then
        echo "ran: $place (${#commands[@]} commands)"
        ran=$((ran + 1))
    else
        echo "$place: '${commands[$last]}' failed:" >&2
        cat "$profile/foreground.out" >&2
        for output in "$profile"/background-*.out; do [ -e "$output" ] && cat "$output" >&2; done
        status=1
    fi
    end_sessions
done <"$work/blocks/list"
[ "$ran" -gt 0 ] || { echo "no example was run" >&2; status=1; }
exit $status
