/*
 * Runs the Windows side of the user folders, the local time, the message waits and the serial port
 * list against the live system. The expected results come from helpers that do not use the code
 * under test: DaysFromCivil recomputes the calendar, CountingWindow counts the messages that reach
 * it, and SerialDeviceMap plants registry values. The wait tests work on the message queue of the
 * thread they run on, so a message left there would reach the next one. The serial port tests
 * write under HKEY_LOCAL_MACHINE and fail without the right to do so.
 */
#include "base/local_time.h"
#include "base/user_folders.h"
#include "printer/probe.h"
#include "printer/serial_port_list.h"
#include "printer/serial_port_source_win32.h"
#include "printer/wait_services_win32.h"
#include "tests/support/error_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace talven {
namespace {

using ::testing::ElementsAre;

// Going through char8_t makes the path read the bytes as UTF-8; built from a plain std::string, it
// would take them in the system's code page.
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

TEST(UserFoldersOnWindows, AreTheUsersApplicationDataFolders)
{
    const std::string data = UserDataHome();
    const std::string config = UserConfigHome();
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(data))) << data;
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(config))) << config;
    EXPECT_NE(data, config);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts years from March, so that a leap day falls at the end of its year: January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years as well, where plain division would round towards zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month becomes 0 for March up to 11 for February, and the fraction yields the days before
    // it: 0 for March, 31 for April, 306 for January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year 306. That makes day
    // 135080 of the era, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

TEST(LocalTimeOnWindows, FieldsAndOffsetDescribeTheSameMoment)
{
    // The epoch, a 29 February, a day in July and the present moment, so that leap days and summer
    // time both come into play.
    for (const std::time_t moment : {std::time_t{0}, std::time_t{951782400}, std::time_t{1782864000}, std::time(nullptr)}) {
        const LocalTimeParts parts = LocalTime(moment);
        const std::tm& f = parts.fields;
        // Reads the local fields as if they were UTC; what then separates them from the moment is
        // the offset. Three hours east, moment 0 shows 03:00, which gives 10800.
        const long long asUtc = DaysFromCivil(f.tm_year + 1900, static_cast<unsigned>(f.tm_mon + 1),
                                              static_cast<unsigned>(f.tm_mday)) * 86400 +
                                f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec;
        EXPECT_EQ(asUtc - moment, parts.utcOffsetSeconds) << moment;
        EXPECT_EQ(f.tm_yday, DaysFromCivil(f.tm_year + 1900, static_cast<unsigned>(f.tm_mon + 1),
                                            static_cast<unsigned>(f.tm_mday)) -
                                 DaysFromCivil(f.tm_year + 1900, 1, 1));
        // Day 0 was a Thursday, weekday 4. Adding 11 instead of 4 keeps the sum positive for days
        // before the epoch: day -1 gives 10 % 7 = 3, a Wednesday.
        EXPECT_EQ(f.tm_wday, (DaysFromCivil(f.tm_year + 1900, static_cast<unsigned>(f.tm_mon + 1),
                                            static_cast<unsigned>(f.tm_mday)) % 7 + 11) % 7);
    }
}

// A window of the test's own that counts the messages it is sent.
class CountingWindow {
public:
    CountingWindow()
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = L"TalvenCountingWindow";
        // A second window in the same process finds the class registered already; that failure is
        // ignored, since the first registration still serves.
        RegisterClassExW(&windowClass);
        // A message-only window: it is never shown and gets no broadcasts.
        window_ = CreateWindowExW(0, L"TalvenCountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        // The window keeps the address of count, so the object must stay where it was built for as
        // long as the window lives.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count));
    }
    ~CountingWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }
    int count = 0;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        // Only WM_APP is counted. The messages sent during creation arrive before the address is
        // set and must not touch it.
        if (message == WM_APP)
            ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return DefWindowProcW(window, message, w, l);
    }
    HWND window_ = nullptr;
};

TEST(WaitServicesOnWindows, MessagePassDispatchesEverythingPending)
{
    CountingWindow window;
    // Posted, not sent: they stay in the queue until something pumps it, so the count shows the
    // work of ProcessMessages alone.
    for (int i = 0; i < 3; ++i)
        PostMessageW(window.Handle(), WM_APP, 0, 0);
    Win32WaitServices().ProcessMessages();
    EXPECT_EQ(window.count, 3);
}

