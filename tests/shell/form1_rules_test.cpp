// The form's rules over a recording view: no toolkit, no widget.
#include "base/error.h"
#include "batch/batch_journal.h"
#include "batch/sha256.h"
#include "printer/driver_printer_session.h"
#include "shell/form1_rules.h"
#include "tests/shell/memory_medium.h"
#include "tests/support/recording_driver.h"
#ifndef _WIN32
#include "tests/support/temp_folder.h"
#endif

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

namespace talven {
namespace {

using testing::MemoryMedium;
using testing::RecordingFactory;

// The window as the rules see it, with the event loop as a queue the test runs.
class RecordingView : public Form1View {
public:
    std::string folder;
    bool startHidden = false;
    std::vector<std::string> ports;
    int selected = -1;
    std::map<FormLabel, std::string> captions{{FormLabel::Label5, UnidentifiedFactoryNumber}};
    std::map<FormLabel, TextColour> colours;
    int timerInterval = 0;
    int broughtForward = 0;
    int hidden = 0;
    int closed = 0;
    std::deque<std::function<void()>> queue;

    // Runs what is posted until the loop is idle.
    void RunQueue()
    {
        while (!queue.empty()) {
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }

    std::string FolderText() const override { return folder; }
    void SetFolderText(const std::string& text) override { folder = text; }
    bool StartHiddenChecked() const override { return startHidden; }
    void SetStartHiddenChecked(bool checked) override { startHidden = checked; }
    void SetPortItems(const std::vector<std::string>& items) override
    {
        ports = items;
        selected = -1;
    }
    int PortItemCount() const override { return static_cast<int>(ports.size()); }
    void SelectPortItem(int index) override { selected = index; }
    int SelectedPortItem() const override { return selected; }
    std::string PortText() const override { return selected < 0 ? "" : ports[selected]; }
    std::string Caption(FormLabel label) const override
    {
        const auto found = captions.find(label);
        return found == captions.end() ? "" : found->second;
    }
    void SetCaption(FormLabel label, const std::string& caption) override { captions[label] = caption; }
    void SetCaptionColour(FormLabel label, TextColour colour) override { colours[label] = colour; }
    void BringForward() override { ++broughtForward; }
    void HideWindow() override { ++hidden; }
    void CloseWindow() override { ++closed; }
    void Post(std::function<void()> work) override { queue.push_back(std::move(work)); }
    void StartTimer(int milliseconds) override { timerInterval = milliseconds; }
};

class RecordingTray : public TrayIcon {
public:
    bool available = true;
    std::shared_ptr<std::vector<std::string>> shown = std::make_shared<std::vector<std::string>>(); // outlives it
    std::vector<Balloon> balloons; // seconds hold the milliseconds asked for
    bool Available() const override { return available; }
    void Show(const std::string& toolTip) override { shown->push_back(toolTip); }
    void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override
    {
        balloons.push_back({title, text, icon, milliseconds});
    }
};

class ScriptedChooser : public FolderChooser {
public:
    std::optional<std::string> answer;
    std::vector<std::pair<std::string, std::string>> asked;
    std::optional<std::string> Choose(const std::string& label, const std::string& startFolder) override
    {
        asked.emplace_back(label, startFolder);
        return answer;
    }
};

class RecordingBox : public ErrorBox {
public:
    std::vector<std::string> messages;
    void ShowErrorBox(const std::string& message) override { messages.push_back(message); }
};

class ListedPorts : public SerialPortSource {
public:
    std::vector<std::string> lines;
    std::vector<std::string> SystemPorts() override { return {"ttyS1", "ttyS0", "ttyUSB0"}; }
    std::vector<std::string> VirtualLines() override { return lines; }
};

// A port the rules hold but these tests never open.
class ClosedPort : public SerialPort {
public:
    void SetPort(const std::string& name) override { name_ = name; }
    std::string Port() const override { return name_; }
    bool Open() override { throw Error("Попытка открыть несуществующий COM-порт"); }
    bool Close() override { return true; }
    bool Connected() const override { return false; }
    int Read(std::string&, int) override { return 0; }

private:
    std::string name_;
};

class NoWait : public WaitServices {
public:
    void Sleep1ms() override {}
    void ProcessMessages() override {}
    std::uint32_t TickCount() override { return 0; }
};

class Form1RulesTest : public ::testing::Test {
protected:
#ifndef _WIN32
    // Nothing the rules write (the history, the batch journal) reaches the real profile. (Under Wine
    // the profile is the run's own fresh prefix.)
    Form1RulesTest() { testing::UseProfileIn(profile.Path()); }
    testing::TempFolder profile{"talven-form1-rules"};
#endif

