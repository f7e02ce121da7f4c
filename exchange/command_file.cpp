#include "exchange/command_file.h"

#include "base/error.h"
#include "exchange/utf8_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace talven {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndOfFileMark = '\x1A';
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

std::string LineMessage(const char* pattern, std::size_t lineNumber)
{
    return FormatMessage(pattern, std::to_string(lineNumber));
}

std::string TooLargeMessage(const std::string& path)
{
    return FormatMessage("Файл команд %s больше предела в 16 МиБ (16777216 байт)", path);
}

} // namespace

CommandFile::CommandFile(const std::string& path) : path_(path), file_(path)
{
}

bool CommandFile::Load(CommandFileEncoding encoding)
{
    loaded_ = false;
    const FileIdentity before = file_.Identity();
    ReadWhole();
    if (!Unchanged(before)) {
        bytes_.clear();
        return false;
    }
    utf8_ = encoding == CommandFileEncoding::Utf8;
    if (bytes_.starts_with(Utf8ByteOrderMark))
        utf8_ = true;
    loaded_ = true;
    Rewind();
    return true;
}

// The size the file reports refuses a huge or sparse file before a byte of it is read; one that
// grows while it is read is read no further than one chunk past the limit.
void CommandFile::ReadWhole()
{
    bytes_.clear();
    const std::uint64_t size = file_.Size();
    if (size > MaxCommandFileBytes)
        throw Error(TooLargeMessage(path_));
    bytes_.reserve(static_cast<std::size_t>(size));
    char chunk[64 * 1024];
    while (bytes_.size() <= MaxCommandFileBytes) {
        const std::size_t count = file_.Read(chunk, sizeof chunk);
        if (count == 0)
            break;
        bytes_.append(chunk, count);
    }
    if (bytes_.size() > MaxCommandFileBytes) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        throw Error(TooLargeMessage(path_));
    }
}

// A writer that rewrites the file in place, without a lock, can leave the copy half old and half
// new. The file's size, modification and identity tell most such rewrites, but a write stamps the
// file as it begins, and one that began before the read and was still copying during it leaves no
// other trace: once no write is under way, the bytes must read the same a second time.
bool CommandFile::Unchanged(const FileIdentity& before)
{
    file_.AwaitWrites();
    const FileIdentity after = file_.Identity();
    if (after != before || bytes_.size() != after.size)
        return false;
    const std::optional<FileIdentity> named = IdentifyFile(path_);
    if (!named || named->device != after.device || named->file != after.file)
        return false; // the name now leads to another file: the writer has replaced it
    return ReadsTheSameAgain() && file_.Identity() == after;
}

bool CommandFile::ReadsTheSameAgain()
{
    file_.Rewind();
    char chunk[64 * 1024];
    std::size_t offset = 0;
    for (;;) {
        const std::size_t count = file_.Read(chunk, sizeof chunk);
        if (count == 0)
            return offset == bytes_.size();
        if (offset + count > bytes_.size() || bytes_.compare(offset, count, chunk, count) != 0)
            return false;
        offset += count;
    }
}

void CommandFile::Rewind()
{
    position_ = bytes_.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
    lineNumber_ = 0;
    ended_ = false;
}

std::string CommandFile::Decode(const std::string& lineBytes)
{
    if (!utf8_)
        return decoder_.Decode(lineBytes);
    if (!IsValidUtf8(lineBytes))
        throw Error(LineMessage("Строка %d файла команд не является текстом в UTF-8", lineNumber_));
    return lineBytes;
}

bool CommandFile::ReadLine(std::string& line)
{
    if (!loaded_ && !Load(CommandFileEncoding::Cp1251))
        throw Error(FormatMessage("Файл команд %s изменился во время чтения", path_));
    if (ended_ || position_ == bytes_.size()) {
        ended_ = true;
        return false;
    }
    if (bytes_[position_] == EndOfFileMark) {
        ended_ = true;
        return false;
    }
    ++lineNumber_;
    std::string kept;
    bool skipping = false;
    while (position_ < bytes_.size()) {
        const char byte = bytes_[position_++];
        if (byte == LineFeed)
            break;
        if (skipping || byte == CarriageReturn)
            continue;
        if (byte == EndOfFileMark) {
            skipping = true;
            continue;
        }
        if (kept.size() == MaxCommandLineBytes)
            throw Error(LineMessage("Строка %d файла команд длиннее предела в 64 КиБ (65536 байт)", lineNumber_));
        kept.push_back(byte);
    }
    // A writer that joined files each with its own mark: the line's first field would not be read as
    // what the writer meant, and the line would be skipped while the batch says printed.
    if (std::string_view(kept).starts_with(Utf8ByteOrderMark))
        throw Error(LineMessage("Строка %d файла команд начинается с метки порядка байтов UTF-8: такая метка "
                                "допустима только в начале файла",
                                lineNumber_));
    line = Decode(kept);
    return true;
}

} // namespace talven
