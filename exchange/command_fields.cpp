#include "exchange/command_fields.h"

#include "base/error.h"
#include "base/text.h"
#include "exchange/conversions.h"

#include <cmath>
#include <span>

namespace talven {

namespace {

constexpr const char* ZSelectorOfReport21 = "3";
constexpr std::int32_t ZReport21 = 21;
constexpr double HundredthsPerUnit = 100;

// n - 1 in 32-bit two's complement, so the lowest number wraps to the highest.
std::int32_t Previous(std::int32_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - 1u);
}

// A record of 4 fields asks for the full report, one of 5 for the short one; any other asks for none.
constexpr std::size_t FullReportFields = 4;
constexpr std::size_t ShortReportFields = 5;

enum class NumberForm { Decimal, Whole };

// A field of a line that the printer reads as a number.
struct NumberField {
    std::size_t index;
    const char* name;
    NumberForm form;
    bool blankAllowed; // the printer takes a blank field (its default, or what is due)
};

constexpr NumberField SaleNumbers[] = {
    {3, "количество", NumberForm::Decimal, false},
    {4, "цена", NumberForm::Decimal, false},
    {6, "налоговая группа", NumberForm::Whole, true},
    {7, "отдел", NumberForm::Whole, true},
};
constexpr NumberField DiscountNumbers[] = {
    {2, "вид скидки или надбавки", NumberForm::Whole, false},
    {3, "величина скидки или надбавки", NumberForm::Decimal, false},
};
constexpr NumberField PaymentNumbers[] = {
    {2, "вид оплаты", NumberForm::Whole, false},
    {3, "сумма оплаты", NumberForm::Decimal, true},
};

// "поле N (name)", the field as the messages name it.
std::string FieldName(std::size_t index, const char* name)
{
    return "поле " + std::to_string(index) + " (" + name + ")";
}

// The writer's text is joined to the message, never put through a pattern: it may hold a "%s".
std::string Quoted(const std::string& text)
{
    return "«" + text + "»";
}

void CheckNumbers(const CommandRecord& record, std::span<const NumberField> fields, std::size_t line)
{
    for (const NumberField& field : fields) {
        const std::string& text = record.Field(field.index);
        if (field.blankAllowed && IsBlank(text))
            continue;
        const std::string what = FieldName(field.index, field.name);
        if (IsBlank(text))
            throw Error(LineMessage(line, what + " пустое, а должно быть числом"));
        if (field.form == NumberForm::Decimal && !IsPrinterDecimalText(text))
            throw Error(LineMessage(line, what + " должно быть числом, а не " + Quoted(text)));
        if (field.form == NumberForm::Whole && !IsPrinterWholeNumberText(text))
            throw Error(LineMessage(line, what + " должно быть целым числом, а не " + Quoted(text)));
    }
}

void RequireReportFields(const CommandRecord& record, std::size_t line)
{
    if (record.Count() != FullReportFields && record.Count() != ShortReportFields)
        throw Error(LineMessage(line, "отчёт «R» задаётся 4 или 5 полями, а их " + std::to_string(record.Count())));
}

// A date of the range, read by the regional settings; `expected` says what the field must be.
std::chrono::year_month_day ReportDate(const CommandRecord& record, std::size_t index, const char* name,
                                       const char* expected, const RegionalSettings& regional, std::size_t line)
{
    const std::string& text = record.Field(index);
    if (const auto date = TryStrToDate(text, regional))
        return *date;
    throw Error(LineMessage(line, FieldName(index, name) + " должно быть " + expected + " в формате " +
                                      regional.shortDateFormat + ", а не " + Quoted(text)));
}

} // namespace

// The selector "3" gives 21, and others give their number less one: "1" gives 0, "2" gives 1. The
// special case is matched as text, before any conversion.
std::int32_t ZReportNumber(const CommandRecord& record)
{
    const std::string& selector = record.Field(2);
    return selector == ZSelectorOfReport21 ? ZReport21 : Previous(StrToInt(selector));
}

std::string FMReportParameters(const CommandRecord& record, const RegionalSettings& regional)
{
    const std::string& start = record.Field(2);
    if (const auto first = TryStrToInt(start)) {
        const std::int32_t last = StrToInt(record.Field(3));
        const std::string range = std::to_string(*first) + "," + std::to_string(last);
        if (record.Count() == FullReportFields)
            return "4,0,0," + range;
        if (record.Count() == ShortReportFields)
            return "2,0,0," + range;
        return {};
    }
    if (IsDateTimeText(start, regional)) {
        if (record.Count() == FullReportFields)
            return "3," + start + "," + record.Field(3) + ",0,0";
        if (record.Count() == ShortReportFields)
            return "1," + start + "," + record.Field(3) + ",0,0";
    }
    return {};
}

std::string AmountInHundredths(const std::string& text, const RegionalSettings& regional)
{
    const double amount = StrToFloat(text, regional);
    const double hundredths = amount * HundredthsPerUnit;
    // A finite amount can still overflow when multiplied: 1e307 becomes infinite.
    if (!std::isfinite(hundredths))
        throw Error("Floating point overflow");
    return FloatToStrGeneral(hundredths, regional);
}

std::string LineMessage(std::size_t line, const std::string& what)
{
    return FormatMessage("Строка %s файла команд: ", std::to_string(line)) + what;
}

void CheckSaleNumbers(const CommandRecord& record, std::size_t line)
{
    CheckNumbers(record, SaleNumbers, line);
}

void CheckDiscountNumbers(const CommandRecord& record, std::size_t line)
{
    CheckNumbers(record, DiscountNumbers, line);
}

void CheckPaymentNumbers(const CommandRecord& record, std::size_t line)
{
    CheckNumbers(record, PaymentNumbers, line);
}

void CheckReportRange(const CommandRecord& record, const RegionalSettings& regional, std::size_t line)
{
    if (const auto first = TryStrToInt(record.Field(2))) {
        const std::int32_t last = StrToInt(record.Field(3));
        RequireReportFields(record, line);
        if (last < *first)
            throw Error(LineMessage(line, "конец диапазона (поле 3) " + std::to_string(last) +
                                              " меньше начала (поле 2) " + std::to_string(*first)));
        return;
    }
    const auto from = ReportDate(record, 2, "начало отчёта", "номером смены или датой", regional, line);
    const auto to = ReportDate(record, 3, "конец отчёта", "датой", regional, line);
    RequireReportFields(record, line);
    if (to < from)
        throw Error(LineMessage(line, "дата конца отчёта (поле 3) " + Quoted(record.Field(3)) +
                                          " раньше даты начала (поле 2) " + Quoted(record.Field(2))));
}

std::vector<Arg> SaleArguments(const CommandRecord& record)
{
    std::vector<Arg> args;
    // The order of the arguments, not of the record: field 8 goes first and field 2 last. They all
    // go in as field values, so a swap here would not be caught by the compiler.
    for (std::size_t field : {8, 3, 4, 7, 6, 5, 2})
        args.emplace_back(record.Field(field));
    return args;
}

} // namespace talven
