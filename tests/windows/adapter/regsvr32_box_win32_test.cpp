// regsvr32 as Windows starts it from Explorer or a shortcut: a window program with no standard
// output, which shows its messages in boxes. The adapter then shows which driver file it refused in
// a box of its own, titled "TALVEN"; run on a display, as the box needs one.
#include "base/wide_text_win32.h"
#include "tests/windows/adapter/adapter_registration_win32.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace talven {
namespace {

BOOL CALLBACK ReadStatic(HWND child, LPARAM text)
{
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    wchar_t value[1024] = {};
    GetWindowTextW(child, value, 1024);
    if (std::wstring(name) == L"Static" && value[0])
        *reinterpret_cast<std::wstring*>(text) += value;
    return TRUE;
}

// The box titled "TALVEN" of another process, once it is shown: polled, as nothing tells this process
// when another one opens a window; a minute at most.
HWND AwaitBox()
{
    for (int tenth = 0; tenth < 600; ++tenth) {
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", L"TALVEN")) != nullptr;) {
            if (IsWindowVisible(box))
                return box;
        }
        Sleep(100);
    }
    return nullptr;
}

TEST(Regsvr32Box, NamesTheRefusedDriverWhereRegsvr32HasNoOutput)
{
    testing::WindowsTempFolder folder{"talven-refused-driver-box"};
    const std::string driver = folder.PathOf("acme.dll");
    std::ofstream(std::filesystem::u8path(driver), std::ios::binary) << "not a library\r\n";
    std::wstring command = L"regsvr32.exe " + testing::InstallArguments(L"Talven.AdapterBox", WideFromUtf8(driver)) +
                           L" \"" + testing::AdapterPath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                               &startup, &process));
    const HWND box = AwaitBox();
    std::wstring text;
    if (box) {
        EnumChildWindows(box, ReadStatic, reinterpret_cast<LPARAM>(&text));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_NE(box, nullptr) << "no box titled TALVEN";
    EXPECT_THAT(Utf8FromWide(text), ::testing::HasSubstr(driver));
    EXPECT_NE(status, 0u);
}

} // namespace
} // namespace talven
