#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talven {

// Files that must survive a kill or a power cut whole: the history, the batch journal and the result
// file. Failures throw "Cannot write file "%s". <reason>" or "Cannot read file "%s". <reason>".
// Our own files (the history, the journal) are refused unless they are regular files of the user's
// own, reached without a link: a FIFO put in their place would block TALVEN for ever.

// Appends the line (which ends with LF) with one write on a descriptor opened for appending, so a
// cut can tear only this line, and flushes it to the disk. When the file's last byte is no LF (a line
// torn earlier), an LF goes first, so the torn remnant stays a line of its own. Creates the file, for
// its owner only. An append that fails (a full disk) is undone: the file is cut back to its size
// before it, so that no part of the line stays; the file's only writer is the one appending.
void AppendLine(const std::string& path, const std::string& line);

// Replaces the file's content as a whole: written to a temporary file in the same folder with the
// given permission bits, flushed to the disk, then renamed over the file. A reader sees the old
// content or the new, never a mix.
void ReplaceWholeFile(const std::string& path, const std::string& content, unsigned mode = 0600);

// The name ReplaceWholeFile gives its temporary files, so that those a kill left can be recognised.
bool IsTemporaryOf(const std::string& name, const std::string& fileName);

// The last maxBytes of one of our own files, or all of it when it is smaller; empty when there is
// none. fromStart tells whether the text begins at the file's first byte.
std::string ReadFileTail(const std::string& path, std::uint64_t maxBytes, bool& fromStart);

// Reads one of our own files from its end towards its start, as large as it was when opened: hands
// take each piece of at most pieceBytes with the offset of its first byte, the last piece first,
// until take returns false or the file's first byte has been handed. Nothing when there is no file.
void ReadFileBackwards(const std::string& path, std::size_t pieceBytes,
                       const std::function<bool(const std::string& piece, std::uint64_t offset)>& take);

// The read permission bits of the file (owner, group, others), never wider than 0644; 0600 when
// they cannot be read.
unsigned ReadBitsOf(const std::string& path);

// Creates the folder and the folders above it that are missing.
void CreateFolders(const std::string& path);

// The folders CreateFolders makes sure of, from the top down: every folder on the way, without the
// roots that cannot be created ("/", a drive's "C:", a share's "\\server\share"). separators are the
// characters that end a folder's name on the platform.
std::vector<std::string> FoldersOnTheWay(const std::string& path, const char* separators);

// One of our own files kept open for appending records: each Append is one write at the end, flushed
// to the disk when asked. Created for its owner only.
class AppendOnlyFile {
public:
    explicit AppendOnlyFile(const std::string& path);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    void Append(const std::string& bytes, bool flush);
    // Empties the file: its records are all told.
    void Clear();

private:
    struct Handle;

    std::string path_;
    std::unique_ptr<Handle> handle_;
};

} // namespace talven
