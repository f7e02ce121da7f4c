// Check.out cannot be written after the receipt printed: a directory holds its name, or the exchange
// folder's disk is full. The writer must still learn what printed: the history says "printed" with
// the document counted, and the box names the failed write together with the outcome.
#include "tests/reliability/program_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

// Set in the test program run again in a mount namespace of its own, where it may mount a tmpfs.
constexpr const char* OwnMountsVariable = "TALVEN_TEST_OWN_MOUNTS";

struct OutcomeWriteFault {
    const char* name;
    bool needsOwnMounts;
    const char* systemError; // strerror of the failed write, in the C locale
};

void PrintTo(const OutcomeWriteFault& c, std::ostream* os) { *os << c.name; }

// A tmpfs of a few pages over a folder, filled to its last page; gone with the test (or its namespace).
class FullTmpfs {
public:
    explicit FullTmpfs(const QString& folder) : folder_(folder.toStdString())
    {
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
        if (!mounted_)
            trouble_ = std::string("mount: ") + std::strerror(errno);
    }
    ~FullTmpfs()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;

    // Writes a filler until the system says the disk is full.
    bool Fill()
    {
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string page(4096, 'x');
        while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
        }
        const bool full = fd >= 0 && errno == ENOSPC;
        trouble_ = full ? "" : std::string("filler: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return full;
    }
    bool Mounted() const { return mounted_; }
    const std::string& Trouble() const { return trouble_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string trouble_;
};

// Whether this program may have a mount namespace of its own. Only root's will do: in an ordinary
// user's namespace root is mapped to no one, so no driver's folders are trusted and nothing prints.
bool OwnMountNamespace()
{
    if (::geteuid() != 0)
        return false;
    QProcess probe;
    probe.start("unshare", {"--mount", "true"});
    return probe.waitForFinished(DefaultDeadlineMs) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

QStringList LastHistoryLine(const ProgramHarness& harness)
{
    const QList<QByteArray> lines = ReadFile(harness.Data() + "/talven/history.log").trimmed().split('\n');
    return QString::fromUtf8(lines.last()).split('\t');
}

class ExchangeFaultOutcomeTest : public ::testing::TestWithParam<OutcomeWriteFault> {
protected:
    // This one test again, in a namespace where the tmpfs is its own and leaves nothing mounted.
    void RunInOwnMountNamespace()
    {
        if (!OwnMountNamespace())
            GTEST_SKIP() << "a tmpfs of the test's own needs root (CI runs as root)";
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(OwnMountsVariable, "1");
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::MergedChannels);
        const QString filter = QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
        again.start("unshare", {"--mount", QCoreApplication::applicationFilePath(), filter});
        ASSERT_TRUE(again.waitForFinished(4 * DefaultDeadlineMs));
        const QByteArray output = again.readAll();
        EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }

    ProgramHarness harness;
};

TEST_P(ExchangeFaultOutcomeTest, ReceiptPrintsOnceAndItsOutcomeReachesTheHistory)
{
    const OutcomeWriteFault& c = GetParam();
    if (c.needsOwnMounts && qEnvironmentVariableIsEmpty(OwnMountsVariable))
        return RunInOwnMountNamespace();
    harness.Store("ResultFile", 1);
    const QString result = harness.Exchange() + "/Check.out";
    std::unique_ptr<FullTmpfs> disk;
    if (c.needsOwnMounts) {
        disk = std::make_unique<FullTmpfs>(harness.Exchange());
        ASSERT_TRUE(disk->Mounted()) << disk->Trouble();
        ASSERT_TRUE(harness.DropBatch(Receipt));
        ASSERT_TRUE(disk->Fill()) << disk->Trouble();
    } else {
        ASSERT_TRUE(QDir().mkdir(result));
        ASSERT_TRUE(harness.DropBatch(Receipt));
    }
    ASSERT_TRUE(StartOnVirtualPrinter(harness));

    ASSERT_TRUE(harness.AwaitBox()) << harness.Errors().toStdString();
    LetTicksPass(harness);
    EXPECT_EQ(ReceiptsPrinted(harness), 1);
    const QStringList fields = LastHistoryLine(harness);
    ASSERT_EQ(fields.size(), 11) << fields.join('|').toStdString();
    EXPECT_EQ(fields[1], "printed");
    EXPECT_EQ(fields[7], "1") << "Documents";
    EXPECT_EQ(fields[8], "no") << "OpenDocument";

    const QString told = "Итог пакета не записан: Cannot write file \"" + result + "\". " + c.systemError +
                         " Итог: printed, закрыто документов: 1.";
    EXPECT_EQ(QString::fromUtf8(harness.Boxes()), "TALVEN\t" + told + "\n");
    EXPECT_TRUE(QString::fromUtf8(harness.Errors()).contains(told)) << harness.Errors().toStdString();
    // No half-written answer of ours is left in the writer's folder.
    for (const QString& name : QDir(harness.Exchange()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith("Check.out.")) << name.toStdString();
    EXPECT_FALSE(QFileInfo(result).isFile());
    EXPECT_TRUE(harness.Running());
}

INSTANTIATE_TEST_SUITE_P(Faults, ExchangeFaultOutcomeTest,
                         ::testing::Values(OutcomeWriteFault{"DirectoryNamedCheckOut", false, "Is a directory"},
                                           OutcomeWriteFault{"FullDisk", true, "No space left on device"}),
                         [](const ::testing::TestParamInfo<OutcomeWriteFault>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::e2e