TEST(WaitServicesOnWindows, QuitRequestOutlastsTheWait)
{
    CountingWindow window;
    Win32WaitServices wait;
    // The quit request is there before the wait starts, and the wait must still dispatch the
    // message posted after it.
    PostQuitMessage(7);
    PostMessageW(window.Handle(), WM_APP, 0, 0);
    PumpingWait(25, wait);
    EXPECT_EQ(window.count, 1);
    MSG message{};
    // The request is still to be had with its exit code, so the program's main loop would see it.
    // Removing it here also keeps it from the tests that follow.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(WaitServicesOnWindows, TickCountIsTheSystemsAndPumpingWaitLastsItsRemainder)
{
    Win32WaitServices wait;
    const std::uint32_t before = GetTickCount();
    PumpingWait(25, wait);
    const std::uint32_t after = wait.TickCount();
    // Unsigned subtraction holds when the counter wraps in between: from 0xFFFFFFFE to 0x17 is 25.
    EXPECT_GE(after - before, 5u);
}

// Values of the test's own in the serial device map, removed again afterwards.
class SerialDeviceMap : public ::testing::Test {
protected:
    static constexpr const wchar_t* Path = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    void SetUp() override
    {
        // Opens the key if the system has it already, and otherwise creates it so that it is gone
        // after a restart.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Deletes only the values added here and leaves the key, which may hold the machine's real
        // ports.
        for (const std::wstring& name : names_)
            RegDeleteValueW(key_, name.c_str());
        RegCloseKey(key_);
    }
    void Add(const std::wstring& name, const std::wstring& device)
    {
        // Noted before the write, so that TearDown knows the name whatever comes of it.
        names_.push_back(name);
        RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                       static_cast<DWORD>((device.size() + 1) * sizeof(wchar_t)));
    }

private:
    HKEY key_ = nullptr;
    std::vector<std::wstring> names_;
};

// Drops the machine's own ports from the list but keeps the order of the rest, so the order can
// still be checked.
std::vector<std::string> Only(const std::vector<std::string>& names, const std::vector<std::string>& wanted)
{
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept), [&](const std::string& name) {
        return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    });
    return kept;
}

TEST_F(SerialDeviceMap, PortsAreTheValueDataSortedAsText)
{
    Add(L"\\Device\\TalvenTest2", L"TCOM2");
    Add(L"\\Device\\TalvenTest10", L"TCOM10");
    Add(L"\\Device\\TalvenTest1", L"tcom1");
    // The old entry must be gone after the listing; it is among the wanted names below so that it
    // would show if it stayed.
    std::vector<std::string> ports{"stale"};
    Win32SerialPortSource source;
    ListSerialPorts(ports, source, Win32CollateLess());
    // Case does not count, and digits compare as characters: "10" comes before "2". A comparison
    // by code would put "tcom1" last.
    EXPECT_THAT(Only(ports, {"tcom1", "TCOM10", "TCOM2", "stale"}), ElementsAre("tcom1", "TCOM10", "TCOM2"));
}

TEST_F(SerialDeviceMap, DataTooLongForItsBufferIsARegistryFailure)
{
    // With its zero the data takes 402 bytes.
    Add(L"\\Device\\TalvenTestLong", std::wstring(200, L'C'));
    std::vector<std::string> ports{"kept"};
    Win32SerialPortSource source;
    EXPECT_EQ(testing::ErrorOf([&] { ListSerialPorts(ports, source, Win32CollateLess()); }),
              "Ошибка обращения к системному реестру");
    // A failed listing leaves the caller's list as it was.
    EXPECT_THAT(ports, ElementsAre("kept"));
}

// Windows removes the key with the last port (the last USB adapter unplugged), and may leave it empty.
TEST(SerialDeviceMapWithoutPorts, MissingOrEmptyKeyIsAnEmptyList)
{
    // A key of the test's own, because the real map may have ports in it.
    const wchar_t* const empty = L"HARDWARE\\DEVICEMAP\\TalvenTestEmptyMap";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, empty, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    for (const wchar_t* map : {L"HARDWARE\\DEVICEMAP\\TalvenTestNoSuchMap", empty})
        EXPECT_THAT(Win32SerialPortSource(map).SystemPorts(), ElementsAre());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, empty);
}

} // namespace
} // namespace talven
