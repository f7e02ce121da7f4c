// "FMReport": the fiscal memory's records in a range of shift numbers or of days.
#include "base/text.h"
#include "emulator/calendar_day.h"
#include "emulator/decimal_text.h"
#include "emulator/printer_work.h"
#include "emulator/roll_renderer.h"
#include "emulator/state_store.h"

#include <vector>

namespace talven::emulator {
namespace {

// The parameter texts of ExecProcFP are comma-separated.
std::vector<std::string> SplitParameters(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// The records a request asks for and the range as the report names it; none when malformed.
struct Selection {
    std::vector<FiscalRecord> records;
    std::string range;
};

// "<kind>,0,0,<from>,<to>": shifts from … to.
std::optional<Selection> ByNumber(StateStore& store, const std::vector<std::string>& parts)
{
    const auto from = ParseWholeNumber(parts[3]);
    const auto to = ParseWholeNumber(parts[4]);
    if (ParseWholeNumber(parts[1]) != 0 || ParseWholeNumber(parts[2]) != 0 || !from || !to || *from < 0 || *from > *to)
        return std::nullopt;
    return Selection{store.FiscalRecordsByNumber(*from, *to),
                     "СМЕНЫ С " + std::to_string(*from) + " ПО " + std::to_string(*to)};
}

// "<kind>,<from>,<to>,0,0": the days from … to, as dd.MM.yyyy.
std::optional<Selection> ByDay(StateStore& store, const std::vector<std::string>& parts)
{
    const auto from = ParseDay(parts[1]);
    const auto to = ParseDay(parts[2]);
    if (!from || !to || from->Key() > to->Key() || ParseWholeNumber(parts[3]) != 0 || ParseWholeNumber(parts[4]) != 0)
        return std::nullopt;
    return Selection{store.FiscalRecordsByDay(from->Key(), to->Key()), "С " + parts[1] + " ПО " + parts[2]};
}

} // namespace

// "4,0,0,<from>,<to>" and "2,0,0,<from>,<to>": by shift numbers, full and short;
// "3,<from>,<to>,0,0" and "1,<from>,<to>,0,0": by dates (dd.MM.yyyy), full and short.
void VirtualPrinter::FiscalReport(Work& work, const std::string& parameters)
{
    RequireAdministrator();
    if (IsBlank(parameters))
        throw Refusal(ErrorCode::BadReportRequest, "параметры не заданы");
    const std::vector<std::string> parts = SplitParameters(parameters);
    const auto kind = parts.size() == 5 ? ParseWholeNumber(parts[0]) : std::nullopt;
    if (!kind || *kind < 1 || *kind > 4)
        throw Refusal(ErrorCode::BadReportRequest, Quoted(parameters));
    const bool byNumber = *kind == 2 || *kind == 4;
    const FiscalReportKind variant = *kind >= 3 ? FiscalReportKind::Full : FiscalReportKind::Short;
    const auto selection = byNumber ? ByNumber(work.store, parts) : ByDay(work.store, parts);
    if (!selection)
        throw Refusal(ErrorCode::BadReportRequest, Quoted(parameters));
    AnnulOpenDocument(work);
    work.state.lastDocument += 1;
    Print(work, RenderFiscalReport(Heading(OperatorName(), work.state.lastDocument, work.now), variant,
                                   selection->range, selection->records));
}

} // namespace talven::emulator
