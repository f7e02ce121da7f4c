#pragma once

#include "base/cp1251.h"
#include "base/file_system.h"

#include <cstddef>
#include <string>

namespace talven {

// How the bytes of a CommandFile are read when it carries no UTF-8 byte order mark.
enum class CommandFileEncoding { Cp1251, Utf8 };

// Limits that keep a runaway or hostile file from taking the program's memory.
inline constexpr std::size_t MaxCommandLineBytes = 64 * 1024;
inline constexpr std::size_t MaxCommandFileBytes = 16 * 1024 * 1024;

// The CommandFile of one batch, open for reading from construction to destruction. While it is
// open, a writer that takes a write lock on the file is refused, and one that holds such a lock
// keeps the file from opening.
//
// The lines come from a private copy of the file taken by Load, so a writer that changes the file
// in place while the batch runs cannot make lines run twice or be lost.
//
// Lines end at LF; CR bytes never reach a line (before LF they belong to the line end, alone they
// are dropped). Ctrl-Z at the start of a line ends the file; inside a line it ends that line's
// content and the rest of that line is skipped. Lines come back decoded to UTF-8.
class CommandFile {
public:
    explicit CommandFile(const std::string& path);
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;

    // Takes the copy of the file; false, with nothing taken, when the file changed while it was
    // read (its size, modification, identity, or the bytes a second read gives): a writer is still
    // at it, and the copy would mix two versions. A file that begins with the UTF-8 byte order mark
    // is read as UTF-8 whatever the encoding asked for. A file above MaxCommandFileBytes throws.
    bool Load(CommandFileEncoding encoding);

    // The open file, for the checks made on it rather than on its name.
    const ReadLockedFile& File() const { return file_; }

    // The bytes the batch runs, as the file held them.
    const std::string& Bytes() const { return bytes_; }

    // The next line without its line end; false at the end of the file. Loads the file in
    // Windows-1251 when Load was not called. A line above MaxCommandLineBytes, a line that starts
    // with a byte order mark (one belongs only at the start of the file) and text that is not valid
    // in the file's encoding throw, naming the line.
    bool ReadLine(std::string& line);

    // Reads again from the first line.
    void Rewind();

    // The number, from 1, of the line ReadLine returned last.
    std::size_t LineNumber() const { return lineNumber_; }

private:
    std::string Decode(const std::string& lineBytes);
    void ReadWhole();
    bool ReadsTheSameAgain();
    bool Unchanged(const FileIdentity& before);

    std::string path_;
    ReadLockedFile file_;
    bool loaded_ = false;
    bool utf8_ = false;
    std::string bytes_;
    std::size_t position_ = 0;
    std::size_t lineNumber_ = 0;
    bool ended_ = false;
    Cp1251Decoder decoder_;
};

} // namespace talven
