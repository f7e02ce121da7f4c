#include "shell/command_line_qt.h"

#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "shell/command_line.h"
#include "shell/settings_medium_qt.h"
#include "shell/single_instance_qt.h"

#include <cstdio>
#include <string>
#include <vector>

namespace talven {

std::optional<int> AnswerCommandLineOnTerminal(int argc, char** argv)
{
    OutcomeSources sources;
    sources.historyPath = UserHistoryPath();
    sources.journalPath = UserJournalPath();
    sources.talvenRuns = [] { return SingleInstance::Running(QtSettingsMedium().FilePath()); };
    const std::optional<CommandLineAnswer> answer =
        AnswerCommandLine(std::vector<std::string>(argv + 1, argv + argc), sources);
    if (!answer)
        return std::nullopt;
    std::fputs(answer->output.c_str(), stdout);
    std::fputs(answer->errors.c_str(), stderr);
    return answer->exitStatus;
}

} // namespace talven
