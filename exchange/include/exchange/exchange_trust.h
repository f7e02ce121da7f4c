#pragma once

#include "base/file_system.h"

#include <cstdint>
#include <string>

namespace talven {

// Only the user's own writer may hand TALVEN a batch: the CommandFile and the FlagFile must belong to
// the user, to root, or to the account the setting "WriterAccount" names (a writer that runs under an
// account of its own), and no other user may write the exchange folder unless it is sticky (then
// nobody can replace another's files there). Nothing is reached through a link: the folder and the
// FlagFile are opened without following one and the CommandFile is the one already open, and every
// check is made on the opened file itself, so that nothing can be swapped in between check and use.
// Anything else is refused with a message naming the file (and its owner), before a line is read.
// On Windows the owners come from the files' security descriptors.
void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount);

#if !defined(_WIN32)
// The same for a program running as the given user id: a test's way to see files of its own user as
// another's without the superuser's rights.
void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount, std::uint32_t ownAccount);
#endif

} // namespace talven
