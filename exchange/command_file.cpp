#include "exchange/command_file.h"

namespace talven {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndOfFileMark = '\x1A';

} // namespace

CommandFile::CommandFile(const std::string& path) : file_(path)
{
}

bool CommandFile::NextByte(char& byte)
{
    if (position_ == filled_) {
        filled_ = file_.Read(buffer_.data(), buffer_.size());
        position_ = 0;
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
