#pragma once

#include <string>

namespace talven::vline {

// A pseudo-terminal pair whose master end this program writes to. The slave end, where the reader
// (TALVEN) connects, is held open here too: the line then stays up while readers come and go, no
// hang-up reaches the master, and the line settings (raw, no echo) last between readers.
class PseudoTerminal {
public:
    PseudoTerminal(); // throws std::runtime_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Queues one byte for the reader. Never blocks: when the queue is full because nobody reads,
    // the byte is dropped, so unread bytes cannot grow without bound.
    void Send(unsigned char byte);
    // Reads and throws away whatever reached the master (a reader may write to the line).
    void Drain();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace talven::vline
