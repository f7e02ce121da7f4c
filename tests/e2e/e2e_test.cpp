// The built program as a user runs it: its own profile, a real exchange folder, a real
// pseudo-terminal line registered as a virtual line, and a real driver library.
#include "printer/serial_port_list.h"
#include "printer/serial_port_source_qt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The driver's journal as the names called, in order.
QStringList CalledNames(const QByteArray& journal)
{
    QStringList names;
    for (const QByteArray& line : journal.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2)
            names << QString::fromUtf8(words[1]);
    }
    return names;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        for (const QString& folder : {Config() + "/CoolTrayIcon", Data() + "/talven/drivers", Data() + "/talven/ports", Exchange()})
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(TALVEN_TEST_DRIVER, Data() + "/talven/drivers/VELDRIX.TALVEN.so"));
        // This process lists the ports as the program will, to know which position to store.
        setenv("XDG_CONFIG_HOME", Config().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", Data().toLocal8Bit().constData(), 1);
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }

    QString Config() const { return root_.path() + "/config"; }
    QString Data() const { return root_.path() + "/data"; }
    QString Exchange() const { return root_.path() + "/exchange"; }
    QString Journal() const { return root_.path() + "/journal"; }
    QString Boxes() const { return root_.path() + "/boxes"; }

    void Store(const QString& name, const QVariant& value) const
    {
        QSettings settings(Config() + "/CoolTrayIcon/TALVEN.ini", QSettings::IniFormat);
        settings.setValue(name, value);
    }

    // A pseudo-terminal registered as the virtual line "vline0"; returns its position in the port list.
    int RegisterLine()
    {
        char name[256] = {};
        EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        const QString link = Data() + "/talven/ports/vline0";
        EXPECT_TRUE(QFile::link(QString::fromLocal8Bit(name), link));
        std::vector<std::string> ports;
        talven::QtSerialPortSource source;
        talven::ListSerialPorts(ports, source, talven::QtCollateLess());
        const auto found = std::find(ports.begin(), ports.end(), link.toStdString());
        EXPECT_NE(found, ports.end());
        return static_cast<int>(found - ports.begin());
    }

    void Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", Config());
        environment.insert("XDG_DATA_HOME", Data());
        environment.insert("TALVEN_TEST_DRIVER_JOURNAL", Journal());
        environment.insert("TALVEN_E2E_BOX_LOG", Boxes());
        environment.insert("LD_PRELOAD", TALVEN_BOX_ANSWERER);
        // Under the sanitizers the answerer comes first in the library list, which they accept.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        program_.setProcessEnvironment(environment);
        program_.start(TALVEN_PROGRAM, {});
        ASSERT_TRUE(program_.waitForStarted());
    }

    // Runs until the condition holds or the deadline passes; the line answers the probes meanwhile.
    bool Await(const std::function<bool()>& condition, int milliseconds = 20000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired() || program_.state() == QProcess::NotRunning)
                return condition();
            if (master_ >= 0) {
                char echo[256];
                while (read(master_, echo, sizeof echo) > 0) {
                }
                const char answer = 0x06;
                if (write(master_, &answer, 1) != 1)
                    ADD_FAILURE() << "the line refused a byte";
            }
            pollfd none{};
            poll(&none, 0, 20);
        }
        return true;
    }

    QTemporaryDir root_;
    QProcess program_;
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(ProgramTest, RunsAnAnnouncedBatchOnThePrinter)
{
    Store("OpenFile0", Exchange());
    Store("portNumber", RegisterLine());
    Start();
    WriteAll(Exchange() + "/Check.inp", "N;1\r\n");
    WriteAll(Exchange() + "/beg-prn.fl", "");

    const auto batchEnded = [&] {
        return !QFileInfo::exists(Exchange() + "/beg-prn.fl") && CalledNames(ReadAll(Journal())).endsWith("CloseFP");
    };
    ASSERT_TRUE(Await(batchEnded)) << ReadAll(Journal()).toStdString() << program_.readAllStandardError().toStdString();
    const QByteArray journal = ReadAll(Journal());
    EXPECT_EQ(CalledNames(journal),
              (QStringList{"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP", "ExecProcFP", "IdLastErr",
                           "ExecProcFP", "ExecProcFP", "ExecProcFP", "CloseFP"}));
    EXPECT_TRUE(journal.contains("PrintComment|1|Нулевой чек")) << journal.toStdString();
    EXPECT_TRUE(ReadAll(Boxes()).isEmpty()) << ReadAll(Boxes()).toStdString();
    EXPECT_EQ(program_.state(), QProcess::Running);
    EXPECT_FALSE(program_.readAllStandardError().contains("TALVEN error"));
}

TEST_F(ProgramTest, UnreadableStartChoiceEndsTheProgramWithStatusOne)
{
    Store("StartHidden", QByteArray("1"));
    Start();
    ASSERT_TRUE(program_.waitForFinished(20000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 1);
    EXPECT_EQ(ReadAll(Boxes()), "Application Error\tInvalid data type for 'StartHidden'\n");
    EXPECT_TRUE(program_.readAllStandardError().contains("TALVEN error: Invalid data type for 'StartHidden'\n"));
}

TEST_F(ProgramTest, ErrorsOfARunningProgramAreShownAndItGoesOn)
{
    Store("portNumber", "abc");
    Start();
    ASSERT_TRUE(Await([&] { return !ReadAll(Boxes()).isEmpty(); }));
    EXPECT_EQ(ReadAll(Boxes()), "TALVEN\t'abc' is not a valid integer value.\n");
    EXPECT_EQ(program_.state(), QProcess::Running);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
