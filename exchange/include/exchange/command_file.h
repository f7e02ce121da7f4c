#pragma once

#include "exchange/cp1251.h"
#include "exchange/file_system.h"

#include <cstddef>
#include <string>
#include <vector>

namespace talven {

// The CommandFile of one batch, open for reading from construction to destruction. While it is
// open, a writer that takes a write lock on the file is refused, and one that holds such a lock
// keeps the file from opening.
//
// Lines end at LF; CR bytes never reach a line (before LF they belong to the line end, alone they
// are dropped). Ctrl-Z at the start of a line ends the file; inside a line it ends that line's
// content and the rest of that line is skipped. Lines come back decoded to UTF-8.
class CommandFile {
public:
    explicit CommandFile(const std::string& path);
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;

    // The next line without its line end; false at the end of the file.
    bool ReadLine(std::string& line);

private:
    bool NextByte(char& byte);

    ReadLockedFile file_;
    bool ended_ = false;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    Cp1251Decoder decoder_;
};

} // namespace talven
