// The settings file at start-up: values of another type, garbage, a file or folder that cannot be
// written. Each case shows its message and starts or stops as it should, and the file keeps every value.
#include "tests/reliability/program_support.h"
#include "tests/reliability/unchangeable_path.h"

#include <memory>

namespace talven::e2e {
namespace {

// A date, as QSettings writes a value that is no text.
constexpr const char* DateValue = "@Variant(\\0\\0\\0\\xe\\0%\\x8a\\xd3)";

enum class Locked { Nothing, File, Folder };

struct StartSettings {
    const char* name;
    QByteArray lines; // the file after "[General]": %1 is the exchange folder, %2 the line's position
    Locked locked;
    int exitCode;     // -1: the program runs on
    const char* box;  // "title\ttext" of the one box shown, empty for none
};

void PrintTo(const StartSettings& c, std::ostream* os) { *os << c.name; }

class SettingsAtStartTest : public ::testing::TestWithParam<StartSettings> {
protected:
    ProgramHarness harness;
};

TEST_P(SettingsAtStartTest, StartsOrStopsWithItsMessageAndLosesNothing)
{
    const StartSettings& c = GetParam();
    ASSERT_TRUE(harness.IsValid());
    const int port = harness.StartVirtualLine();
    ASSERT_GE(port, 0) << harness.Trouble().toStdString();
    const QString folder = harness.Config() + "/CoolTrayIcon";
    const QString file = folder + "/TALVEN.ini";
    const QByteArray stored = "[General]\n" + QString::fromUtf8(c.lines).arg(harness.Exchange()).arg(port).toUtf8();
    ASSERT_TRUE(WriteFile(file, stored));
    std::unique_ptr<talven::testing::UnchangeablePath> lock;
    if (c.locked != Locked::Nothing) {
        lock = std::make_unique<talven::testing::UnchangeablePath>((c.locked == Locked::File ? file : folder).toStdString());
        if (!lock->Active())
            GTEST_SKIP() << talven::testing::NothingUnchangeable;
    }
    ASSERT_TRUE(harness.Start());

    if (c.exitCode >= 0) {
        ASSERT_TRUE(harness.AwaitExit());
        EXPECT_EQ(harness.Program().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(harness.Program().exitCode(), c.exitCode);
    } else if (*c.box) {
        ASSERT_TRUE(harness.AwaitBox());
    } else {
        // Nothing to show: the folder and the port were read, so a receipt goes through.
        ASSERT_TRUE(harness.DropBatch(Receipt));
        ASSERT_TRUE(harness.AwaitJournalCalls(static_cast<int>(ReceiptCalls.size())))
            << Describe(harness.Journal()) << harness.Boxes().toStdString();
        EXPECT_EQ(ReceiptsPrinted(harness), 1);
    }
    EXPECT_EQ(harness.Boxes().toStdString(), *c.box ? std::string(c.box) + "\n" : "");
    if (*c.box) {
        const std::string text = std::string(c.box).substr(std::string(c.box).find('\t') + 1);
        EXPECT_TRUE(harness.Errors().contains(QByteArray("TALVEN error: ") + text.c_str() + "\n"));
    }
    EXPECT_EQ(harness.Running(), c.exitCode < 0);
    EXPECT_EQ(ReadFile(file), stored);
}

const QByteArray Folder = "OpenFile0=%1\n";
const QByteArray Port = "portNumber=%2\n";

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsAtStartTest,
    ::testing::Values(
        StartSettings{"StartChoiceOfAnotherType", Folder + Port + "StartHidden=" + DateValue + "\n", Locked::Nothing,
                      1, "Application Error\tInvalid data type for 'StartHidden'"},
        StartSettings{"FolderOfAnotherType", "OpenFile0=@ByteArray(%1)\n" + Port, Locked::Nothing, 1,
                      "Application Error\tInvalid data type for 'OpenFile0'"},
        // The exchange folder's trust rests on it: better not to start than to guess.
        StartSettings{"WriterGroupOfAnotherType", Folder + Port + "WriterGroup=" + DateValue + "\n", Locked::Nothing, 1,
                      "Application Error\tInvalid data type for 'WriterGroup'"},
        StartSettings{"PortOfAnotherType", Folder + "portNumber=" + DateValue + "\n", Locked::Nothing, -1,
                      "TALVEN\tInvalid data type for 'portNumber'"},
        StartSettings{"PortNotANumber", Folder + "portNumber=first\n", Locked::Nothing, -1,
                      "TALVEN\t'first' is not a valid integer value."},
        StartSettings{"Garbage", Folder + "\x01\xfe\xff\n" + Port + "a note without an equals sign\n", Locked::Nothing,
                      -1, ""},
        StartSettings{"UnwritableFile", Folder + Port, Locked::File, -1, ""},
        // Reflecting the stored choice into the check box stores it again, and that is part of the start.
        StartSettings{"UnwritableFileStartingHidden", Folder + Port + "StartHidden=1\n", Locked::File, 1,
                      "Application Error\tFailed to set data for 'StartHidden'"},
        StartSettings{"UnwritableFolderStartingHidden", Folder + Port + "StartHidden=1\n", Locked::Folder, 1,
                      "Application Error\tFailed to set data for 'StartHidden'"}),
    [](const ::testing::TestParamInfo<StartSettings>& settings) { return std::string(settings.param.name); });

} // namespace
} // namespace talven::e2e
