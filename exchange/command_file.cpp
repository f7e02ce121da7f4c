#include "exchange/command_file.h"

#include "exchange/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace talven {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndOfFileMark = '\x1A';

std::string FailureMessage(const char* what, const std::string& path, int error)
{
    return std::string(what) + " \"" + path + "\". " + std::strerror(error);
}

} // namespace

CommandFile::CommandFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw Error(FailureMessage("Cannot open file", path, errno));

    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd_);
        throw Error(FailureMessage("Cannot open file", path, error));
    }
}

CommandFile::~CommandFile()
{
    ::close(fd_);
}

bool CommandFile::NextByte(char& byte)
{
    if (position_ == filled_) {
        ssize_t count = 0;
        do {
            count = ::read(fd_, buffer_.data(), buffer_.size());
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            throw Error(FailureMessage("Cannot read file", path_, errno));
        position_ = 0;
        filled_ = static_cast<std::size_t>(count);
        if (filled_ == 0)
            return false;
    }
    byte = buffer_[position_++];
    return true;
}

bool CommandFile::ReadLine(std::string& line)
{
    if (ended_)
        return false;
    std::string bytes;
    bool started = false;
    bool skipping = false;
    char byte = 0;
    while (NextByte(byte)) {
        if (!started && byte == EndOfFileMark) {
            ended_ = true;
            return false;
        }
        started = true;
        if (byte == LineFeed) {
            line = decoder_.Decode(bytes);
            return true;
        }
        if (skipping || byte == CarriageReturn)
            continue;
        if (byte == EndOfFileMark)
            skipping = true;
        else
            bytes.push_back(byte);
    }
    ended_ = true;
    if (!started)
        return false;
    line = decoder_.Decode(bytes);
    return true;
}

} // namespace talven
