#include "tests/reliability/window_support.h"

#include "exchange/poller.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace talven::testing {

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
