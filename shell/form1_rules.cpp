#include "shell/form1_rules.h"

#include "base/local_time.h"
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_recovery.h"
#include "exchange/conversions.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "printer/probe.h"
#include "shell/program_settings.h"

#include "base/error.h"

#include <ctime>
#include <exception>

namespace talven {
namespace {

// The first count characters of a UTF-8 text: the tray counts characters, not bytes.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
        do
            ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return text.substr(0, end);
}

// What the port box shows of a port: its name without the folders ("vline0" for a virtual line's
// path), the name a person knows it by.
std::string ShortPortName(const std::string& port)
{
    const std::size_t slash = port.find_last_of('/');
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

template <typename Work>
void ShowingErrors(ErrorBox& box, Work&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        box.ShowErrorBox(error.what());
    } catch (...) {
        // Nothing of ours throws anything else; a foreign exception must not reach the event loop.
        box.ShowErrorBox("Unknown error");
    }
}

CommandFileEncoding EncodingNamed(const std::string& name)
{
    std::string lower = name;
    for (char& character : lower)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    // An empty value is the setting left blank: the default.
    if (lower == "cp1251" || lower.empty())
        return CommandFileEncoding::Cp1251;
    if (lower == "utf-8")
        return CommandFileEncoding::Utf8;
    throw Error(FormatMessage("Неизвестная кодировка файла команд \"%s\": допустимы cp1251 и utf-8", name));
}

} // namespace

Form1Rules::Form1Rules(TForm1Services services, Form1View& view) : services_(std::move(services)), view_(view)
{
    services_.tray->OnClick = [this] { view_.Post([this] { Handle(&Form1Rules::CoolTrayIcon1Click); }); };
    SerialPort& port = *services_.port;
    port.OnRxChar = [this, &port](int count) {
        ShowingErrors(*services_.errorBox, [&] { BComPort1RxChar(state_, port, count); });
    };
    link_ = std::make_unique<DriverPrinterSession>(PrinterSessionParts{
        state_, *this, port, *services_.wait, *services_.drivers, [this] {
            return ReadSettingString(*services_.settings, SettingsKey, ReportAccessCodeSetting, ReportAccessCodeDefault);
        },
        [this] { return probePort_; }});
    view_.StartTimer(1000);

    CoolTrayIcon1Startup();
    services_.tray->Show("monitor");
}

Form1Rules::~Form1Rules() = default;

void Form1Rules::Handle(void (Form1Rules::*handler)())
{
    ShowingErrors(*services_.errorBox, [&] { (this->*handler)(); });
}

void Form1Rules::CoolTrayIcon1Startup()
{
    const bool startHidden = ReadSettingBool(*services_.settings, SettingsKey, StartHiddenSetting, false);
    view_.SetFolderText(ReadSettingString(*services_.settings, SettingsKey, FolderSetting, ""));
    if (view_.StartHiddenChecked() != startHidden) {
        view_.SetStartHiddenChecked(startHidden);
        CheckBox1Click(); // within the start-up, so that its failure ends the start-up too
    }
    // Where the desktop offers no notification area, a hidden window could never be brought back.
    showMainForm_ = !startHidden || !services_.tray->Available();

    // A wrong encoding would garble every text the printer prints: better not to start.
    batchOptions_.writeResultFile = ReadSettingBool(*services_.settings, SettingsKey, ResultFileSetting, false);
    batchOptions_.encoding = EncodingNamed(
        ReadSettingString(*services_.settings, SettingsKey, CommandFileEncodingSetting, CommandFileEncodingDefault));
    batchOptions_.writerAccount = ReadSettingString(*services_.settings, SettingsKey, WriterAccountSetting, "");
    batchOptions_.writerGroup = ReadSettingString(*services_.settings, SettingsKey, WriterGroupSetting, "");
    probePort_ = ReadSettingBool(*services_.settings, SettingsKey, ProbePortSetting, true);
    batchOptions_.historyPath = UserHistoryPath();
    batchOptions_.journalPath = UserJournalPath();
    batchOptions_.reportToStandardError = true;
    batchOptions_.writeSystemLog = true;
    batchOptions_.checkCommandFile = [this] { return MakeCommandFileCheck(services_.regional); };
}

// A batch that a kill, a crash or a power cut cut short gets its answer before anything else runs,
// and its user is told once. A rewriting of the history that a kill cut leaves its temporary file.
void Form1Rules::RecoverBatches()
{
    RemoveLeftoverHistoryFiles(batchOptions_.historyPath);
    if (std::string message = RecoverJournalledBatch(batchOptions_); !message.empty())
        view_.Post([this, message] { services_.errorBox->ShowErrorBox(message); });
}

