#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talven {

// What the exchange needs of the file system, kept apart so the core calls no platform directly.

// Whether a regular file (not a directory or anything else) exists at the path.
bool IsRegularFile(const std::string& path);

// Removes the file: true when removed, false when it could not be (already gone or refused).
bool RemoveFile(const std::string& path);

// What tells one version of a file from another: which file it is (device and inode, or volume and
// file index), its size and its last modification.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the platform's finest unit
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the path; nothing when there is none.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// The messages for an exchange file reached through a link, which TALVEN never follows, and for
// one that is no regular file.
std::string LinkRefusedMessage(const std::string& path);
std::string NotRegularFileMessage(const std::string& path);

// A file open for reading from construction to destruction. While it is open, a writer that takes
// a write lock on the file is refused, and one that holds such a lock keeps the file from opening.
// The last name is not followed: a symbolic link (on Windows a reparse point) is refused, naming
// it. A FIFO opens without waiting for a writer; on Windows anything that is no file on a disk is
// refused at the open.
// Failures throw "Cannot open file "%s". <reason>" and "Cannot read file "%s". <reason>".
class ReadLockedFile {
public:
    explicit ReadLockedFile(const std::string& path);
    ~ReadLockedFile();
    ReadLockedFile(const ReadLockedFile&) = delete;
    ReadLockedFile& operator=(const ReadLockedFile&) = delete;

    // Reads up to size bytes into buffer; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);

    // The file's size now, in bytes.
    std::uint64_t Size();

    // Reads again from the file's first byte.
    void Rewind();

    // Returns once no write to the file is under way (on Windows none can be while it is open).
    void AwaitWrites();

    // The identity of the opened file now.
    FileIdentity Identity() const;

    // The platform's handle of the opened file (a descriptor, or a HANDLE), for checks made on the
    // file itself rather than on its name.
    std::intptr_t NativeHandle() const;

    const std::string& Path() const { return path_; }

private:
    struct Handle;

    std::string path_;
    std::unique_ptr<Handle> handle_;
};

} // namespace talven
