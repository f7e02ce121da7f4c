// Events that arrive in the middle of a batch, handled by the real window while the probe waits: a
// click on Exit, the writer's next announcement, timer ticks, a line that hangs up.
#include "exchange/poller.h"
#include "shell/program_start.h"
#include "tests/reliability/window_support.h"
#include "tests/support/pty_line.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace talven::testing {
namespace {

const QByteArray Receipt = "S;1;Bread;1;1.00;pc;1;1;4601234567890\r\n"
                           "S;1;Milk;1;2.00;pc;1;1;4607012345678\r\n"
                           "T;1;0;3\r\n";

class BatchUnderEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.isValid());
        auto watched = std::make_unique<HookedWait>();
        wait = watched.get();
        form = StartProgram(App(), TestServices(profile, parts, std::move(watched)));
        ASSERT_NE(form, nullptr);
        form->Edit1->setText(exchange.path());
        UseLine();
        // Many ticks fall into each probe's wait.
        form->Timer1->setInterval(20);
    }

    void UseLine()
    {
        line = std::make_unique<PtyLine>();
        form->cbPort->setEditText(LinePath());
    }

    // The device's idle answer on the line of the test's own.
    void Answer() const { EXPECT_TRUE(line->Send("\x05")) << "the line took no byte"; }
    QString LinePath() const { return QString::fromStdString(line->Path()); }

    std::vector<std::string> Calls() const { return CallNames(*parts.drivers->script); }
    QString Flag() const { return exchange.path() + "/" + FlagFileName; }
    bool Idle() const { return !QFileInfo::exists(Flag()) && !form->State().BatchRunning; }

    TempProfile profile;
    QTemporaryDir exchange;
    WindowParts parts;
    HookedWait* wait = nullptr;
    std::unique_ptr<PtyLine> line;
    std::unique_ptr<BoxWatcher> boxes = DismissingWatcher();
    std::unique_ptr<TForm1> form;
};

// The close runs in the middle of the batch: its steps leave the driver to the running batch (a
// CloseFP there would cut a receipt begun between its lines short), the receipt runs to its end and
// closes its session, and the program ends only after it.
TEST_F(BatchUnderEventsTest, ExitClickedDuringTheProbesWaitEndsTheProgramAfterTheBatch)
{
    wait->onCycle = [&](int cycle) {
        if (cycle == 0)
            Answer();
    };
    Announce(exchange.path(), "N;1\r\n"); // identifies the printer
    ASSERT_TRUE(WaitUntil([&] { return Idle() && Count(Calls(), "CloseFP") == 1; }));
    const std::size_t before = Calls().size();

    wait->onCycle = [&](int cycle) {
        if (cycle == 0) {
            Answer();
            form->Button1->click();
        }
    };
    Announce(exchange.path(), Receipt);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(App().exec(), 0);

    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              (std::vector<std::string>{"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP",
                                        "ExecProcFP SmenBegin", "IdLastErr", "ExecProcFP BegChk", "FullProd",
                                        "FullProd", "Oplata", "ExecProcFP EndChk", "IdLastErr", "CloseFP",
                                        "CloseFP"}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(profile.Stored("portNumber").has_value());
    EXPECT_TRUE(boxes->texts.empty());
}

// The writer announces its next CommandFile while the receipt waits for the printer; ticks keep
// coming. The receipt runs once, the next file once after it, each with its own receipt.
TEST_F(BatchUnderEventsTest, AnnouncementAndTicksDuringTheProbesWaitRunEachBatchOnce)
{
    int ticksInBatch = 0;
    QObject::connect(form->Timer1, &QTimer::timeout, [&] { ticksInBatch += form->State().BatchRunning ? 1 : 0; });
    wait->onCycle = [&](int cycle) {
        if (cycle != 150) // late in the wait, which ends soon after the answer: many ticks fall before it
            return;
        Answer();
        if (wait->waits == 1)
            Announce(exchange.path(), "N;1\r\n");
    };
    Announce(exchange.path(), Receipt);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && Count(Calls(), "ExecProcFP PrintComment") == 1; }));
    EXPECT_GE(ticksInBatch, 5);

    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(wait->waits, 2);
    EXPECT_EQ(Count(calls, "FullProd"), 2);
    EXPECT_EQ(Count(calls, "Oplata"), 1);
    EXPECT_EQ(Count(calls, "ExecProcFP BegChk"), 2);
    EXPECT_EQ(Count(calls, "ExecProcFP PrintComment"), 1);
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front().toStdString();
}

struct HangUpCase {
    const char* name;
    bool answeredFirst; // a byte came before the line went
    const char* balloon;
    BalloonIcon icon;
    long sales;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class LineHangsUpTest : public BatchUnderEventsTest, public ::testing::WithParamInterface<HangUpCase> {};

// The far end goes away halfway through the wait: the probe judges what came before, the port is
// released without an error, and the next batch on a new line runs.
TEST_P(LineHangsUpTest, ProbeEndsClearlyAndTheNextLineWorks)
{
    const HangUpCase& c = GetParam();
    wait->onCycle = [&](int cycle) {
        if (cycle == 140 && c.answeredFirst) // the wait ends 30 passes after an answer
            Answer();
        if (cycle == 150)
            line->HangUp();
    };
    const QString port = LinePath();
    Announce(exchange.path(), Receipt);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && !parts.tray->messages.empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return !form->State().BatchRunning; }));
    ASSERT_EQ(parts.tray->messages.size(), 1u);
    EXPECT_EQ(parts.tray->messages[0].text, QString::fromUtf8(c.balloon).arg(port));
    EXPECT_EQ(parts.tray->messages[0].icon, c.icon);
    EXPECT_EQ(Count(Calls(), "FullProd"), c.sales);
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front().toStdString();

    UseLine();
    wait->onCycle = [&](int cycle) {
        if (cycle == 0)
            Answer();
    };
    Announce(exchange.path(), "N;1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Idle() && Count(Calls(), "ExecProcFP PrintComment") == 1; }));
    EXPECT_EQ(parts.tray->messages.back().text, LinePath() + " открыт");
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineHangsUpTest,
    ::testing::Values(HangUpCase{"Silent", false, "Касса не найдена на %1", BalloonIcon::Error, 0},
                      HangUpCase{"Answered", true, "%1 открыт", BalloonIcon::Information, 2}),
    [](const ::testing::TestParamInfo<HangUpCase>& hangUp) { return std::string(hangUp.param.name); });

} // namespace
} // namespace talven::testing
