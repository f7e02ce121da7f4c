#pragma once

#include <string>

namespace talven {

// Only the user's own writer may hand TALVEN a batch: the CommandFile and the FlagFile must belong to
// the user, to root, or to the account the setting "WriterAccount" names (a writer that runs under an
// account of its own), and no other user may write the exchange folder unless it is sticky (then
// nobody can replace another's files there). Anything else is refused with a message naming the file
// and its owner, before a line is read. Windows keeps its folders' access lists: nothing is checked
// there.
void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const std::string& commandFile,
                        const std::string& writerAccount);

} // namespace talven
