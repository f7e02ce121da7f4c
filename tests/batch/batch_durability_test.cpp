// The batch's journal and answers seen through the program's own system calls, which stand in front
// of the C library's: what reaches the disk before what (the claim before the FlagFile goes, each
// closing call between two flushes, the outcome before it is told), what the system's log is told,
// and a kill at every one of those calls, in the batch and in the next start's recovery: every
// claimed batch gets exactly one answer, and it agrees with the roll.
#include "base/cp1251.h"
#include "base/error.h"
#include "batch/batch_history.h"
#include "batch/batch_recovery.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "exchange/regional_settings.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// What the functions below saw and are asked to do: the only state this test program shares.
struct Interposed {
    std::vector<std::string> events; // this process's, in order
    int count = 0;
    int killAt = 0;                  // the event, from 1, that this process dies at instead; 0: none
    int log = -1;                    // where every process of a case notes its events as well
    bool failJournalFlushes = false; // every flush of the journal after the first fails
    int journalFlushes = 0;
    std::vector<std::pair<int, std::string>> systemLog; // priority and line
};

Interposed& Seen()
{
    static Interposed seen;
    return seen;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using WriteFunction = ssize_t (*)(int, const void*, size_t);

// The files the events name, by their last name; the temporary files of the result file and the
// history as the file they are for, with "~".
std::string Known(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const std::string file : {"Check.out", "history.log", "batch-journal", "beg-prn.fl"}) {
        if (name == file)
            return name;
        if (name.starts_with(file + "."))
            return file + "~";
    }
    return {};
}

std::string KnownFile(int fd)
{
    char target[4096];
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return size > 0 ? Known(std::string(target, static_cast<std::size_t>(size))) : std::string();
}

// Notes the event, or ends the process at once, as a kill does, when this is the event it dies at.
void Event(const std::string& what)
{
    Interposed& seen = Seen();
    if (++seen.count == seen.killAt)
        ::kill(::getpid(), SIGKILL);
    seen.events.push_back(what);
    if (seen.log >= 0) {
        static const auto write = Next<WriteFunction>("write");
        const std::string line = what + "\n";
        write(seen.log, line.data(), line.size());
    }
}

} // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    static const auto real = Next<WriteFunction>("write");
    if (const std::string name = KnownFile(fd); !name.empty())
        Event("write " + name);
    return real(fd, bytes, size);
}

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    if (const std::string name = KnownFile(fd); !name.empty())
        Event("fsync " + name);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    const std::string name = KnownFile(fd);
    if (!name.empty())
        Event("fdatasync " + name);
    if (name == "batch-journal" && Seen().failJournalFlushes && Seen().journalFlushes++ > 0) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int ftruncate(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate");
    if (const std::string name = KnownFile(fd); !name.empty())
        Event("ftruncate " + name);
    return real(fd, length);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (const std::string name = Known(to); !name.empty())
        Event("rename " + name);
    return real(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto real = Next<int (*)(const char*)>("unlink");
    if (const std::string name = Known(path); !name.empty())
        Event("unlink " + name);
    return real(path);
}

namespace {

void NoteSystemLog(int priority, const char* format, va_list arguments)
{
    Event("syslog");
    char line[4096];
    std::vsnprintf(line, sizeof line, format, arguments);
    Seen().systemLog.emplace_back(priority, line);
}

} // namespace

extern "C" void syslog(int priority, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    NoteSystemLog(priority, format, arguments);
    va_end(arguments);
}

extern "C" void __syslog_chk(int priority, int, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    NoteSystemLog(priority, format, arguments);
    va_end(arguments);
}

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A printer that is always found. Each call is an event on its way in and, once its effect is done,
// on its way out; a document it closes goes onto the roll, a file of its own.
class NotingDriver : public DispatchObject {
public:
    NotingDriver(std::string roll, std::string refused) : roll_(std::move(roll)), refused_(std::move(refused)) {}

    Variant Invoke(const std::string& name, CallKind, std::vector<CallArg>& args) override
    {
        const std::string call = name == "ExecProcFP" ? args.at(0).text : name;
        Event("call " + call);
        if (call == refused_)
            throw Error(DriverExceptionMessage("Нет бумаги"));
        if (call == "EndChk" || call == "PrintReport")
            std::ofstream(roll_, std::ios::app) << call << "\n";
        Event("return " + call);
        return call == "IdLastErr" ? Variant(std::int32_t{0}) : Variant();
    }

private:
    std::string roll_;
    std::string refused_;
};

class NotingSession : public PrinterSession {
public:
    NotingSession(ProgramState& state, std::string roll, std::string refused)
        : state_(state), roll_(std::move(roll)), refused_(std::move(refused))
    {
    }

    bool DetectPrinter() override
    {
        if (state_.PrinterDriver.Empty())
            state_.PrinterDriver = AutomationObject(std::make_shared<NotingDriver>(roll_, refused_));
        return true;
    }
    void OpenSalesSession() override {}
    void OpenReportSession() override {}
    void RunReport(std::int32_t number) override
    {
        state_.PrinterDriver.Call("ExecProcFP", {"PrintReport", 1, std::to_string(number), Arg::Ref(reply_)});
    }

private:
    ProgramState& state_;
    std::string roll_;
    std::string refused_;
    std::string reply_;
};

std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = line.find('\t'); end != std::string::npos; end = line.find('\t', start)) {
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t LinesOf(const std::string& text, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    return count;
}

// The result file's keys and values, in UTF-8.
std::map<std::string, std::string> ResultValues(const std::string& path)
{
    std::map<std::string, std::string> values;
    const std::string text = Cp1251Decoder().Decode(ReadAll(path));
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        const std::string line = text.substr(start, end - start);
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 2;
    }
    return values;
}