    // Builds the rules as the program does; the start-up step runs inside.
    void Start()
    {
        TForm1Services services;
        services.settings = std::move(settingsOwned);
        services.tray = std::move(trayOwned);
        services.folderChooser = std::move(chooserOwned);
        services.portSource = std::move(portsOwned);
        services.collate = [](const std::string& a, const std::string& b) { return a < b; };
        services.drivers = std::move(driversOwned);
        services.wait = std::move(waitOwned);
        services.port = std::make_unique<ClosedPort>();
        services.regional = RegionalSettings::Russian();
        services.errorBox = &box;
        rules = std::make_unique<Form1Rules>(std::move(services), view);
        rules->OnClosed = [this] { ++programEnded; };
    }

    std::unique_ptr<MemoryMedium> settingsOwned = std::make_unique<MemoryMedium>();
    std::unique_ptr<RecordingTray> trayOwned = std::make_unique<RecordingTray>();
    std::unique_ptr<ScriptedChooser> chooserOwned = std::make_unique<ScriptedChooser>();
    std::unique_ptr<RecordingFactory> driversOwned = std::make_unique<RecordingFactory>();
    std::unique_ptr<ListedPorts> portsOwned = std::make_unique<ListedPorts>();
    std::unique_ptr<WaitServices> waitOwned = std::make_unique<NoWait>();
    ListedPorts& ports = *portsOwned;
    MemoryMedium& settings = *settingsOwned;
    RecordingTray& tray = *trayOwned;
    ScriptedChooser& chooser = *chooserOwned;
    RecordingFactory& drivers = *driversOwned;
    RecordingView view;
    RecordingBox box;
    std::unique_ptr<Form1Rules> rules;
    int programEnded = 0;
};

using Type = StoredValue::Type;

TEST_F(Form1RulesTest, StartUpTakesTheStoredChoicesStartsTheTimerAndShowsTheTray)
{
    settings.values = {{"StartHidden", {Type::Text, "1"}}, {"OpenFile0", {Type::Text, "/srv/exchange"}}};
    Start();
    EXPECT_EQ(view.timerInterval, 1000);
    EXPECT_EQ(view.folder, "/srv/exchange");
    EXPECT_TRUE(view.startHidden);
    EXPECT_FALSE(rules->ShowMainForm());
    EXPECT_EQ(*tray.shown, (std::vector<std::string>{"monitor"}));
    // Ticking the box at start-up stores the choice again, as its click does.
    EXPECT_EQ(settings.values["StartHidden"].data, "1");
}

TEST_F(Form1RulesTest, HiddenStartWithoutATrayStillShowsTheWindow)
{
    settings.values = {{"StartHidden", {Type::Text, "1"}}};
    tray.available = false;
    Start();
    EXPECT_TRUE(rules->ShowMainForm());
}

TEST_F(Form1RulesTest, UnreadableStartChoiceLeavesTheConstructorBeforeTheTrayShows)
{
    settings.values = {{"StartHidden", {Type::Other, std::string("\1\0\0\0", 4)}}};
    const auto shown = tray.shown;
    EXPECT_THROW(Start(), Error);
    EXPECT_TRUE(shown->empty());
}

struct PortCase {
    const char* name;
    std::optional<std::string> stored;
    int selected;
    std::vector<std::string> boxes;
};

class PortSelectionTest : public Form1RulesTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortSelectionTest, StoredPositionSelectsAnEntryAndErrorsGoToTheBox)
{
    if (GetParam().stored)
        settings.values["portNumber"] = {Type::Text, *GetParam().stored};
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    EXPECT_EQ(view.ports, (std::vector<std::string>{"ttyS0", "ttyS1", "ttyUSB0"}));
    EXPECT_EQ(view.selected, GetParam().selected);
    EXPECT_EQ(box.messages, GetParam().boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PortSelectionTest,
    ::testing::Values(PortCase{"absent", std::nullopt, 0, {}}, PortCase{"empty", "", 0, {}},
                      PortCase{"last", "2", 2, {}}, PortCase{"beyondTheList", "3", -1, {}},
                      PortCase{"none", "-1", -1, {}},
                      PortCase{"notANumber", "abc", -1, {"'abc' is not a valid integer value"}}),
    [](const auto& param) { return std::string(param.param.name); });

// The position is read before the list is filled: the window comes up with an empty list.
TEST_F(Form1RulesTest, PortPositionOfAnotherTypeLeavesTheListEmpty)
{
    Start();
    settings.values["portNumber"] = {Type::Other, std::string("\1\0\0\0", 4)};
    rules->Handle(&Form1Rules::FormCreate);
    EXPECT_EQ(box.messages, (std::vector<std::string>{"Invalid data type for 'portNumber'"}));
    EXPECT_TRUE(view.ports.empty());
    EXPECT_EQ(view.selected, -1);
}

TEST_F(Form1RulesTest, PortsShowTheirShortNamesAndTheProbeGetsTheFullOne)
{
    ports.lines = {"/data/talven/ports/vline0"};
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    EXPECT_EQ(view.ports, (std::vector<std::string>{"vline0", "ttyS0", "ttyS1", "ttyUSB0"}));
    view.selected = 0;
    EXPECT_EQ(rules->PortName(), "/data/talven/ports/vline0");
    view.selected = 1;
    EXPECT_EQ(rules->PortName(), "ttyS0");
}

TEST_F(Form1RulesTest, CloseRunsItsStepsOnceFromTheLoopAndEndsTheProgram)
{
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    view.selected = 1;
    EXPECT_FALSE(rules->CloseQuery());
    EXPECT_FALSE(rules->CloseQuery()); // a second request while the first is queued adds nothing
    EXPECT_EQ(view.queue.size(), 1u);
    view.RunQueue();
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(programEnded, 1);
    EXPECT_EQ(settings.values["portNumber"].data, "1");
    // The printer was never identified: it is not closed.
    EXPECT_TRUE(drivers.script->Names().empty());
    EXPECT_TRUE(rules->CloseQuery());
}

TEST_F(Form1RulesTest, FailingCloseGoesToTheBoxAndTheNextRequestStartsAgain)
{
    Start();
    rules->State().PrinterDriver = AutomationObject(drivers.Create(DriverProgId));
    rules->ShowIdentity(IdentityLabel::FactoryNumber, "0412345");
    drivers.script->failures["CloseFP"] = "Нет связи с принтером";
    rules->Handle(&Form1Rules::Button1Click);
    view.RunQueue();
    EXPECT_EQ(box.messages, (std::vector<std::string>{"Нет связи с принтером"}));
    EXPECT_EQ(view.closed, 0);
    EXPECT_EQ(programEnded, 0);

    drivers.script->failures.clear();
    rules->Handle(&Form1Rules::Button1Click);
    view.RunQueue();
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(programEnded, 1);
    EXPECT_EQ(drivers.script->Names(), (std::vector<std::string>{"CloseFP", "CloseFP"}));
}

TEST_F(Form1RulesTest, IdentityTakesTheWindowTextColour)
{
    Start();
    rules->ShowIdentity(IdentityLabel::Model, "ВЕЛДРИКС-01Ф");
    EXPECT_EQ(view.captions[FormLabel::Label6], "ВЕЛДРИКС-01Ф");
    EXPECT_EQ(view.colours[FormLabel::Label6], TextColour::WindowText);
}

TEST_F(Form1RulesTest, MinimisedWindowHidesIntoTheTrayOnlyWhereThereIsOne)
{
    Start();
    rules->Handle(&Form1Rules::FormMinimized);
    view.RunQueue();
    EXPECT_EQ(view.hidden, 1);
    tray.available = false;
    rules->Handle(&Form1Rules::FormMinimized);
    view.RunQueue();
    EXPECT_EQ(view.hidden, 1);
    tray.OnClick();
    view.RunQueue();
    EXPECT_EQ(view.broughtForward, 1);
}

TEST_F(Form1RulesTest, BalloonsAreCutToCharactersNotBytes)
{
    Start();
    std::string title;
    for (int i = 0; i < 70; ++i)
        title += "ж";
    rules->ShowBalloon({title, std::string(300, 'p'), BalloonIcon::Error, 10});
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title.size(), 63u * 2);
    EXPECT_EQ(tray.balloons[0].text.size(), 255u);
    EXPECT_EQ(tray.balloons[0].icon, BalloonIcon::Error);
    EXPECT_EQ(tray.balloons[0].seconds, 10000);
}

TEST_F(Form1RulesTest, ChosenFolderIsShownAndStoredCancelledChangesNothing)
{
    settings.values = {{"OpenFile0", {Type::Text, "/srv/old"}}};
    Start();
    chooser.answer = "/srv/Обмен";
    rules->Handle(&Form1Rules::Button2Click);
    EXPECT_EQ(view.folder, "/srv/Обмен");
    EXPECT_EQ(settings.values["OpenFile0"].data, "/srv/Обмен");
    chooser.answer.reset();
    rules->Handle(&Form1Rules::Button2Click);
    EXPECT_EQ(view.folder, "/srv/Обмен");
    EXPECT_EQ(chooser.asked, (std::vector<std::pair<std::string, std::string>>{{"Выбор каталога", "/srv/old"},
                                                                                {"Выбор каталога", "/srv/Обмен"}}));
}

// The session ends (log-off, shut-down): the closing steps run at once, without the loop or a question,
// and a running batch stops at its next line's end.
TEST_F(Form1RulesTest, SessionEndingStopsTheBatchAndClosesWithoutAsking)
{
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    rules->State().PrinterDriver = AutomationObject(drivers.Create(DriverProgId));
    rules->ShowIdentity(IdentityLabel::FactoryNumber, "0412345");
    view.selected = 2;
    rules->SessionEnding();
    EXPECT_TRUE(rules->State().EndRequested);
    EXPECT_EQ(settings.values["portNumber"].data, "2");
    EXPECT_EQ(drivers.script->Names(), (std::vector<std::string>{"CloseFP"}));
    EXPECT_TRUE(view.queue.empty());
    EXPECT_TRUE(box.messages.empty());
}

// Counts the message passes between a batch's lines, and runs what a pass delivers.
class PumpedMessages : public NoWait {
public:
    void ProcessMessagesBetweenLines() override
    {
        ++passes;
        if (onPass)
            onPass(passes);
    }
    int passes = 0;
    std::function<void(int)> onPass;
};

// Between the lines of a batch the window's messages get through: a log-off that arrives after the
// first line is answered there and stops the batch at that line's end, its session closed by the
// batch alone.
TEST_F(Form1RulesTest, MessagesGetThroughBetweenTheLinesAndALogOffStopsTheBatchAtTheLinesEnd)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talven-pumped";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const struct Removed {
        std::filesystem::path path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    const std::string exchange = folder.generic_string();
    std::ofstream(exchange + "/Check.inp", std::ios::binary) << "X;1\r\nX;1\r\nX;1\r\n";
    std::ofstream(exchange + "/beg-prn.fl", std::ios::binary) << "";
    settings.values = {{"OpenFile0", {Type::Text, exchange}}, {"ProbePort", {Type::Text, "0"}}};
    auto pump = std::make_unique<PumpedMessages>();
    PumpedMessages& messages = *pump;
    waitOwned = std::move(pump);
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    messages.onPass = [&](int pass) {
        if (pass == 1) {
            rules->Handle(&Form1Rules::Timer1Timer); // a tick under the batch runs no second one
            rules->SessionEnding();
        }
    };
    rules->Handle(&Form1Rules::Timer1Timer);
    EXPECT_EQ(messages.passes, 1);
    const std::vector<std::string> names = drivers.script->Names();
    std::string calls;
    for (const std::string& name : names)
        calls += name + ' ';
    EXPECT_EQ(std::count(names.begin(), names.end(), "ExecProcFP"), 1) << calls;
    EXPECT_EQ(std::count(names.begin(), names.end(), "CloseFP"), 2) << calls;
    EXPECT_EQ(box.messages, std::vector<std::string>{});
}

#ifndef _WIN32
// A batch that a kill cut short is answered at the next start, and its user told once.
TEST_F(Form1RulesTest, AnInterruptedBatchIsToldOnceAtStart)
{
    const std::string exchange = profile.Path() + "/exchange";
    std::filesystem::create_directories(exchange);
    // The batch's CommandFile is still there: the writer waits for its answer.
    std::ofstream(exchange + "/Check.inp", std::ios::binary) << "X;1\r\n";
    BatchRecord record;
    record.line = 1;
    record.commandFileHash = Sha256Hex("X;1\r\n");
    BatchJournal(UserJournalPath()).Claiming(record, exchange, std::nullopt);
    settings.values = {{"OpenFile0", {Type::Text, exchange}}, {"ResultFile", {Type::Text, "1"}}};

    Start();
    rules->Handle(&Form1Rules::FormCreate);
    view.RunQueue();
    ASSERT_EQ(box.messages.size(), 1u);
    EXPECT_NE(box.messages[0].find("Пакет прерван"), std::string::npos) << box.messages[0];
    std::ifstream result(exchange + "/Check.out", std::ios::binary);
    std::string first;
    std::getline(result, first);
    std::getline(result, first);
    EXPECT_EQ(first, "Status=interrupted\r");

    rules->Handle(&Form1Rules::FormCreate);
    view.RunQueue();
    EXPECT_EQ(box.messages.size(), 1u);
}
#endif

TEST_F(Form1RulesTest, AnEmptyCommandFileEncodingIsTheDefault)
{
    settings.values = {{"CommandFileEncoding", {Type::Text, ""}}};
    EXPECT_NO_THROW(Start());
}

TEST_F(Form1RulesTest, TheClockShowsTheTimeFromTheStartNeverItsDesignName)
{
    Start();
    rules->Handle(&Form1Rules::FormCreate);
    const std::string clock = view.captions[FormLabel::Label1];
    ASSERT_EQ(clock.size(), 8u) << clock;
    EXPECT_EQ(clock[2], ':');
}

TEST_F(Form1RulesTest, TickShowsTheClockInTheLongTimeForm)
{
    Start();
    view.captions.erase(FormLabel::Label1);
    rules->Handle(&Form1Rules::Timer1Timer);
    EXPECT_TRUE(box.messages.empty());
    const std::string clock = view.captions[FormLabel::Label1];
    ASSERT_EQ(clock.size(), 8u) << clock;
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
}

struct ProbeSettingCase {
    const char* name;
    std::optional<std::string> stored; // "ProbePort" as stored; none when never written
    bool portOpened;
};

void PrintTo(const ProbeSettingCase& test, std::ostream* out) { *out << test.name; }

class ProbeSettingTest : public Form1RulesTest, public ::testing::WithParamInterface<ProbeSettingCase> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("talven-probe-setting-" + std::string(GetParam().name));
};

