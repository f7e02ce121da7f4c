#pragma once

#include "base/file_system.h"
#include "batch/batch_record.h"
#include "batch/durable_file.h"

#include <cstddef>
#include <optional>
#include <string>

namespace talven {

// What the journal knows of the last batch it recorded.
struct JournalledBatch {
    // As far as it went (documentInDoubt: cut while a closing call was under way); its status when
    // it ended.
    BatchRecord record;
    std::string folder;                     // the exchange folder the batch ran in
    std::optional<FileIdentity> flagFile;   // the FlagFile the batch claimed, as it stood
    bool ended = false;                     // the batch's end was recorded: its outcome is known
};

// The durable record of the running batch, so that a batch cut by a kill, a crash or a power cut
// still gets its answer at the next start. One record per event, appended: the claim, a receipt's
// first item (before its call), a document's closing call (before it is made), its return (before
// any other call) and the batch's end, whose outcome is then told. All but the first item are
// flushed to the disk: after a cut, the journal never says that a document stayed open or never
// began its closing while the printer may have closed it. Each record carries a checksum, so a
// record torn by a cut is recognised and, with anything after it, ignored.
class BatchJournal {
public:
    explicit BatchJournal(const std::string& path);

    // Before the FlagFile is deleted, so that no claimed batch is missing from the journal. A
    // FlagFile still there, unchanged, at the next start tells that the claim never happened.
    void Claiming(const BatchRecord& record, const std::string& folder, const std::optional<FileIdentity>& flagFile);
    void DocumentOpened(std::size_t line);
    // The call that closes the document of the line is about to be made: until its return is
    // recorded, whether the document closed is in doubt.
    void DocumentClosing(std::size_t line);
    void DocumentClosed(std::size_t line);
    // The outcome, before it is told anywhere: a batch cut while it is told is told the same way
    // again, and the places that already hold it can be recognised.
    void Ended(const BatchRecord& record);
    // The outcome has been told everywhere: the journal's batches need no recovery.
    void Told();

private:
    AppendOnlyFile file_;
};

// The user's journal: talven/batch-journal in the user's data folder, beside the history.
std::string UserJournalPath();

// The last batch of the journal at the path; nothing when it holds none.
std::optional<JournalledBatch> ReadBatchJournal(const std::string& path);

// Empties the journal at the path, where there is one.
void ClearBatchJournal(const std::string& path);

} // namespace talven
