#include "shell/unit1_win32.h"

#include "shell/clock_row.h"
#include "shell/form1_design.h"
#include "shell/regional_settings_win32.h"
#include "base/wide_text_win32.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>

namespace talven {
namespace {

constexpr const wchar_t* WindowClass = TForm1::WindowClassName;
// Private messages share one switch in Message with ShowRequest and CloseRequest, so each needs a
// value of its own.
constexpr UINT PostedWork = WM_APP;
constexpr UINT_PTR Timer1Id = 1;
// The exchange folder changed: the watch may have seen the FlagFile arrive.
constexpr UINT FlagFileChanged = WM_APP + 4;
// Sent back in the low word of WM_COMMAND's wParam. Labels are created with id 0, as no handler
// looks for them.
enum ControlId { Button1Id = 101, Button2Id, CheckBox1Id, Edit1Id, cbPortId };

// From a thread-pool thread: the window takes the changes on its own thread.
void CALLBACK FlagFileSignalled(PVOID window, BOOLEAN)
{
    // Posting returns without waiting for the window's thread. A SendMessageW here could deadlock
    // with the destructor, which blocks that thread until a running callback has finished.
    PostMessageW(static_cast<HWND>(window), FlagFileChanged, 0, 0);
}
// Without a sizing border or a maximise box the user cannot resize the window, which the fixed
// pixel layout relies on.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;

std::string WindowText(HWND window)
{
    // One more than the length, for the terminating null: a caption of "28" needs three
    // characters, and the resize below cuts the text back to the two that were copied. An empty or
    // failed read gives an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return Utf8FromWide(text);
}

// Turns the system-wide minimise and restore animation on or off for the rest of the logon: neither
// written to the profile nor announced. The result does not matter.
void SetMinimizeAnimation(bool on)
{
    ANIMATIONINFO info{};
    info.cbSize = sizeof(info);
    info.iMinAnimate = on ? -1 : 0;
    SystemParametersInfoW(SPI_SETANIMATION, sizeof(info), &info, 0);
}

// A class name can be registered only once per module, so a further form in the same process
// reuses the class it finds.
void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, WindowClass, &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // A system colour given in place of a brush must be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WindowClass;
    RegisterClassExW(&windowClass);
}

} // namespace

