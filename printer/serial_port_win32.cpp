#include "printer/serial_port_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace talven {
namespace {

constexpr DWORD QueueSize = 2048;
constexpr DWORD PollIntervalMs = 1;
constexpr UINT ArrivalMessage = WM_APP + 1;
constexpr const wchar_t* WindowClass = L"TalvenSerialPortEvents";

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

LRESULT CALLBACK EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != ArrivalMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    if (auto* port = reinterpret_cast<Win32SerialPort*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        port->DeliverQueued();
    return 0;
}

HWND CreateEventWindow(Win32SerialPort* port)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = EventWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = WindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Error("Cannot create the serial port's event window");
    HWND window = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window)
        throw Error("Cannot create the serial port's event window");
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(port));
    return window;
}

// A line without modem-control lines (a pseudo-terminal under Wine answers "not supported") has
// nothing to lower, as on Linux; any other failure to lower one is the component's.
bool Lower(const SerialDeviceCalls& calls, HANDLE file, DWORD line)
{
    return calls.escapeCommFunction(file, line) || GetLastError() == ERROR_NOT_SUPPORTED;
}

// What the device calls answer once the device has gone: a USB adapter pulled out (its driver's "no
// such device", "delete pending", "invalid device state", "unsuccessful", "not connected", "removed",
// "cancelled", as Windows turns them into error codes), or a virtual line whose far end ended (Wine
// answers "not ready"). A device that has gone has no line left to lower and nothing to discard: its
// close is a release, as a line's hang-up is on Linux. Any other failure is the component's.
bool DeviceGone(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

// The close's failure: none when the call passed or the device has gone.
const char* CloseFailure(bool passed, const char* message)
{
    return passed || DeviceGone(GetLastError()) ? nullptr : message;
}

HANDLE CreatePlainEvent(BOOL manualReset)
{
    HANDLE event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
    if (!event)
        throw Error("Cannot create the serial port's events");
    return event;
}

} // namespace

SerialDeviceCalls SystemSerialDeviceCalls()
{
    return {[](const wchar_t* device, unsigned long access, unsigned long share, unsigned long disposition,
               unsigned long flags) -> void* {
                return CreateFileW(device, access, share, nullptr, disposition, flags, nullptr);
            },
            [](void* file, unsigned long function) -> int { return EscapeCommFunction(file, function); },
            [](void* file, unsigned long flags) -> int { return PurgeComm(file, flags); }};
}

Win32SerialPort::Win32SerialPort(const SerialDeviceCalls& calls)
    : calls_(calls), window_(CreateEventWindow(this)), stop_(CreatePlainEvent(TRUE)), handled_(CreatePlainEvent(FALSE))
{
}

Win32SerialPort::~Win32SerialPort()
{
    if (open_) {
        // A close that fails here has nobody to tell; the device is released all the same.
        try {
            Close();
        } catch (...) {
            StopWatching();
            if (open_)
                Release();
        }
    }
    CloseHandle(AsHandle(handled_));
    CloseHandle(AsHandle(stop_));
    DestroyWindow(static_cast<HWND>(window_));
}

void Win32SerialPort::SetPort(const std::string& name)
{
    if (open_)
        throw Error("Нельзя менять свойство, пока порт открыт");
    name_ = name;
}

std::string Win32SerialPort::Port() const { return name_; }

bool Win32SerialPort::Connected() const { return open_; }

bool Win32SerialPort::Open()
{
    if (open_)
        return true;
    if (name_.empty())
        throw Error("Ошибка функции SetupComm");
    const std::wstring device = L"\\\\.\\" + WideFromUtf8(name_);
    // No sharing: while the port is open no other program reaches the printer, and one that holds
    // the port keeps this open from succeeding.
    HANDLE file =
        calls_.createFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    if (file == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            throw Error("Попытка открыть несуществующий COM-порт: " + name_);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            throw Error("Порт занят другой программой");
        default:
            throw Error("Ошибка функции SetupComm");
        }
    }
    file_ = file;
    Configure();

    open_ = true;
    receiving_ = true;
    pending_ = false;
    handlerFailure_ = nullptr;
    ResetEvent(AsHandle(stop_));
    ResetEvent(AsHandle(handled_));
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (...) {
        Release();
        throw;
    }
    return true;
}

void Win32SerialPort::Configure()
{
    HANDLE file = AsHandle(file_);
    if (!SetupComm(file, QueueSize, QueueSize))
        FailOpen("Ошибка функции SetupComm");

    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(file, &line))
        FailOpen("Ошибка функции SetCommState");
    line.BaudRate = CBR_9600;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fNull = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fAbortOnError = FALSE;
    if (!SetCommState(file, &line))
        FailOpen("Ошибка функции SetCommState");

    // A read returns at once with what has arrived; a write may take 100 ms a byte plus a second.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 100, 1000};
    if (!SetCommTimeouts(file, &timeouts))
        FailOpen("Ошибка функции SetCommTimeouts");

    // A COM port opens with an empty input queue; a line that kept bytes from before (a
    // pseudo-terminal under Wine) must not let them pass for an answer.
    if (!PurgeComm(file, PURGE_RXCLEAR))
        FailOpen("Ошибка функции PurgeComm");
}

