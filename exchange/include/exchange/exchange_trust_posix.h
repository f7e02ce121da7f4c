#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talven {

// The exchange checks on Linux judge each folder on the way to the exchange folder, the folder and
// its two files by their owner, their mode and their access list (ACL). The judgements stand apart
// from the file system so that a test can hand in owners that only the superuser could make.

// Who may write the exchange folder and its files besides root: TALVEN's own user, and the account
// and the group that the settings "WriterAccount" and "WriterGroup" name (empty: none).
struct ExchangeWriters {
    uid_t user = 0;
    std::string account;
    std::string group;
};

// A user or group that an access list names and lets write.
struct AclWriter {
    bool isGroup = false;
    std::uint32_t id = 0;
};

// What the rules look at of a folder or a file.
struct WriteAccess {
    struct stat status {};
    bool groupWrites = false; // the owning group may write: by the mode, or by its entry of the access list
    std::vector<AclWriter> named; // further users and groups the access list lets write
};

// The owner, mode and access list of the open file.
WriteAccess WriteAccessOf(const std::string& path, int fd);

// The refusal of a folder on the way to the exchange folder, "" when nobody but root or the user can
// change what it holds (a sticky folder of root's, such as /tmp, protects its entries).
std::string AncestorRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers);
// The refusal of the exchange folder itself, "" when only trusted writers may change it.
std::string FolderRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers);
// The refusal of the command file or the flag file, "" when TALVEN may take it up.
std::string FileRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers);

} // namespace talven
