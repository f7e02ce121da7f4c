#include "printer/driver_printer_session.h"
#include "shell/program_start.h"
#include "shell/talven_application.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/hooked_wait_qt.h"
#include "tests/support/pty_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace talven {
namespace {

using testing::App;
using testing::BoxWatcher;
using testing::DismissingWatcher;
using testing::TempProfile;
using testing::TestServices;
using testing::WaitUntil;
using testing::WindowParts;

// Closes the window as the user does and waits until the closing steps have run (or failed).
bool CloseAndWait(TForm1& form, bool& closed)
{
    QObject::connect(&form, &TForm1::Closed, &form, [&closed] { closed = true; });
    form.Button1->click();
    bool settled = false;
    // The closing steps run as queued calls: once a marker posted behind them has arrived, they are done.
    QMetaObject::invokeMethod(&form, [&] { QMetaObject::invokeMethod(&form, [&] { settled = true; }, Qt::QueuedConnection); },
                              Qt::QueuedConnection);
    return WaitUntil([&] { return settled && !App().ErrorBoxOpen(); });
}

TEST(Form1Test, ControlsStandAtTheirDesignedPlaces)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    form.show();
    EXPECT_EQ(form.windowTitle(), "TALVEN");
    EXPECT_EQ(form.pos(), QPoint(256, 422));
    EXPECT_EQ(form.size(), QSize(341, 132));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);

    struct Control {
        const char* name;
        QRect place;
        QString text;
    };
    const Control controls[] = {
        {"Edit1", {163, 34, 121, 21}, ""},     {"Button2", {290, 34, 17, 21}, "..."},
        {"cbPort", {163, 61, 144, 21}, ""},    {"CheckBox1", {8, 102, 175, 17}, "стартовать в скрытом режиме"},
        {"Button1", {256, 96, 75, 25}, "Exit"}};
    for (const Control& control : controls) {
        auto* widget = form.findChild<QWidget*>(control.name);
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->geometry(), control.place) << control.name;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), control.text) << control.name;
        }
    }
    // Labels size themselves to their texts, which fit the widths they were designed for.
    const Control labels[] = {{"Label1", {8, 8, 53, 13}, "time_string"},
                              {"Label3", {67, 8, 38, 13}, "Зав №:"},
                              {"Label5", {111, 8, 71, 13}, "Не определен"},
                              {"Label4", {197, 8, 43, 13}, "Модель:"},
                              {"Label6", {246, 8, 77, 13}, "Не определена"},
                              {"Label2", {28, 37, 133, 13}, "Мониторить директорию:"},
                              {"Label7", {68, 64, 93, 13}, "Мониторить порт:"}};
    for (const Control& label : labels) {
        auto* widget = form.findChild<QLabel*>(label.name);
        ASSERT_NE(widget, nullptr) << label.name;
        EXPECT_EQ(widget->pos(), label.place.topLeft()) << label.name;
        EXPECT_LE(widget->width(), label.place.width() + 1) << label.name;
        EXPECT_EQ(widget->text(), label.text) << label.name;
        const bool red = label.text.startsWith("Не определен");
        EXPECT_EQ(widget->palette().color(QPalette::WindowText),
                  red ? QColor(255, 0, 0) : form.palette().color(QPalette::WindowText))
            << label.name;
    }

    QStringList tabOrder;
    for (QWidget* widget = form.Edit1; tabOrder.size() < 6; widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty())
            tabOrder << widget->objectName();
    }
    EXPECT_EQ(tabOrder, (QStringList{"Edit1", "CheckBox1", "Button1", "Button2", "cbPort", "Edit1"}));
}

struct ClockFormat {
    const char* name;
    RegionalSettings regional;
};

void PrintTo(const ClockFormat& c, std::ostream* os) { *os << c.name; }

RegionalSettings TwelveHours(const char* am, const char* pm)
{
    RegionalSettings regional = RegionalSettings::UnitedStates();
    regional.amDesignator = am;
    regional.pmDesignator = pm;
    return regional;
}

