#pragma once

#include "base/error.h"
#include "base/file_system.h" // IsRegularFile, for the poller's callers
#include "batch/answer_options.h"
#include "exchange/command_file.h"
#include "exchange/program_state.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace talven {

// Checks a whole CommandFile, one line after the other, before its first line runs; a new one for
// every batch.
class CommandFileCheck {
public:
    virtual ~CommandFileCheck() = default;
    // The next line that is not empty, numbered from 1. False when it is no command: the batch skips it.
    // Throws the error that refuses the file.
    virtual bool CheckLine(std::size_t number, const std::string& line) = 0;
    // After the last line: what only the whole file tells. Throws the error that refuses the file.
    virtual void CheckEnd() = 0;
};

// What the shell's settings ask of every batch: where its outcome is told, and how it is read.
struct BatchOptions : AnswerOptions {
    CommandFileEncoding encoding = CommandFileEncoding::Cp1251; // for files without a byte order mark
    std::string writerAccount;    // an account besides the user's whose exchange files are run
    std::string writerGroup;      // a group that may write the exchange folder and its files
    // Makes the check each batch's whole CommandFile passes before its first line runs; none when empty.
    std::function<std::unique_ptr<CommandFileCheck>()> checkCommandFile;
};

// One look at the exchange folder. When the FlagFile announces a CommandFile, runs its lines in
// order through executeCommandLine, ends the batch early after a line that set BatchStop, and
// closes the printer session at the end of the batch. Errors leave to the caller, ending the batch
// with the session as the failing line left it. A poll entered while a batch runs does nothing.
//
// Every line is read and checked (checkCommandFile) before the first one runs; the lines that are no
// command go into the outcome; a file refused so is claimed (DeleteFlagFile) and fails naming its
// line. A batch whose printer stopped it with a reason (a refused shift) throws that reason once the
// session is closed. The outcome of each batch goes where the options say. A batch that failed
// without claiming its FlagFile is not run again until the FlagFile or the CommandFile changes; one
// that claimed nothing without failing runs again but is reported once; one whose FlagFile could not
// be deleted is "unclaimed" and tried at every tick. Files the trust check refuses are no batch:
// nothing in the folder is touched, the refusal is told once for the files as they stand, and they
// are checked again at every tick. A batch another program claimed throws ClaimedByAnother and is
// told nowhere.
void PollExchangeFolder(ProgramState& state, const std::string& folderText,
                        const std::function<void(const std::string& line)>& executeCommandLine,
                        const BatchOptions& options = {});

// The running batch's FlagFile was gone when the batch came to claim it: another program (a second
// TALVEN on the same folder) took the batch, and it is that program's to run and to answer.
class ClaimedByAnother : public Error {
public:
    using Error::Error;
};

// The running batch's FlagFile or CommandFile is not the one the batch began with when the batch came
// to claim it: the copy taken is not what is announced now, and the batch is read afresh at the next tick.
class AnnouncementChanged : public Error {
public:
    using Error::Error;
};

// The FlagFile is still there and cannot be deleted: the batch is not claimed, and runs once it can be.
class FlagFileNotDeleted : public Error {
public:
    using Error::Error;
};

// Deletes the FlagFile: the claim of the running batch, recorded in its journal first. True when
// deleted; the result file of the batch before (ResultToRemove) goes with it. One that is still
// there and cannot be deleted throws FlagFileNotDeleted, "Не удалось удалить файл %s", before the
// printer is contacted. While a batch runs, a FlagFile that is gone throws ClaimedByAnother, and
// two files that are not as the batch began (Announcement) throw AnnouncementChanged, both before
// anything is journalled or printed; outside a batch a FlagFile already gone gives false. Once the
// running batch has claimed its FlagFile, one found there again is the writer's next announcement: it
// is left for the batch that will run it, and this returns false.
bool DeleteFlagFile(ProgramState& state);

// Whether a sale line opens the receipt: while a batch runs, none of its lines has claimed it yet
// (the sale line's claim finds out whether another program has); outside a batch, the FlagFile is there.
bool FlagFileUnclaimed(const ProgramState& state);

} // namespace talven
