#include "shell/command_line.h"

#include "batch/batch_history.h"

#include <algorithm>
#include <exception>

namespace talven {

namespace {

constexpr const char* Usage =
    "Usage: talven [--outcome <batch id or command file sha256>] [--help] [--version]\n"
    "\n"
    "Without options TALVEN starts in the notification area and runs the command files announced in\n"
    "its exchange folder.\n"
    "\n"
    "  --outcome ID  print the newest outcome of the batch named ID (its \"ID;\" line) or whose\n"
    "                command file has the SHA-256 ID, from the history; exit 0 when found, 1 when not\n"
    "  --help        print this text\n"
    "  --version     print TALVEN's version\n";

// The history line's fields under the names the result file gives them.
std::string OutcomeText(const std::string& line)
{
    static const char* const names[] = {"Finished",     "Status",    "Line",         "Lines",
                                        "PrinterError", "CommandFile", "Message",    "Documents",
                                        "OpenDocument", "Id",        "Started"};
    std::string text = "[Batch]\n";
    std::size_t start = 0;
    for (const char* name : names) {
        if (start > line.size())
            break;
        const std::size_t end = std::min(line.find('\t', start), line.size());
        text += std::string(name) + "=" + line.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

CommandLineAnswer Outcome(const std::string& idOrHash, const std::string& historyPath)
{
    try {
        if (const std::optional<std::string> line = FindInHistory(historyPath, idOrHash))
            return {0, OutcomeText(*line), {}};
        return {1, {}, "talven: no batch \"" + idOrHash + "\" in the history " + historyPath + "\n"};
    } catch (const std::exception& error) {
        return {1, {}, std::string("talven: ") + error.what() + "\n"};
    }
}

} // namespace

std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments,
                                                   const std::string& historyPath)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return CommandLineAnswer{0, Usage, {}};
        if (argument == "--version")
            return CommandLineAnswer{0, std::string("TALVEN ") + TALVEN_VERSION + "\n", {}};
        if (argument == "--outcome") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty())
                return CommandLineAnswer{2, {}, std::string("talven: --outcome needs a batch id or a sha256\n") + Usage};
            return Outcome(arguments[i + 1], historyPath);
        }
        if (argument.starts_with("--outcome="))
            return Outcome(argument.substr(10), historyPath);
    }
    return std::nullopt;
}

} // namespace talven
