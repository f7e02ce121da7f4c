#pragma once

#include "emulator/operation_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talven::emulator {

class VirtualPrinter;

// One call as the journal shows it: a JSON object on one line, fields in a fixed order (see
// docs/virtual-printer.md). Texts are UTF-8; a byte that is not valid UTF-8 shows as U+FFFD.
std::string JournalLine(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                        const std::vector<CallArgument>& args, const CallOutcome& outcome);

// The printer's journal, kept open from its first line to the end of the printer object: each call's
// line is appended in one write, as when the file was opened for every call, without the opening and
// closing. A journal deleted meanwhile is started again. The journal is for watching the printer: a
// journal that cannot be written (a full disk) does not fail the call.
class JournalWriter {
public:
    explicit JournalWriter(std::string path);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    void Write(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
               const std::vector<CallArgument>& args, const CallOutcome& outcome);

private:
    // The platform's part: the file's descriptor or handle, NoFile when closed.
    static constexpr std::intptr_t NoFile = -1;
    bool Open();
    void Close();
    bool Deleted() const;
    bool Append(const std::string& text) const;

    std::string path_;
    std::intptr_t file_ = NoFile;
};

} // namespace talven::emulator
