#pragma once

#include <string>

namespace talven {

// The exchange checks on Windows read the security descriptors of the folders on the way, the
// exchange folder and its files (NTFS keeps one for each). The judgements on a descriptor stand apart
// so that a test can hand in descriptors of its own: Wine derives them from the files' Unix modes and
// owners.

// Who may write besides the system, the Administrators and the system's installer service: TALVEN's
// user, and the account and the group the settings "WriterAccount" and "WriterGroup" name (with or
// without their domain; empty: none).
struct TrustedWriters {
    const void* userSid = nullptr;
    std::string account;
    std::string group;
};

// The refusal of a folder on the way to the exchange folder, "" when nobody but the system, the
// Administrators, the installer service or the user owns it or may remove, rename or re-permit what
// it holds.
std::string AncestorRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers);
// The refusal of the exchange folder, "" when it is the user's, the system's, the Administrators' or
// the writer account's and only those and the writer group may add, remove or change its files or
// its rights. Everyone, Authenticated Users and the machine's Users are never trusted to.
std::string FolderRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers);
// The refusal of the command file or the flag file, "" when its owner is trusted as the folder's is
// and only trusted writers may change it.
std::string FileRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers);

} // namespace talven
