#include "emulator/journal_writer.h"

#include "emulator/make_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::emulator {

// The folders are made only when missing. Opened without waiting, as a FIFO in the journal's place
// would wait for a reader; anything but a regular file is not written.
bool JournalWriter::Open()
{
    constexpr int Flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path_.c_str(), Flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        MakeFoldersOf(path_);
        fd = open(path_.c_str(), Flags, 0644);
    }
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        fd = -1;
    }
    file_ = fd < 0 ? NoFile : fd;
    return fd >= 0;
}

void JournalWriter::Close()
{
    if (file_ != NoFile)
        close(static_cast<int>(file_));
    file_ = NoFile;
}

// Deleted by whoever watches the printer, to start a fresh journal.
bool JournalWriter::Deleted() const
{
    struct stat status {};
    return fstat(static_cast<int>(file_), &status) != 0 || status.st_nlink == 0;
}

bool JournalWriter::Append(const std::string& text) const
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(static_cast<int>(file_), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace talven::emulator
