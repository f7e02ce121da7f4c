#pragma once

#include "exchange/flag_file_watch.h"
#include "shell/clock_row.h"
#include "shell/form1_design.h"
#include "shell/form1_rules.h"
#include "shell/form1_view.h"

#include "base/windows_win32.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace talven {

// The main window Form1 as a Win32 window: a thin view of the form's rules. Building it creates the
// window (hidden) and runs the tray's start-up step; errors there leave the constructor.
class TForm1 : public Form1View {
public:
    explicit TForm1(TForm1Services services);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window's class, the message by which a second start asks it to show itself, and the one by
    // which the installer asks it to run the closing steps and end (its script names the same number).
    static constexpr const wchar_t* WindowClassName = L"TForm1";
    static constexpr UINT ShowRequest = WM_APP + 2;
    static constexpr UINT CloseRequest = WM_APP + 3;

    HWND Window() const { return window_; }
    Form1Rules& Rules() { return *rules_; }

    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;
    HWND Label4 = nullptr;
    HWND Label5 = nullptr;
    HWND Label6 = nullptr;
    HWND Label7 = nullptr;
    HWND Edit1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    HWND cbPort = nullptr;
    HWND CheckBox1 = nullptr;

    std::string FolderText() const override;
    void SetFolderText(const std::string& text) override;
    bool StartHiddenChecked() const override;
    void SetStartHiddenChecked(bool checked) override;
    void SetPortItems(const std::vector<std::string>& items) override;
    int PortItemCount() const override;
    void SelectPortItem(int index) override;
    int SelectedPortItem() const override;
    std::string PortText() const override;
    std::string Caption(FormLabel label) const override;
    void SetCaption(FormLabel label, const std::string& caption) override;
    void SetCaptionColour(FormLabel label, TextColour colour) override;
    void BringForward() override;
    void HideWindow() override;
    void CloseWindow() override;
    void Post(std::function<void()> work) override;
    void StartTimer(int milliseconds) override;

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    HWND CreateControl(const wchar_t* kind, const char* text, DWORD style, int left, int top, int width, int height,
                       int id);
    void FitLabel(HWND label);
    void PlaceClockRow();
    void FormSysCommand(WPARAM command);
    // Timer1's tick, and what a close asked for during the batch it ran once that batch has ended.
    void Tick();
    void EndNow();
    void RunPosted();
    HWND LabelOf(FormLabel label) const;

    // The labels in the order of Form1Labels.
    static constexpr HWND TForm1::*DesignedLabels[] = {&TForm1::Label1, &TForm1::Label3, &TForm1::Label5,
                                                       &TForm1::Label4, &TForm1::Label6, &TForm1::Label2,
                                                       &TForm1::Label7};

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    ClockRow clockRow_{0, Form1ClientWidth}; // as the labels beside the clock stand now
    std::map<HWND, TextColour> colours_;
    std::deque<std::function<void()>> posted_;
    bool destroyed_ = false;
    bool ended_ = false;
    // What waits for the running batch's end: the window's close, or with the session's end the program's.
    enum class Closing { None, Window, Program };
    Closing closing_ = Closing::None;
    std::unique_ptr<Form1Rules> rules_;
    FlagFileWatch flagWatch_;
    HANDLE flagWait_ = nullptr; // the thread pool's wait on the watch's event
};

} // namespace talven
