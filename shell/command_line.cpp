#include "shell/command_line.h"

#include "batch/iso_time.h"

#include <exception>

namespace talven {

namespace {

constexpr const char* Usage =
    "Usage: talven [--outcome <batch id or command file sha256> [--json]]\n"
    "              [--history [--since <ISO time>] [--json]] [--help] [--version]\n"
    "\n"
    "Without options TALVEN starts in the notification area and runs the command files announced in\n"
    "its exchange folder.\n"
    "\n"
    "  --outcome ID  print the newest outcome of the batch named ID (its \"ID;\" line, the whole id as\n"
    "                written) or whose command file has the SHA-256 ID (in either letter case), in the\n"
    "                result file's keys; exit 0 when found, 1 when TALVEN claimed no such batch, 3 while\n"
    "                the TALVEN that runs now has it under way (Status=running: ask again), 4 when the\n"
    "                history or the batch journal cannot be read\n"
    "  --history     print the outcomes in the history, oldest first, one [Batch] block each, and\n"
    "                last a claimed batch whose answer is still to come\n"
    "  --since TIME  with --history: only the outcomes told at TIME or later (2026-12-22,\n"
    "                2026-12-22T10:15:30, 2026-12-22T10:15:30+03:00; without an offset, local time)\n"
    "  --json        with --outcome or --history: each outcome as one JSON object on a line of its own\n"
    "  --help        print this text\n"
    "  --version     print TALVEN's version\n"
    "\n"
    "Any other argument is a mistake (exit 2) and starts nothing; Qt's own options (-platform,\n"
    "-style, -session, ...) go with a start.\n";

// What the command line asks.
struct Request {
    bool help = false;
    bool version = false;
    std::optional<std::string> outcome; // the batch asked for; empty when the option had no value
    bool history = false;
    std::optional<std::string> since;
    bool json = false;
    std::vector<std::string> others;  // anything else but the toolkit's own options: a mistake
    bool toolkitOptions = false;      // the toolkit's own options, which it takes itself at a start
};

// The options Qt takes from a program's command line itself (a session manager restarts a program
// with "-session"), each with whether a value follows it; they start the program as without them.
struct ToolkitOption {
    const char* name;
    bool value;
};
constexpr ToolkitOption ToolkitOptions[] = {
    {"-platform", true}, {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true}, {"-qwindowtitle", true}, {"-session", true},
    {"-style", true}, {"-stylesheet", true}, {"-display", true}, {"-reverse", false},
    {"-widgetcount", false}, {"-nograb", false}, {"-dograb", false}, {"-sync", false},
};

// Whether the argument is one of the toolkit's options; one that takes a value takes the next
// argument with it unless written "-name=value".
bool ToolkitOptionAt(const std::vector<std::string>& arguments, std::size_t& i)
{
    const std::string& argument = arguments[i];
    for (const ToolkitOption& option : ToolkitOptions) {
        const std::string name = option.name;
        if (option.value && argument.starts_with(name + "="))
            return true;
        if (argument == name) {
            if (option.value && i + 1 < arguments.size())
                ++i;
            return true;
        }
    }
    return false;
}

// An option's value, given as "--name value" or "--name=value"; empty when the option has none (the
// next argument is another option), nothing when the argument is another option.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name)
{
    const std::string& argument = arguments[i];
    if (argument.starts_with(name + "="))
        return argument.substr(name.size() + 1);
    if (argument != name)
        return std::nullopt;
    return i + 1 < arguments.size() && !arguments[i + 1].starts_with("--") ? arguments[++i] : std::string();
}

Request Read(const std::vector<std::string>& arguments)
{
    Request request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            request.help = true;
        else if (argument == "--version")
            request.version = true;
        else if (argument == "--history")
            request.history = true;
        else if (argument == "--json")
            request.json = true;
        else if (std::optional<std::string> batch = OptionValue(arguments, i, "--outcome"))
            request.outcome = std::move(batch);
        else if (std::optional<std::string> since = OptionValue(arguments, i, "--since"))
            request.since = std::move(since);
        else if (ToolkitOptionAt(arguments, i))
            request.toolkitOptions = true;
        else
            request.others.push_back(argument);
    }
    return request;
}

CommandLineAnswer Mistake(const std::string& what)
{
    return {exit_status::BadCommandLine, {}, "talven: " + what + "\n" + Usage};
}

std::string Form(const Outcome& outcome, bool json)
{
    return json ? OutcomeJson(outcome) + "\n" : OutcomeText(outcome);
}

CommandLineAnswer AnswerOutcome(const OutcomeSources& sources, const std::string& idOrHash, bool json)
{
    try {
        const std::optional<Outcome> outcome = FindOutcome(sources, idOrHash);
        if (!outcome)
            return {exit_status::NotFound, {},
                    "talven: no batch \"" + idOrHash + "\" was claimed: neither the history " + sources.historyPath +
                        " nor the batch journal " + sources.journalPath + " holds it\n"};
        if (outcome->state == OutcomeState::Running)
            return {exit_status::Running, Form(*outcome, json),
                    "talven: the batch \"" + idOrHash + "\" is running; ask again once it has ended\n"};
        return {exit_status::Found, Form(*outcome, json), {}};
    } catch (const std::exception& error) {
        return {exit_status::Unreadable, {}, std::string("talven: ") + error.what() + "\n"};
    }
}

CommandLineAnswer AnswerHistory(const OutcomeSources& sources, const std::optional<std::time_t>& since, bool json)
{
    try {
        std::string output;
        for (const Outcome& outcome : HistoryOutcomes(sources, since))
            output += (output.empty() || json ? "" : "\n") + Form(outcome, json);
        return {exit_status::Found, output, {}};
    } catch (const std::exception& error) {
        return {exit_status::Unreadable, {}, std::string("talven: ") + error.what() + "\n"};
    }
}

} // namespace

std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments,
                                                   const OutcomeSources& sources)
{
    const Request request = Read(arguments);
    if (request.help)
        return CommandLineAnswer{exit_status::Found, Usage, {}};
    if (request.version)
        return CommandLineAnswer{exit_status::Found, std::string("TALVEN ") + TALVEN_VERSION + "\n", {}};
    // Left to the program, a mistyped option would start it (and, with another TALVEN running, end
    // quietly): a writer's script must hear of its mistake, and nothing starts.
    if (!request.others.empty())
        return Mistake("unknown argument \"" + request.others.front() + "\"");
    if (!request.outcome && !request.history) {
        if (request.json || request.since)
            return Mistake("--json and --since go with --outcome or --history");
        return std::nullopt;
    }
    if (request.toolkitOptions)
        return Mistake("the toolkit's options go with a start, not with --outcome or --history");
    if (request.outcome && request.history)
        return Mistake("--outcome and --history cannot be asked together");
    if (request.outcome) {
        if (request.outcome->empty())
            return Mistake("--outcome needs a batch id or a sha256");
        if (request.since)
            return Mistake("--since goes with --history");
        return AnswerOutcome(sources, *request.outcome, request.json);
    }
    std::optional<std::time_t> since;
    if (request.since && !(since = ParseIsoTime(*request.since)))
        return Mistake("--since needs a time such as 2026-12-22T10:15:30+03:00, not \"" + *request.since + "\"");
    return AnswerHistory(sources, since, request.json);
}

} // namespace talven
