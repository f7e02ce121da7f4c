/*
 * Reads port names out of a registry key and supplies the comparison that sorts them. SystemPorts
 * opens the key through a small owner that closes it again, walks its values by index and converts
 * the data of each to UTF-8. A missing key skips the walk and gives an empty list; other registry
 * errors are thrown as Error.
 */
#include "printer/serial_port_source_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <utility>

namespace talven {
namespace {

constexpr const char* RegistryFailure = "Ошибка обращения к системному реестру";

// The key, or none when it does not exist.
class OpenKey {
public:
    OpenKey(HKEY root, const wchar_t* path)
    {
        const LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_READ, &key_);
        if (status == ERROR_FILE_NOT_FOUND)
            key_ = nullptr;
        else if (status != ERROR_SUCCESS)
            throw Error(RegistryFailure);
    }
    ~OpenKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace

Win32SerialPortSource::Win32SerialPortSource(std::wstring deviceMap) : deviceMap_(std::move(deviceMap)) {}

std::vector<std::string> Win32SerialPortSource::SystemPorts()
{
    const OpenKey key(HKEY_LOCAL_MACHINE, deviceMap_.c_str());
    std::vector<std::string> names;
    for (DWORD index = 0; key.Get(); ++index) {
        // 256 characters for the value's name and 256 bytes for its data; longer ones fail.
        wchar_t name[256];
        // Both sizes are set afresh on each pass, because the call overwrites them with the
        // lengths it found.
        DWORD nameLength = 256;
        BYTE data[256];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type, data, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            throw Error(RegistryFailure);
        // The size is in bytes: COM3 stored with its terminator takes 10, which gives 5 characters
        // here and 4 after the cut below.
        std::wstring text(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t));
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
        names.push_back(Utf8FromWide(text));
    }
    return names;
}

std::vector<std::string> Win32SerialPortSource::VirtualLines() { return {}; }

CollateLess Win32CollateLess()
{
    return [](const std::string& a, const std::string& b) {
        const std::wstring left = WideFromUtf8(a);
        const std::wstring right = WideFromUtf8(b);
        // A failed comparison returns 0, which differs from CSTR_LESS_THAN, so it counts as "not
        // less".
        return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, left.data(), static_cast<int>(left.size()),
                               right.data(), static_cast<int>(right.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
    };
}

} // namespace talven