// How far a text's ink reaches in a label's font: its advance, or its last glyph past it.
int InkWidth(const QLabel& label, const QString& text)
{
    const QFontMetrics metrics(label.font());
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

class ClockRowTest : public ::testing::TestWithParam<ClockFormat> {};

// The clock holds the widest time of the format: each digit pair the widest, each designator; the
// labels beside it make room for it in their order with their designed gaps, and the window for them.
TEST_P(ClockRowTest, LabelsBesideTheClockMakeRoomForItsWidestTime)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1Services services = TestServices(profile, parts);
    services.regional = GetParam().regional;
    TForm1 form(std::move(services));
    form.Rules().Handle(&Form1Rules::FormCreate);
    form.show();

    QString widestPair;
    for (int pair = 0; pair < 100; ++pair) {
        const QString digits = QString::number(pair).rightJustified(2, '0');
        if (widestPair.isEmpty() || InkWidth(*form.Label1, digits) > InkWidth(*form.Label1, widestPair))
            widestPair = digits;
    }
    const QString time = widestPair + ':' + widestPair + ':' + widestPair;
    const RegionalSettings& regional = GetParam().regional;
    for (const std::string& designator : {regional.amDesignator, regional.pmDesignator}) {
        const QString widest = regional.twentyFourHour ? time : time + ' ' + QString::fromStdString(designator);
        EXPECT_GE(form.Label1->width(), InkWidth(*form.Label1, widest)) << widest.toStdString();
    }

    QLabel* const row[] = {form.Label1, form.Label3, form.Label5, form.Label4, form.Label6};
    const int designedLefts[] = {8, 67, 111, 197, 246};
    const int shift = form.Label3->x() - designedLefts[1];
    EXPECT_GE(shift, 0);
    for (std::size_t i = 0; i < std::size(row); ++i) {
        EXPECT_EQ(row[i]->pos(), QPoint(designedLefts[i] + (i > 0 ? shift : 0), 8)) << row[i]->objectName().toStdString();
        EXPECT_GE(row[i]->width(), InkWidth(*row[i], row[i]->text())) << row[i]->objectName().toStdString();
        if (i + 1 < std::size(row)) {
            EXPECT_LE(row[i]->x() + row[i]->width(), row[i + 1]->x()) << row[i]->objectName().toStdString();
        }
    }
    const int rowEnd = form.Label6->x() + form.Label6->width();
    EXPECT_EQ(form.width(), std::max(341, rowEnd));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

// The user changes the time format while TALVEN runs: at the next tick the row makes room for the new
// clock, and goes back to its designed places for a narrower one.
TEST(Form1Test, ClockRowFollowsAChangedTimeFormat)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    form.Rules().Handle(&Form1Rules::FormCreate);
    EXPECT_EQ(form.Label3->pos(), QPoint(67, 8));
    form.Rules().RegionalSettingsChanged(TwelveHours("AM", "после полудня"));
    form.Rules().Handle(&Form1Rules::Timer1Timer);
    EXPECT_GE(form.Label3->x(), form.Label1->x() + form.Label1->width() + 6);
    EXPECT_GT(form.width(), 341);
    form.Rules().RegionalSettingsChanged(RegionalSettings::Russian());
    form.Rules().Handle(&Form1Rules::Timer1Timer);
    EXPECT_EQ(form.Label3->pos(), QPoint(67, 8));
    EXPECT_EQ(form.size(), QSize(341, 132));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClockRowTest,
    ::testing::Values(ClockFormat{"TwentyFourHours", RegionalSettings::Russian()},
                      ClockFormat{"TwelveHours", TwelveHours("AM", "PM")},
                      ClockFormat{"LongMorning", TwelveHours("до полудня", "PM")},
                      ClockFormat{"LongAfternoon", TwelveHours("AM", "после полудня")}),
    [](const ::testing::TestParamInfo<ClockFormat>& format) { return std::string(format.param.name); });

