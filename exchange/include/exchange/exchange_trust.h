#pragma once

#include "base/file_system.h"

#include <string>

namespace talven {

// Only the user's own writer may hand TALVEN a batch. Every folder on the way to the exchange folder
// belongs to root or the user and nobody else may change what it holds (a sticky folder of root's
// aside); the exchange folder belongs to the user, root or the account the setting "WriterAccount"
// names, and nobody else may write it; the CommandFile and the FlagFile are regular files with one
// name, of the user, root or that account, that nobody else may write. A group may write the folder
// or the files only when it is the one the setting "WriterGroup" names. The path is walked from the
// root, each folder opened from the one before it without following a link: a link on the way is
// followed only from a folder found safe, and neither the exchange folder nor its files may be one.
// The files are looked up in the folder so opened, the CommandFile must be the one already open,
// and every check is made on the opened file itself. Anything else is refused with a message
// naming the file, its owner and its rights, and the command that mends them, before a line is read.
// On Windows the owners and the rights come from the security descriptors.
void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount, const std::string& writerGroup);

} // namespace talven