// One writer's exchange folder and one user's data, the printer's roll and the events of every
// process run on them.
class Case {
public:
    explicit Case(std::string refused = "") : refused_(std::move(refused))
    {
        std::filesystem::create_directories(Exchange());
        UseProfileIn(root_.Path());
        options_.journalPath = root_.Path() + "/data/talven/batch-journal";
        options_.historyPath = root_.Path() + "/data/talven/history.log";
        options_.writeResultFile = true;
        options_.checkCommandFile = [this] { return MakeCommandFileCheck(regional_); };
    }
    ~Case()
    {
        if (Seen().log >= 0)
            ::close(Seen().log);
        Seen().log = -1;
    }
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    std::string Exchange() const { return root_.Path() + "/exchange"; }
    std::string Path(const std::string& name) const { return Exchange() + "/" + name; }
    std::string Roll() const { return root_.Path() + "/roll"; }
    std::string Events() const { return root_.Path() + "/events"; }
    BatchOptions& Options() { return options_; }
    std::vector<std::string> History() const { return ReadHistory(options_.historyPath); }

    void Drop(const std::string& commands) const
    {
        std::ofstream(Path(CommandFileName), std::ios::binary) << commands;
        std::ofstream(Path(FlagFileName)) << "";
    }

    // One tick's poll, as the program runs it.
    void Poll()
    {
        ProgramState state;
        NotingSession session(state, Roll(), refused_);
        PollExchangeFolder(
            state, Exchange(), [&](const std::string& line) { ExecuteCommandLine(state, session, regional_, line); },
            options_);
    }

