#pragma once

#include <string>

namespace talven {

// The exchange checks on Windows read the security descriptors of the folder and the files (NTFS
// keeps one for each). The judgements on a descriptor stand apart so that a test can hand in
// descriptors of its own: Wine derives them from the files' Unix modes and owners.

// Whether the descriptor's access list lets everyone (Everyone, Authenticated Users, the machine's
// Users) write the folder: add, remove or change the files in it, or its rights.
bool OpenToEveryoneForWriting(const void* securityDescriptor);

// The refusal for a file of the given owner, "" when the owner is the running user (userSid), the
// system or the Administrators, or the account named in "WriterAccount" (with or without its domain).
std::string OwnerRefusal(const std::string& path, const void* ownerSid, const void* userSid,
                         const std::string& writerAccount);

} // namespace talven