struct StartCase {
    const char* name;
    QByteArray settings;
    bool trayAvailable;
    bool shown;
    bool ticked;
    std::optional<QString> storedAfter;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUpTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUpTest, StoredChoiceDecidesWhetherTheWindowShows)
{
    const StartCase& c = GetParam();
    const TempProfile profile;
    profile.WriteSettingsText("OpenFile0=/srv/exchange\n" + c.settings);
    WindowParts parts;
    TForm1Services services = TestServices(profile, parts);
    parts.tray->available = c.trayAvailable;
    const auto watcher = DismissingWatcher();
    const std::unique_ptr<TForm1> form = StartProgram(App(), std::move(services));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->isVisible(), c.shown);
    EXPECT_EQ(form->CheckBox1->isChecked(), c.ticked);
    EXPECT_EQ(form->Edit1->text(), "/srv/exchange");
    // The clock shows the time from the start, never its design name.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(form->Label1->text()).hasMatch())
        << form->Label1->text().toStdString();
    EXPECT_EQ(*parts.tray->shown, 1);
    EXPECT_EQ(parts.tray->toolTip, "monitor");
    EXPECT_EQ(profile.Stored("StartHidden"), c.storedAfter);
    EXPECT_TRUE(watcher->texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, StartUpTest,
    ::testing::Values(StartCase{"hidden", "StartHidden=1\n", true, false, true, "1"},
                      StartCase{"shown", "StartHidden=0\n", true, true, false, "0"},
                      StartCase{"absent", "", true, true, false, std::nullopt},
                      // Without a notification area nothing could bring a hidden window back.
                      StartCase{"hiddenWithoutTray", "StartHidden=1\n", false, true, true, "1"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Form1Test, UnreadableStartChoiceEndsTheStart)
{
    const TempProfile profile;
    profile.WriteSettingsText("StartHidden=@ByteArray(1)\n");
    WindowParts parts;
    TForm1Services services = TestServices(profile, parts);
    const std::shared_ptr<int> trayShown = parts.tray->shown;
    const auto watcher = DismissingWatcher();
    EXPECT_EQ(StartProgram(App(), std::move(services)), nullptr);
    EXPECT_EQ(watcher->titles, (std::vector<QString>{"Application Error"}));
    // Nothing is added after the closing quote.
    EXPECT_EQ(watcher->texts, (std::vector<QString>{"Invalid data type for 'StartHidden'"}));
    EXPECT_EQ(*trayShown, 0);
}

struct PortCase {
    const char* name;
    QByteArray settings;
    int selected;
    std::vector<QString> boxes;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortChoiceTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortChoiceTest, StoredPositionSelectsAnEntryAndIsStoredAgainAtClose)
{
    const PortCase& c = GetParam();
    const TempProfile profile;
    profile.WriteSettingsText(c.settings);
    WindowParts parts;
    const auto watcher = DismissingWatcher();
    const std::unique_ptr<TForm1> form = StartProgram(App(), TestServices(profile, parts));
    ASSERT_NE(form, nullptr);
    std::vector<QString> boxes = c.boxes; // %1: the settings file
    for (QString& box : boxes)
        box.replace("%1", profile.SettingsFile());
    EXPECT_EQ(watcher->texts, boxes);
    ASSERT_EQ(form->cbPort->count(), 3);
    EXPECT_EQ(form->cbPort->itemText(0), "ttyS0");
    EXPECT_EQ(form->cbPort->itemText(2), "ttyUSB0");
    EXPECT_EQ(form->cbPort->currentIndex(), c.selected);
    if (c.selected < 0) {
        EXPECT_EQ(form->cbPort->currentText(), "");
    }

    bool closed = false;
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_TRUE(closed);
    EXPECT_EQ(profile.Stored("portNumber"), QString::number(c.selected));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PortChoiceTest,
    ::testing::Values(PortCase{"absent", "", 0, {}}, PortCase{"empty", "portNumber=\n", 0, {}},
                      PortCase{"second", "portNumber=1\n", 1, {}}, PortCase{"beyondTheList", "portNumber=7\n", -1, {}},
                      PortCase{"none", "portNumber=-1\n", -1, {}},
                      PortCase{"notANumber", "portNumber=abc\n", -1,
                               {"Неверное значение настройки portNumber в %1: «abc» ('abc' is not a valid integer "
                                "value)"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Form1Test, NoSerialPortAtAll)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1Services services = TestServices(profile, parts);
    parts.ports->system.clear();
    const auto watcher = DismissingWatcher();
    const std::unique_ptr<TForm1> form = StartProgram(App(), std::move(services));
    EXPECT_TRUE(watcher->texts.empty());
    EXPECT_EQ(form->cbPort->count(), 0);
    bool closed = false;
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_EQ(profile.Stored("portNumber"), "-1");
}

class ClosingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = StartProgram(App(), TestServices(profile, parts));
        ASSERT_NE(form, nullptr);
        form->State().PrinterDriver = AutomationObject(parts.drivers->Create(DriverProgId));
    }
    std::vector<std::string> Calls() const { return parts.drivers->script->Names(); }

    TempProfile profile;
    WindowParts parts;
    std::unique_ptr<BoxWatcher> watcher = DismissingWatcher();
    std::unique_ptr<TForm1> form;
    bool closed = false;
};

TEST_F(ClosingTest, PrinterNeverIdentifiedIsNotClosed)
{
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(profile.Stored("portNumber"), "0");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ClosingTest, IdentifiedPrinterIsClosedOnce)
{
    form->Rules().ShowIdentity(IdentityLabel::FactoryNumber, "0412345");
    form->Rules().ShowIdentity(IdentityLabel::Model, "ВЕЛДРИКС-01Ф");
    EXPECT_EQ(form->Label5->text(), "0412345");
    EXPECT_EQ(form->Label6->palette().color(QPalette::WindowText), form->palette().color(QPalette::WindowText));
    form->close();
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_TRUE(closed);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CloseFP"}));
}

TEST_F(ClosingTest, FailingCloseLeavesTheWindowOpenAndIsRepeatedLater)
{
    form->Rules().ShowIdentity(IdentityLabel::FactoryNumber, "0412345");
    parts.drivers->script->failures["CloseFP"] = "Нет связи с принтером";
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(watcher->texts, (std::vector<QString>{"Нет связи с принтером."}));

    parts.drivers->script->failures.clear();
    form->cbPort->setCurrentIndex(2);
    ASSERT_TRUE(CloseAndWait(*form, closed));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(profile.Stored("portNumber"), "2");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CloseFP", "CloseFP"}));
}

TEST_F(ClosingTest, ClosedWindowEndsTheProgramWithStatusZero)
{
    QTimer::singleShot(0, form->Button1, &QPushButton::click);
    QTimer stuck;
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    stuck.start(10000);
    EXPECT_EQ(App().exec(), 0);
}

TEST(Form1Test, StartHiddenChoiceIsStoredAtOnce)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    form.show();
    form.CheckBox1->click();
    EXPECT_TRUE(WaitUntil([&] { return profile.Stored("StartHidden") == "1"; }));
    form.CheckBox1->click();
    EXPECT_TRUE(WaitUntil([&] { return profile.Stored("StartHidden") == "0"; }));
    EXPECT_TRUE(form.isVisible());
}

TEST(Form1Test, ConfirmedFolderIsShownAndStoredCancelledChangesNothing)
{
    const TempProfile profile;
    profile.WriteSettingsText("OpenFile0=/srv/old\n");
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    parts.chooser->answer = "/srv/Обмен";
    form.Button2->click();
    ASSERT_TRUE(WaitUntil([&] { return form.Edit1->text() == "/srv/Обмен"; }));
    EXPECT_EQ(profile.Stored("OpenFile0"), "/srv/Обмен");
    ASSERT_EQ(parts.chooser->asked.size(), 1u);
    EXPECT_EQ(parts.chooser->asked[0], std::make_pair(QString("Выбор каталога"), QString("/srv/old")));

    parts.chooser->answer.reset();
    form.Button2->click();
    ASSERT_TRUE(WaitUntil([&] { return parts.chooser->asked.size() == 2; }));
    EXPECT_EQ(parts.chooser->asked[1].second, "/srv/Обмен");
    EXPECT_EQ(form.Edit1->text(), "/srv/Обмен");
    EXPECT_EQ(profile.Stored("OpenFile0"), "/srv/Обмен");
}

TEST(Form1Test, MinimisedWindowHidesIntoTheTrayAndComesBackOnAClick)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    form.show();
    form.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
    parts.tray->OnClick();
    ASSERT_TRUE(WaitUntil([&] { return form.isVisible(); }));
    EXPECT_FALSE(form.isMinimized());
    EXPECT_EQ(form.pos(), QPoint(256, 422));
}