    std::string PollError()
    {
        try {
            Poll();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    // Runs the step in a process of its own that dies at the event given, as a kill would end it
    // there; true when it did.
    template <typename Step>
    bool KilledAt(int event, Step&& step)
    {
        if (Seen().log < 0)
            Seen().log = ::open(Events().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const pid_t child = ::fork();
        if (child == 0) {
            Seen().count = 0;
            Seen().killAt = event;
            try {
                step();
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    TempFolder root_{"talven-cut"};
    RegionalSettings regional_ = RegionalSettings::Russian();
    BatchOptions options_;
    std::string refused_;
};

const std::string ZeroReceiptAndReport = "ID;cut\r\nN;1\r\nX;1\r\n";
// The batch's event that contacts the printer first (the order the first test checks).
constexpr int FirstPrinterCall = 5;

// The events of one batch, each with the events that must come before it, in this order, with no
// other event of the journal between them.
TEST(BatchDurability, TheJournalIsOnTheDiskBeforeWhatItVouchesFor)
{
    Case batch;
    batch.Drop(ZeroReceiptAndReport);
    Seen().events.clear();
    EXPECT_EQ(batch.PollError(), "");
    const std::vector<std::string>& events = Seen().events;
    const auto at = [&](const std::string& event) {
        const auto found = std::find(events.begin(), events.end(), event);
        EXPECT_NE(found, events.end()) << event;
        return found - events.begin();
    };
    const auto before = [&](const std::string& event, std::vector<std::string> expected) {
        const auto end = events.begin() + at(event);
        EXPECT_EQ(std::vector<std::string>(end - static_cast<std::ptrdiff_t>(expected.size()), end), expected) << event;
    };
    const auto after = [&](const std::string& event, std::vector<std::string> expected) {
        const auto start = events.begin() + at(event) + 1;
        EXPECT_EQ(std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << event;
    };
    // The claim, flushed, then the FlagFile's deletion; the last batch's result removed once the batch
    // is this TALVEN's; then the printer.
    EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + FirstPrinterCall),
                ElementsAre("write batch-journal", "fdatasync batch-journal", "unlink beg-prn.fl", "unlink Check.out",
                            "call SmenBegin"));
    // Each closing call between the two flushed records, its return recorded before any other call.
    before("call EndChk", {"return PrintComment", "write batch-journal", "fdatasync batch-journal"});
    after("return EndChk", {"write batch-journal", "fdatasync batch-journal", "call IdLastErr"});
    before("call PrintReport", {"write batch-journal", "fdatasync batch-journal"});
    after("return PrintReport", {"write batch-journal", "fdatasync batch-journal", "call CloseFP"});
    // The end, flushed, before the result file and the history are told; the journal emptied last.
    EXPECT_THAT(std::vector<std::string>(events.end() - 8, events.end()),
                ElementsAre("write batch-journal", "fdatasync batch-journal", "write Check.out~", "fsync Check.out~",
                            "rename Check.out", "write history.log", "fsync history.log", "ftruncate batch-journal"));
}

// The batch's one answer in the history, the result file and the roll, once a kill at the batch's
// event given and at the recovery's (none: 0) has been recovered from and the batch, where its
// claim never happened, has run.
void ExpectOneAnswer(const Case& c, bool completed, const std::string& where)
{
    std::vector<std::vector<std::string>> answers;
    for (const std::string& line : c.History()) {
        if (const std::vector<std::string> fields = FieldsOf(line); fields.size() == 11 && fields[9] == "cut")
            answers.push_back(fields);
    }
    ASSERT_THAT(answers, SizeIs(1)) << where;
    const std::vector<std::string>& answer = answers[0];
    if (completed) {
        EXPECT_EQ(answer[1], "printed") << where;
    }
    const std::size_t documents = std::stoul(answer[7]);
    const std::string roll = ReadAll(c.Roll());
    const auto printed = static_cast<std::size_t>(std::count(roll.begin(), roll.end(), '\n'));
    if (answer[8] == "unknown") {
        EXPECT_TRUE(printed == documents || printed == documents + 1) << where << ": " << printed << " printed";
    } else {
        EXPECT_EQ(printed, documents) << where << ": " << answer[8];
    }
    EXPECT_LE(LinesOf(ReadAll(c.Events()), "rename Check.out"), 1u) << where;
    EXPECT_LE(LinesOf(ReadAll(c.Events()), "syslog"), 1u) << where;
    if (!IsRegularFile(c.Path(ResultFileName)))
        return;
    std::map<std::string, std::string> result = ResultValues(c.Path(ResultFileName));
    EXPECT_EQ(result["Status"], answer[1]) << where;
    EXPECT_EQ(result["Finished"], answer[0]) << where;
    EXPECT_EQ(result["Lines"], answer[3]) << where;
    EXPECT_EQ(result["Documents"], answer[7]) << where;
    EXPECT_EQ(result["OpenDocument"], answer[8]) << where;
    EXPECT_EQ(result["Id"], "cut") << where;
}

// Killed at each event of the batch in turn, and for each, the next start killed at each event of
// its recovery in turn before a start that runs to its end.
TEST(BatchDurability, AKillAtAnyCallLeavesOneAnswerThatAgreesWithTheRoll)
{
    int cases = 0;
    for (int batchEvent = 1;; ++batchEvent) {
        bool batchKilled = false;
        for (int recoveryEvent = 0;; ++recoveryEvent) {
            Case c;
            c.Options().writeSystemLog = true;
            c.Drop(ZeroReceiptAndReport);
            batchKilled = c.KilledAt(batchEvent, [&] { c.Poll(); });
            const bool recoveryKilled =
                recoveryEvent > 0 && c.KilledAt(recoveryEvent, [&] { RecoverBatch(c.Options(), {}); });
            RecoverBatch(c.Options(), {});
            // A claim that never happened leaves the FlagFile: the batch runs at the next tick.
            if (IsRegularFile(c.Path(FlagFileName))) {
                EXPECT_EQ(c.PollError(), "");
            }
            ExpectOneAnswer(c, !batchKilled,
                            "killed at event " + std::to_string(batchEvent) + " of the batch and " +
                                std::to_string(recoveryEvent) + " of the recovery");
            ++cases;
            if (!batchKilled || (recoveryEvent > 0 && !recoveryKilled))
                break;
        }
        if (!batchKilled)
            break;
    }
    EXPECT_GT(cases, 200);
}

// Once the printer is at work a journal that fails cuts nothing short: the batch runs to its end,
// and the failure is told with its outcome.
TEST(BatchDurability, AJournalThatFailsInTheBatchIsToldWithItsOutcome)
{
    Case c;
    c.Drop(ZeroReceiptAndReport);
    Seen().failJournalFlushes = true;
    Seen().journalFlushes = 0;
    const std::string error = c.PollError();
    Seen().failJournalFlushes = false;
    EXPECT_THAT(error, HasSubstr("Итог пакета не записан: Cannot write file \"" + c.Options().journalPath + "\""));
    EXPECT_THAT(error, HasSubstr("Итог: printed, закрыто документов: 2."));
    EXPECT_EQ(ReadAll(c.Roll()), "EndChk\nPrintReport\n");
    EXPECT_THAT(c.History(), ElementsAre(HasSubstr("\tprinted\t")));
}

struct LogCase {
    const char* name;
    std::string refused; // the printer's call that fails
    bool recovered;      // killed once the printer was contacted, then recovered at the next start
    int priority;
    const char* status;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class SystemLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(SystemLog, HasEachOutcomeOnceWithItsSeverity)
{
    const LogCase& c = GetParam();
    Case batch(c.refused);
    batch.Options().writeSystemLog = true;
    batch.Drop(ZeroReceiptAndReport);
    Seen().systemLog.clear();
    if (c.recovered) {
        ASSERT_TRUE(batch.KilledAt(FirstPrinterCall, [&] { batch.Poll(); }));
        RecoverBatch(batch.Options(), {});
    } else {
        batch.PollError();
    }
    ASSERT_THAT(Seen().systemLog, SizeIs(1));
    EXPECT_EQ(Seen().systemLog[0].first, c.priority | LOG_USER);
    EXPECT_THAT(Seen().systemLog[0].second, StartsWith(std::string("status=") + c.status + " "));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SystemLog,
                         ::testing::Values(LogCase{"Printed", "", false, LOG_INFO, "printed"},
                                           LogCase{"Failed", "PrintComment", false, LOG_ERR, "failed"},
                                           LogCase{"Interrupted", "", true, LOG_ERR, "interrupted"}),
                         [](const ::testing::TestParamInfo<LogCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::testing
