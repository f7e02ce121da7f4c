#include "printer/probe.h"

namespace talven {
namespace {

// Once a device has been heard, the probe listens this many message passes more (each after a 1 ms
// sleep), so that an answer that arrives in pieces is judged by its last read, as the whole wait would
// judge it; then it ends.
constexpr int PassesAfterAnswer = 30;

constexpr const char* NoPortChosenMessage =
    "Порт не выбран: выберите порт в окне TALVEN (или отключите поиск кассы на порту: ProbePort=0)";

} // namespace

void PumpingWait(std::uint32_t ms, WaitServices& wait, const std::function<bool()>& enough)
{
    // The cycles alone last as long as the platform's 1 ms sleep does: a timer period on Windows,
    // a millisecond here. The tick counter makes the wait last its nominal length on both. A wait
    // that has had enough still ends, as every wait does, on a reading of the counter.
    const auto done = [&enough] { return enough && enough(); };
    const std::uint32_t begin = wait.TickCount();
    const std::uint32_t cycles = ms / 10;
    bool ended = false;
    for (std::uint32_t i = 0; i <= cycles && !ended; ++i) {
        wait.Sleep1ms();
        wait.ProcessMessages();
        ended = done();
    }
    const std::uint32_t rest = ms % 10;
    const std::uint32_t start = wait.TickCount();
    if (ended)
        return;
    std::uint32_t now = start;
    do {
        wait.ProcessMessages();
        now = wait.TickCount();
        if (done())
            return;
    } while (static_cast<std::uint32_t>(now - start) < rest && now >= start);
    while (static_cast<std::uint32_t>(now - begin) < ms) {
        wait.Sleep1ms();
        wait.ProcessMessages();
        now = wait.TickCount();
        if (done())
            return;
    }
}

bool ProbePort(ProgramState& state, PrinterDisplay& window, SerialPort& port, WaitServices& wait)
{
    // No port chosen (an empty port list, or a stored position past its end) leaves nothing to listen
    // to: the batch stops saying so, as a probe that heard nothing does, not with a port's error.
    if (window.PortName().empty()) {
        if (!state.BatchStop)
            state.StopMessage = NoPortChosenMessage;
        state.BatchStop = true;
        window.ShowBalloon({"monitor", "Касса не найдена: COM-порт не выбран", BalloonIcon::Error, 10});
        return false;
    }
    port.SetPort(window.PortName());
    // A probe judges only what this device sends while it is listened to: bytes left from an
    // earlier probe (of this port or another) must not pass for an answer. Emptied only once
    // SetPort has passed, so that a probe entered during another one's wait, which fails there,
    // leaves the running probe's bytes alone.
    state.ProbeReply.clear();
    int passesSinceAnswer = -1;
    const auto answered = [&] {
        if (passesSinceAnswer < 0 && !state.ProbeReply.empty())
            passesSinceAnswer = 0;
        return passesSinceAnswer >= 0 && ++passesSinceAnswer > PassesAfterAnswer;
    };
    if (port.Open())
        PumpingWait(3000, wait, answered);
    port.Close();

    const bool found = !state.ProbeReply.empty();
    if (!found)
        state.BatchStop = true;
    // The balloon follows BatchStop, not the result, and names the port box's text as it is now.
    if (state.BatchStop)
        window.ShowBalloon({"monitor", "Касса не найдена на " + window.PortName(), BalloonIcon::Error, 10});
    else
        window.ShowBalloon({"monitor", window.PortName() + " открыт", BalloonIcon::Information, 10});
    return found;
}

void BComPort1RxChar(ProgramState& state, SerialPort& port, int count)
{
    port.Read(state.ProbeReply, count);
}

} // namespace talven