// The window comes first, as the parent of the controls; then the font, which they receive and are
// measured with; then the colours, keyed by the control handles. The rules come after these
// because they are handed a form whose controls must already exist.
TForm1::TForm1(TForm1Services services)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(instance, &TForm1::WindowProcedure);
    // The design gives the client area; this widens it by the caption and borders to the outer
    // size that CreateWindowExW expects.
    RECT frame{0, 0, Form1ClientWidth, Form1ClientHeight};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    window_ = CreateWindowExW(WindowExStyle, WindowClass, L"TALVEN", WindowStyle, Form1Left, Form1Top,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    // A negative height asks for the character height in pixels; a positive one would be the cell
    // height, including internal leading.
    font_ = CreateFontW(-Form1FontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    CreateControls();
    colours_[Label5] = TextColour::Red;
    colours_[Label6] = TextColour::Red;
    rules_ = std::make_unique<Form1Rules>(std::move(services), *this);
    // The FlagFile's arrival runs the tick's poll at once; the tick still polls as before.
    flagWatch_.Watch(FolderText());
    // The wait has no timeout and stays registered after a signal. The callback runs on the wait
    // thread itself, so it must stay short.
    RegisterWaitForSingleObject(&flagWait_, reinterpret_cast<HANDLE>(flagWatch_.WaitHandle()), FlagFileSignalled,
                                window_, INFINITE, WT_EXECUTEINWAITTHREAD);
}

TForm1::~TForm1()
{
    // INVALID_HANDLE_VALUE makes the call wait for a running callback, so none can post to the
    // window once it is destroyed.
    if (flagWait_)
        UnregisterWaitEx(flagWait_, INVALID_HANDLE_VALUE);
    // With the rules gone, the messages sent by DestroyWindow below get the default handling and
    // reach no half-destroyed form.
    rules_.reset();
    if (!destroyed_)
        DestroyWindow(window_);
    // Last, since the controls use the font until they are destroyed and do not own it.
    DeleteObject(font_);
}

HWND TForm1::CreateControl(const wchar_t* kind, const char* text, DWORD style, int left, int top, int width,
                           int height, int id)
{
    // Compared as strings, because comparing the pointers would not compare the text. Only edit
    // fields get the sunken border.
    const DWORD exStyle = std::wstring(kind) == L"EDIT" ? WS_EX_CLIENTEDGE : 0;
    HWND control = CreateWindowExW(exStyle, kind, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, left, top, width,
                                   height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

void TForm1::CreateControls()
{
    for (std::size_t i = 0; i < std::size(Form1Labels); ++i) {
        const ControlDesign& design = Form1Labels[i];
        this->*DesignedLabels[i] = CreateControl(L"STATIC", design.text, SS_LEFT | SS_NOPREFIX, design.left,
                                                 design.top, design.width, design.height, 0);
        FitLabel(this->*DesignedLabels[i]);
    }
    // Created in the tab order, which is the order of creation.
    const auto place = [this](const wchar_t* kind, const ControlDesign& design, DWORD style, int id, int height) {
        return CreateControl(kind, design.text, style | WS_TABSTOP, design.left, design.top, design.width, height, id);
    };
    Edit1 = place(L"EDIT", Edit1Design, ES_AUTOHSCROLL, Edit1Id, Edit1Design.height);
    CheckBox1 = place(L"BUTTON", CheckBox1Design, BS_AUTOCHECKBOX, CheckBox1Id, CheckBox1Design.height);
    Button1 = place(L"BUTTON", Button1Design, BS_PUSHBUTTON, Button1Id, Button1Design.height);
    Button2 = place(L"BUTTON", Button2Design, BS_PUSHBUTTON, Button2Id, Button2Design.height);
    // A drop-down's height includes its open list: room for eight lines.
    cbPort = place(L"COMBOBOX", cbPortDesign, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, cbPortId,
                   cbPortDesign.height + 8 * PortListLineHeight);
    SendMessageW(cbPort, CB_SETITEMHEIGHT, 0, PortListLineHeight);
}

// Labels size themselves to their text from their designed top-left corner. The clock holds the
// widest text of the user's time format, so that no time is clipped ("28" read "2E") and the label
// does not twitch as the time changes; the labels beside it make room for it.
void TForm1::FitLabel(HWND label)
{
    HDC context = GetDC(label);
    const HGDIOBJ previous = SelectObject(context, font_);
    // A text's last glyph may reach past its advance (a negative C width, as Tahoma's 8 has): the label
    // holds the ink too.
    const auto width = [context](const std::string& text) {
        const std::wstring wide = WideFromUtf8(text);
        SIZE size{};
        GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
        ABC last{};
        if (!wide.empty() && GetCharABCWidthsW(context, wide.back(), wide.back(), &last) && last.abcC < 0)
            size.cx -= last.abcC;
        return static_cast<int>(size.cx);
    };
    int fitted = width(WindowText(label));
    if (label == Label1 && rules_)
        fitted = std::max(fitted, WidestClockWidth(rules_->Regional(), width));
    SelectObject(context, previous);
    ReleaseDC(label, context);
    SetWindowPos(label, nullptr, 0, 0, fitted, 13, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (rules_)
        PlaceClockRow();
}

// The labels beside the clock make room for its widest text, and the window for the row.
void TForm1::PlaceClockRow()
{
    RECT clock{};
    GetWindowRect(Label1, &clock);
    int rowEnd = 0;
    for (std::size_t i = 0; i < std::size(Form1Labels); ++i) {
        RECT place{};
        if (BesideTheClock(i) && GetWindowRect(this->*DesignedLabels[i], &place))
            rowEnd = std::max(rowEnd, Form1Labels[i].left + static_cast<int>(place.right - place.left));
    }
    const ClockRow row = ClockRowFor(clock.right - clock.left, rowEnd);
    if (row == clockRow_)
        return;
    clockRow_ = row;
    for (std::size_t i = 0; i < std::size(Form1Labels); ++i) {
        if (BesideTheClock(i))
            SetWindowPos(this->*DesignedLabels[i], nullptr, Form1Labels[i].left + row.shift, Form1Labels[i].top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT frame{0, 0, row.clientWidth, Form1ClientHeight};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TForm1::FolderText() const { return WindowText(Edit1); }

// Raises EN_CHANGE, through which Message points the watch at the new folder once the rules exist.
// During construction that message is not handled, hence the constructor's own call to Watch.
void TForm1::SetFolderText(const std::string& text) { SetWindowTextW(Edit1, WideFromUtf8(text).c_str()); }

bool TForm1::StartHiddenChecked() const { return SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK raises no BN_CLICKED: the box's click handler does not run.
void TForm1::SetStartHiddenChecked(bool checked)
{
    SendMessageW(CheckBox1, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The list is not sorted, so an item's index is its position in the vector.
void TForm1::SetPortItems(const std::vector<std::string>& items)
{
    SendMessageW(cbPort, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageW(cbPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    // No line is selected, and the edit field is emptied with it.
    SendMessageW(cbPort, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int TForm1::PortItemCount() const { return static_cast<int>(SendMessageW(cbPort, CB_GETCOUNT, 0, 0)); }

void TForm1::SelectPortItem(int index) { SendMessageW(cbPort, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// Gives -1 (CB_ERR) when no line is selected, as just after SetPortItems.
int TForm1::SelectedPortItem() const { return static_cast<int>(SendMessageW(cbPort, CB_GETCURSEL, 0, 0)); }

// Reads the edit field, so it also returns typed text that is not in the list.
std::string TForm1::PortText() const { return WindowText(cbPort); }

HWND TForm1::LabelOf(FormLabel label) const
{
    switch (label) {
    case FormLabel::Label1:
        return Label1;
    case FormLabel::Label5:
        return Label5;
    case FormLabel::Label6:
        break;
    }
    // Label6 also serves as the answer for a value outside the enumeration, so the result is one
    // of the form's labels.
    return Label6;
}

std::string TForm1::Caption(FormLabel label) const { return WindowText(LabelOf(label)); }

void TForm1::SetCaption(FormLabel label, const std::string& caption)
{
    SetWindowTextW(LabelOf(label), WideFromUtf8(caption).c_str());
    // After the text is set, since the width is measured from the label's current text.
    FitLabel(LabelOf(label));
}

// A static control stores no colour. The choice is remembered by handle, and the repaint makes the
// label ask for it through WM_CTLCOLORSTATIC.
void TForm1::SetCaptionColour(FormLabel label, TextColour colour)
{
    colours_[LabelOf(label)] = colour;
    InvalidateRect(LabelOf(label), nullptr, TRUE);
}

void TForm1::BringForward()
{
    // SW_SHOW alone would leave a minimised window minimised.
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void TForm1::HideWindow() { ShowWindow(window_, SW_HIDE); }

// A batch that runs under the request still reads the window (the port box above all) until its end:
// the window goes once the batch has ended.
void TForm1::CloseWindow()
{
    if (rules_->State().BatchRunning) {
        closing_ = std::max(closing_, Closing::Window);
        return;
    }
    DestroyWindow(window_);
}

void TForm1::Tick()
{
    rules_->Handle(&Form1Rules::Timer1Timer);
    if (closing_ == Closing::None || rules_->State().BatchRunning)
        return;
    const Closing due = std::exchange(closing_, Closing::None);
    DestroyWindow(window_);
    if (due == Closing::Program && rules_->OnClosed)
        rules_->OnClosed();
}

// Queues the work and one message to run it, so items run in the order posted. There is no lock:
// call it on the window's thread only.
void TForm1::Post(std::function<void()> work)
{
    posted_.push_back(std::move(work));
    PostMessageW(window_, PostedWork, 0, 0);
}

void TForm1::RunPosted()
{
    if (posted_.empty())
        return;
    // Taken out of the queue before it runs: the work may post more or pump messages, and a nested
    // RunPosted must find the next item, not this one again.
    const std::function<void()> work = std::move(posted_.front());
    posted_.pop_front();
    work();
}

// A second call with the same id replaces the running timer and its interval.
void TForm1::StartTimer(int milliseconds) { SetTimer(window_, Timer1Id, static_cast<UINT>(milliseconds), nullptr); }

void TForm1::FormSysCommand(WPARAM command)
{
    SetMinimizeAnimation(true);
    // Windows uses the low four bits itself, so they are masked off: 0xF022 still counts as
    // SC_MINIMIZE, 0xF020.
    if ((command & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(window_, SW_MINIMIZE); // animates toward the taskbar while still visible
        rules_->Handle(&Form1Rules::FormMinimized);
    }
}

// Log-off, shutdown or the installer: the closing steps run now, not from the event loop as a request
// to close would have them, since Windows ends the process once this message is answered. A batch
// under way stops at its line's end; the window and the program end after it.
void TForm1::EndNow()
{
    if (ended_)
        return;
    ended_ = true;
    rules_->Handle(&Form1Rules::SessionEnding);
    if (rules_->State().BatchRunning) {
        closing_ = Closing::Program;
        return;
    }
    DestroyWindow(window_);
    if (rules_->OnClosed)
        rules_->OnClosed();
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The first message that carries the constructor's this pointer. window_ is set here because
    // further messages arrive before CreateWindowExW returns.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Covers messages before WM_NCCREATE, during construction and after the rules are reset.
    if (!form || !form->rules_)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->Message(message, wParam, lParam);
}

LRESULT TForm1::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == Timer1Id) {
            flagWatch_.WatchAgainIfMissing();
            Tick();
        }
        return 0;
    case FlagFileChanged:
        if (flagWatch_.TakeArrival())
            Tick();
        return 0;
    case PostedWork:
        RunPosted();
        return 0;
    case ShowRequest:
        rules_->Handle(&Form1Rules::CoolTrayIcon1Click);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == Edit1Id) {
            flagWatch_.Watch(FolderText());
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case Button1Id:
                rules_->Handle(&Form1Rules::Button1Click);
                return 0;
            case Button2Id:
                rules_->Handle(&Form1Rules::Button2Click);
                return 0;
            case CheckBox1Id:
                rules_->Handle(&Form1Rules::CheckBox1Click);
                return 0;
            }
        }
        break;
    case WM_CTLCOLORSTATIC: {
        const auto found = colours_.find(reinterpret_cast<HWND>(lParam));
        const bool red = found != colours_.end() && found->second == TextColour::Red;
        auto* context = reinterpret_cast<HDC>(wParam);
        SetTextColor(context, red ? RGB(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(context, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SYSCOMMAND:
        FormSysCommand(wParam);
        break;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_SETTINGCHANGE:
        // The user changed the regional formats: the clock and the conversions follow at once.
        if (lParam && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0)
            rules_->RegionalSettingsChanged(RegionalSettingsFromLocale(""));
        return 0;
    case WM_ENDSESSION:
        if (wParam)
            EndNow();
        return 0;
    case CloseRequest:
        EndNow();
        return 0;
    case WM_CLOSE:
        if (rules_->CloseQuery())
            CloseWindow();
        return 0;
    case WM_DESTROY:
        KillTimer(window_, Timer1Id);
        destroyed_ = true;
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

} // namespace talven
