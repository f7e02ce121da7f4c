#pragma once

#include "base/file_system.h" // IsRegularFile, for the poller's callers
#include "batch/answer_options.h"
#include "exchange/command_file.h"
#include "exchange/program_state.h"

#include <functional>
#include <string>

namespace talven {

// What the shell's settings ask of every batch: where its outcome is told, and how it is read.
struct BatchOptions : AnswerOptions {
    CommandFileEncoding encoding = CommandFileEncoding::Cp1251; // for files without a byte order mark
    std::string writerAccount;    // an account besides the user's whose exchange files are run
    std::string writerGroup;      // a group that may write the exchange folder and its files
    // Checks one line by the rules it runs with, before the first line of the batch runs; none when empty.
    std::function<void(const std::string& line)> checkCommandLine;
};

// One look at the exchange folder. When the FlagFile announces a CommandFile, runs its lines in
// order through executeCommandLine, ends the batch early after a line that set BatchStop, and
// closes the printer session at the end of the batch. Errors leave to the caller, ending the batch
// with the session as the failing line left it. A poll entered while a batch runs does nothing.
//
// Every line is read, split and its fields converted (checkCommandLine) before the first one runs. A batch whose printer stopped it with
// a reason (a refused shift) throws that reason once the session is closed. The outcome of each
// batch goes where the options say. A batch that failed without claiming its FlagFile is not run
// again until the FlagFile or the CommandFile changes; one that claimed nothing without failing
// runs again but is reported once.
void PollExchangeFolder(ProgramState& state, const std::string& folderText,
                        const std::function<void(const std::string& line)>& executeCommandLine,
                        const BatchOptions& options = {});

// Deletes the FlagFile: true when deleted, false when it was already gone. One that is still there
// and cannot be deleted throws "Не удалось удалить файл %s": the batch must not run again. Once the
// running batch has claimed its FlagFile, one found there again is the writer's next announcement: it
// is left for the batch that will run it, and this returns false.
bool DeleteFlagFile(ProgramState& state);

// Whether a sale line opens the receipt: the FlagFile is there and, while a batch runs, not yet claimed
// by one of its lines.
bool FlagFileUnclaimed(const ProgramState& state);

} // namespace talven
