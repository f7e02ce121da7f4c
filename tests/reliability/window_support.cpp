#include "tests/reliability/window_support.h"

#include "exchange/poller.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace talven::testing {

OwnLine::OwnLine()
{
    char name[256] = {};
    if (openpty(&near_, &far_, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return;
    }
    termios raw{};
    tcgetattr(far_, &raw);
    cfmakeraw(&raw);
    tcsetattr(far_, TCSANOW, &raw);
    path_ = QString::fromLocal8Bit(name);
}

OwnLine::~OwnLine()
{
    HangUp();
    if (far_ >= 0)
        close(far_);
}

void OwnLine::Answer() const
{
    const char idle = 0x05;
    if (near_ < 0 || write(near_, &idle, 1) != 1)
        ADD_FAILURE() << "the line took no byte";
}

void OwnLine::HangUp()
{
    if (near_ >= 0)
        close(near_);
    near_ = -1;
}

std::vector<std::string> CallNames(const DriverScript& script)
{
    std::vector<std::string> names;
    for (const RecordedCall& call : script.calls) {
        if (call.name == "ExecProcFP" && !call.args.empty())
            names.push_back(call.name + " " + call.args[0].text);
        else
            names.push_back(call.name);
    }
    return names;
}

long Count(const std::vector<std::string>& names, const std::string& name)
{
    return std::count(names.begin(), names.end(), name);
}

void Announce(const QString& folder, const QByteArray& commands)
{
    const QString next = folder + "/Check.new";
    QFile file(next);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(commands);
    file.close();
    ASSERT_EQ(std::rename(next.toLocal8Bit().constData(), (folder + "/" + CommandFileName).toLocal8Bit().constData()), 0);
    QFile flag(folder + "/" + FlagFileName);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
}

} // namespace talven::testing
