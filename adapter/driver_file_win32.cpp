#include "adapter/driver_file_win32.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace talven::adapter {
namespace {

#ifdef _WIN64
constexpr std::uint16_t AdapterMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr std::uint16_t AdapterMachine = IMAGE_FILE_MACHINE_I386;
#endif

std::wstring SystemText(HRESULT code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::wstring text;
    if (length != 0 && buffer)
        text.assign(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) {
        wchar_t number[32];
        std::swprintf(number, 32, L"Error 0x%08lX", static_cast<unsigned long>(code));
        text = number;
    }
    return text;
}

// The header's first 4 KiB: the DOS header, and the PE header it points at in any ordinary image.
std::array<unsigned char, 4096> ReadHead(const std::wstring& path, DWORD& size)
{
    std::array<unsigned char, 4096> head{};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FileError(HRESULT_FROM_WIN32(GetLastError()), path);
    const BOOL read = ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &size, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read)
        throw FileError(HRESULT_FROM_WIN32(error), path);
    return head;
}

template <typename Number>
Number Read(const std::array<unsigned char, 4096>& head, std::size_t at)
{
    Number value{};
    std::memcpy(&value, head.data() + at, sizeof value);
    return value;
}

} // namespace

std::wstring MessageNamingFile(HRESULT code, const std::wstring& path)
{
    std::wstring text = SystemText(code);
    const std::size_t insert = text.find(L"%1");
    if (insert == std::wstring::npos)
        return text + L": " + path;
    for (std::size_t at = insert; at != std::wstring::npos; at = text.find(L"%1", at + path.size()))
        text.replace(at, 2, path);
    return text;
}

ComError FileError(HRESULT code, const std::wstring& path) { return ComError(code, MessageNamingFile(code, path)); }

void RequireDriverFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), path);
    DWORD size = 0;
    const std::array<unsigned char, 4096> head = ReadHead(path, size);
    const ComError notDll = FileError(HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT), path);
    if (size < 0x40 || head[0] != 'M' || head[1] != 'Z')
        throw notDll;
    const auto pe = static_cast<std::size_t>(Read<std::uint32_t>(head, 0x3c));
    // "PE\0\0", then the file header: Machine (2 bytes) ... Characteristics at 22.
    if (pe > size - 24 || std::memcmp(head.data() + pe, "PE\0\0", 4) != 0)
        throw notDll;
    if ((Read<std::uint16_t>(head, pe + 22) & IMAGE_FILE_DLL) == 0)
        throw notDll;
    if (Read<std::uint16_t>(head, pe + 4) != AdapterMachine)
        throw FileError(HRESULT_FROM_WIN32(ERROR_EXE_MACHINE_TYPE_MISMATCH), path);
}

} // namespace talven::adapter