void Win32SerialPort::FailOpen(const char* message)
{
    CloseHandle(AsHandle(file_));
    file_ = nullptr;
    throw Error(message);
}

// The helper thread: polls the input queue (WaitCommEvent is not to be relied on for every line a
// COM name may stand for) and reports each arrival, then blocks until the main thread is done.
void Win32SerialPort::Watch()
{
    HANDLE file = AsHandle(file_);
    HANDLE stop = AsHandle(stop_);
    HANDLE both[] = {stop, AsHandle(handled_)};
    while (WaitForSingleObject(stop, PollIntervalMs) == WAIT_TIMEOUT) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(file, &errors, &status))
            return; // the receive path failed: no more events in this open period
        if (status.cbInQue == 0)
            continue;
        waiting_ = status.cbInQue;
        pending_ = true;
        PostMessageW(static_cast<HWND>(window_), ArrivalMessage, 0, 0);
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return;
    }
}

void Win32SerialPort::DeliverQueued()
{
    // Nothing above a window procedure can take the handler's failure: it waits for the close,
    // which raises it, and the events of this open period end.
    try {
        Deliver();
    } catch (...) {
        handlerFailure_ = std::current_exception();
        receiving_ = false;
    }
}

void Win32SerialPort::Deliver()
{
    if (!pending_.exchange(false))
        return;
    struct Handled {
        HANDLE event;
        ~Handled() { SetEvent(event); }
    } handled{AsHandle(handled_)};
    if (receiving_ && OnRxChar)
        OnRxChar(static_cast<int>(std::min<std::uint32_t>(waiting_, INT_MAX)));
}

void Win32SerialPort::StopWatching()
{
    if (!watcher_.joinable())
        return;
    SetEvent(AsHandle(stop_));
    watcher_.join();
}

bool Win32SerialPort::Close()
{
    if (!open_)
        return true;
    // An arrival already reported belongs to this open period and still counts; it is handled
    // first, while its bytes are surely still there. The handler's own failure is not the port's:
    // the device is released all the same.
    try {
        Deliver();
    } catch (...) {
        StopWatching();
        Release();
        throw;
    }
    // Whatever fails, the device is released before the failure is told: a port left counted as
    // open would refuse every later probe with "Нельзя менять свойство, пока порт открыт", and a
    // handle kept would hold the device away from every other program.
    HANDLE file = AsHandle(file_);
    const bool lowered = Lower(calls_, file, CLRDTR) && Lower(calls_, file, CLRRTS);
    const char* failure = CloseFailure(lowered, "Ошибка функции EscapeCommFunction");
    if (lowered)
        failure = CloseFailure(calls_.purgeComm(file, PURGE_TXABORT | PURGE_RXABORT), "Ошибка функции PurgeComm");
    StopWatching();
    Release();
    std::exception_ptr handlerFailure = std::exchange(handlerFailure_, nullptr);
    if (failure)
        throw Error(failure);
    if (handlerFailure)
        std::rethrow_exception(handlerFailure);
    return true;
}

void Win32SerialPort::Release()
{
    receiving_ = false;
    pending_ = false;
    CloseHandle(AsHandle(file_));
    file_ = nullptr;
    open_ = false;
}

int Win32SerialPort::Read(std::string& text, int count)
{
    text.clear();
    if (!open_ || count <= 0)
        return 0;
    // Only what is waiting is asked for: a read of more than that returns at once on Windows with
    // these timeouts, but may never return on other implementations of the same calls (Wine).
    DWORD errors = 0;
    COMSTAT status{};
    bool done = ClearCommError(AsHandle(file_), &errors, &status) != 0;
    const DWORD wanted = std::min<DWORD>(static_cast<DWORD>(count), status.cbInQue);
    DWORD got = 0;
    if (done && wanted > 0) {
        text.resize(wanted);
        OVERLAPPED request{};
        request.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        done = request.hEvent != nullptr;
        if (done && !ReadFile(AsHandle(file_), text.data(), wanted, &got, &request))
            done = GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(AsHandle(file_), &request, &got, TRUE);
        if (request.hEvent)
            CloseHandle(request.hEvent);
    }
    if (!done) {
        // A failed read ends event delivery for this open period; it is not shown to the user.
        receiving_ = false;
        text.clear();
        return 0;
    }
    text.resize(got);
    return static_cast<int>(got);
}

} // namespace talven