void Form1Rules::FormCreate()
{
    const std::string stored = ReadSettingString(*services_.settings, SettingsKey, PortNumberSetting, "");
    std::vector<std::string> ports;
    ListSerialPorts(ports, *services_.portSource, services_.collate);
    std::vector<std::string> shown;
    for (const std::string& port : ports)
        shown.push_back(ShortPortName(port));
    ports_ = std::move(ports);
    view_.SetPortItems(shown);
    const int index = stored.empty() ? 0 : StrToInt(stored);
    view_.SelectPortItem(index >= 0 && index < view_.PortItemCount() ? index : -1);
    // The clock shows the time from the first paint, not its design name until the first tick.
    ShowTime();
    RecoverBatches();
}

void Form1Rules::ShowTime()
{
    const std::tm now = LocalTime(std::time(nullptr)).fields;
    view_.SetCaption(FormLabel::Label1, FormatLongTime(now.tm_hour, now.tm_min, now.tm_sec, services_.regional));
}

void Form1Rules::Timer1Timer()
{
    ShowTime();
    // Between the lines of a batch the window's messages are let through, as during the probe's wait:
    // the clock runs, the tray answers and a log-off is answered at once (every re-entry into the poll
    // returns at once, and one that ends the session stops the batch at this line's end).
    PollExchangeFolder(state_, view_.FolderText(),
                       [this](const std::string& line) {
                           ExecuteCommandLine(state_, *link_, services_.regional, line);
                           services_.wait->ProcessMessagesBetweenLines();
                           if (services_.endRequested && services_.endRequested())
                               state_.EndRequested = true;
                       },
                       batchOptions_);
}

void Form1Rules::CheckBox1Click()
{
    WriteSettingBool(*services_.settings, SettingsKey, StartHiddenSetting, view_.StartHiddenChecked());
}

void Form1Rules::Button1Click()
{
    if (CloseQuery())
        view_.CloseWindow();
}

void Form1Rules::Button2Click()
{
    const std::optional<std::string> folder = services_.folderChooser->Choose("Выбор каталога", view_.FolderText());
    if (!folder)
        return;
    view_.SetFolderText(*folder);
    WriteSettingString(*services_.settings, SettingsKey, FolderSetting, *folder);
}

void Form1Rules::CoolTrayIcon1Click() { view_.BringForward(); }

void Form1Rules::FormMinimized()
{
    if (services_.tray->Available())
        view_.Post([this] { view_.HideWindow(); });
}

// Every close request runs the closing steps from the event loop; only when they succeed does the
// window close. A failure leaves it open, and the next request starts again from the first step.
bool Form1Rules::CloseQuery()
{
    if (closeConfirmed_)
        return true;
    if (!closePending_) {
        closePending_ = true;
        view_.Post([this] { Handle(&Form1Rules::CloseRequested); });
    }
    return false;
}

void Form1Rules::CloseRequested()
{
    closePending_ = false; // a failure below leaves the next request free to start again
    FormClose();
    closeConfirmed_ = true;
    view_.CloseWindow();
    if (OnClosed)
        OnClosed();
}

void Form1Rules::FormClose()
{
    WriteSettingString(*services_.settings, SettingsKey, PortNumberSetting, std::to_string(view_.SelectedPortItem()));
    // A running batch closes its own session at its end: a call into the driver from under one of its
    // lines would cut the line's document short.
    if (PrinterIdentifiedDuringRun(view_.Caption(FormLabel::Label5)) && !state_.BatchRunning)
        state_.PrinterDriver.Call("CloseFP");
}

void Form1Rules::SessionEnding()
{
    state_.EndRequested = true;
    FormClose();
}

// The selected port's full name while the box shows it; whatever the user typed otherwise.
std::string Form1Rules::PortName()
{
    const std::string text = view_.PortText();
    const int selected = view_.SelectedPortItem();
    if (selected >= 0 && selected < static_cast<int>(ports_.size()) && text == ShortPortName(ports_[selected]))
        return ports_[selected];
    return text;
}

void Form1Rules::ShowBalloon(const Balloon& balloon)
{
    services_.tray->ShowMessage(FirstCharacters(balloon.title, 63), FirstCharacters(balloon.text, 255), balloon.icon,
                                balloon.seconds * 1000);
}

void Form1Rules::ShowIdentity(IdentityLabel label, const std::string& caption)
{
    const FormLabel target = label == IdentityLabel::FactoryNumber ? FormLabel::Label5 : FormLabel::Label6;
    view_.SetCaption(target, caption);
    view_.SetCaptionColour(target, TextColour::WindowText);
}

} // namespace talven