TEST(Form1Test, WithoutATrayTheWindowMinimisesNormally)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1Services services = TestServices(profile, parts);
    parts.tray->available = false;
    TForm1 form(std::move(services));
    form.show();
    form.showMinimized();
    bool settled = false;
    QMetaObject::invokeMethod(&form, [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return settled; }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
}

TEST(Form1Test, BalloonsAreCutToWhatTheTrayShows)
{
    const TempProfile profile;
    WindowParts parts;
    TForm1 form(TestServices(profile, parts));
    form.Rules().ShowBalloon({std::string(70, 'm'), "Касса не найдена на " + std::string(300, 'p'), BalloonIcon::Error, 10});
    ASSERT_EQ(parts.tray->messages.size(), 1u);
    EXPECT_EQ(parts.tray->messages[0].title.size(), 63);
    EXPECT_EQ(parts.tray->messages[0].text.size(), 255);
    EXPECT_TRUE(parts.tray->messages[0].text.startsWith("Касса не найдена на p"));
    EXPECT_EQ(parts.tray->messages[0].icon, BalloonIcon::Error);
    EXPECT_EQ(parts.tray->messages[0].milliseconds, 10000);
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

TEST(Form1Test, ClockAndPollsGoOnDuringAProbesWait)
{
    const TempProfile profile;
    const testing::PtyLine line;
    const QString lineName = QString::fromStdString(line.Path());
    const QTemporaryDir exchange;
    const QString flag = exchange.path() + "/beg-prn.fl";
    WriteFile(exchange.path() + "/Check.inp", "N;1\r\n");
    WriteFile(flag, "");

    WindowParts parts;
    auto wait = std::make_unique<testing::HookedWait>();
    testing::HookedWait* observed = wait.get();
    TForm1 form(TestServices(profile, parts, std::move(wait)));
    const auto watcher = DismissingWatcher();
    form.Edit1->setText(exchange.path());
    form.cbPort->setEditText(lineName);
    // While the probe waits, the writer announces a new batch: the nested polls must leave it alone.
    observed->onCycle = [&](int cycle) {
        if (observed->waits != 1 || cycle != 0)
            return; // only as the first wait starts
        form.Label1->setText("waiting");
        WriteFile(flag, "");
    };
    bool clockMoved = false;
    bool flagLeft = false;
    parts.tray->onMessage = [&] {
        clockMoved = form.Label1->text() != "waiting";
        flagLeft = QFileInfo::exists(flag);
        form.Timer1->stop();
    };
    form.Timer1->setInterval(20);
    ASSERT_TRUE(WaitUntil([&] { return !parts.tray->messages.empty(); }));
    EXPECT_TRUE(clockMoved);
    EXPECT_TRUE(flagLeft);
    EXPECT_EQ(parts.tray->messages[0].text, "Касса не найдена на " + lineName);
    EXPECT_TRUE(watcher->texts.empty());
}

// The window's ticks, counted: a batch that runs with none of them was started by the folder's watch.
struct TickCount {
    explicit TickCount(TForm1& form) { QObject::connect(form.Timer1, &QTimer::timeout, [this] { ++ticks; }); }
    int ticks = 0;
};

class FlagFileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile.WriteSettingsText("ProbePort=0\n");
        form = std::make_unique<TForm1>(TestServices(profile, parts));
        ticks = std::make_unique<TickCount>(*form);
    }
    // The writer's side of a batch: the CommandFile, then the FlagFile that announces it.
    void Announce(const QString& folder)
    {
        WriteFile(folder + "/Check.inp", "N;1\r\n");
        WriteFile(folder + "/beg-prn.fl", "");
    }
    bool BatchRan(std::size_t batches = 1)
    {
        return WaitUntil([&] { return parts.drivers->progIds.size() >= batches && !App().ErrorBoxOpen(); });
    }

    TempProfile profile;
    WindowParts parts;
    const QTemporaryDir exchange;
    std::unique_ptr<BoxWatcher> watcher = DismissingWatcher();
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TickCount> ticks;
};

TEST_F(FlagFileWatchTest, FlagFileRunsTheBatchWithoutWaitingForATick)
{
    form->Edit1->setText(exchange.path());
    form->Timer1->stop(); // no tick will come
    Announce(exchange.path());
    ASSERT_TRUE(BatchRan());
    EXPECT_FALSE(QFileInfo::exists(exchange.path() + "/beg-prn.fl"));
    EXPECT_EQ(ticks->ticks, 0);
}

// A folder that does not exist yet cannot be watched: the tick polls it, without a word, and once
// it exists the watch takes over.
TEST_F(FlagFileWatchTest, FolderTheWatchCannotCoverIsLeftToTheTick)
{
    const QString later = exchange.path() + "/later";
    form->Edit1->setText(later);
    form->Timer1->stop();
    QDir().mkpath(later);
    Announce(later);
    form->Timer1->start(20);
    ASSERT_TRUE(BatchRan());
    EXPECT_GE(ticks->ticks, 1);

    form->Timer1->stop();
    const int ticksBefore = ticks->ticks;
    Announce(later);
    ASSERT_TRUE(BatchRan(2));
    EXPECT_EQ(ticks->ticks, ticksBefore);
}

} // namespace
} // namespace talven