// A batch on a port that cannot be opened: the probe meets the port's error, a batch without the probe
// goes straight to the driver with no balloon.
TEST_P(ProbeSettingTest, DecidesWhetherTheBatchListensOnThePortFirst)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Check.inp", std::ios::binary) << "I;1;2,5\r\n";
    std::ofstream(folder / "beg-prn.fl", std::ios::binary) << "";
    if (GetParam().stored)
        settings.values["ProbePort"] = {Type::Text, *GetParam().stored};
    settings.values["OpenFile0"] = {Type::Text, folder.generic_string()};
    Start();
    rules->Handle(&Form1Rules::FormCreate); // the list's first port chosen
    rules->Handle(&Form1Rules::Timer1Timer);

    if (GetParam().portOpened) {
        EXPECT_EQ(box.messages, (std::vector<std::string>{"Попытка открыть несуществующий COM-порт"}));
        EXPECT_TRUE(drivers.progIds.empty());
    } else {
        EXPECT_EQ(drivers.progIds, (std::vector<std::string>{"VELDRIX.TALVEN"}));
        EXPECT_TRUE(tray.balloons.empty());
        EXPECT_EQ(drivers.script->Names().front(), "ShowErr");
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ProbeSettingTest,
                         ::testing::Values(ProbeSettingCase{"Unset", std::nullopt, true},
                                           ProbeSettingCase{"Yes", "1", true},
                                           ProbeSettingCase{"No", "0", false}),
                         [](const ::testing::TestParamInfo<ProbeSettingCase>& test) { return std::string(test.param.name); });

} // namespace
} // namespace talven
