/*
 * Lays out the printed documents as text for the roll. The Render functions read what they are
 * given and change no printer state, so numbering and totals are the caller's work. Begin opens
 * every document except a standalone comment, and End closes them all with the time and document
 * number. Between them come item lines, shift totals or fiscal records, built by the helpers above
 * the Render functions.
 */
#include "emulator/roll_renderer.h"

#include "emulator/decimal_text.h"
#include "emulator/printer_clock.h"
#include "emulator/text_layout.h"

namespace talven::emulator {
namespace {

// Appended rather than prepended: GCC 12 at -O3 reports a false overlap (-Wrestrict) for a
// one-character literal put before a temporary string.
std::string Sum(std::int64_t amount)
{
    std::string sum = "=";
    sum += FormatMoney(amount);
    return sum;
}

// Only the caller's title differs between documents; the header, model and factory number come
// from the heading.
std::string Begin(const PrintHeading& heading, const std::string& title)
{
    std::string out = Rule('=');
    out += Centered(heading.header);
    out += Columns(heading.model, "ЗН " + heading.factoryNumber);
    out += Centered(title);
    return out;
}

// The number is taken from the heading as it stands, so the caller must settle the document's
// number before building the heading.
std::string End(const PrintHeading& heading)
{
    return Columns(FormatDateTime(heading.time), "Док " + std::to_string(heading.document)) + "\n";
}

// Takes hundredths of a percent, so 1000 is ten percent.
std::string Percent(std::int64_t hundredths) { return FormatDecimal(hundredths, 2, 0) + "%"; }

// Picks out the comments alone. A cash movement prints its amount in RenderCashMovement, so its
// other entries are passed over here.
std::string Comments(const OpenReceipt& receipt)
{
    std::string out;
    for (const ReceiptItem& item : receipt.items) {
        if (item.kind == ItemKind::Comment) {
            for (const std::string& line : Wrapped(item.text))
                out += line + "\n";
        }
    }
    return out;
}

// Gives the lines of one receipt entry, which RenderReceipt joins in the order they were added.
std::string ItemLines(const ReceiptItem& item)
{
    switch (item.kind) {
    case ItemKind::Sale: {
        std::string out;
        for (const std::string& line : Wrapped(item.name))
            out += line + "\n";
        if (!item.code.empty())
            out += "  Код " + item.code + "\n";
        // Quantities keep all three decimals, as fiscal receipts print them: "0,350 кг", "2,000 шт".
        std::string quantity = "  " + FormatDecimal(item.quantity, 3, 3);
        if (!item.unit.empty())
            quantity += " " + item.unit;
        // The amount is the one stored with the sale, not recalculated from quantity and price, so
        // paper and totals cannot differ by a rounding. The letter ties the line to its tax group
        // below.
        out += Columns(quantity + " × " + FormatMoney(item.price), Sum(item.amount) + " " + TaxGroupLetter(item.taxGroup));
        return out;
    }
    case ItemKind::Adjustment: {
        // The sign of the stored amount decides the wording. A discount of 1500 kopecks is held as
        // -1500 and printed as a minus followed by the positive figure.
        const bool discount = item.amount < 0;
        std::string label = discount ? "СКИДКА" : "НАДБАВКА";
        // For the percent kinds item.value is a rate; for the other kinds it is a sum in kopecks,
        // already printed on the right, so only a rate is added to the label.
        if (item.adjustment == AdjustmentKind::DiscountPercent || item.adjustment == AdjustmentKind::SurchargePercent)
            label += " " + Percent(item.value);
        return Columns(label, (discount ? "-" : "+") + FormatMoney(discount ? -item.amount : item.amount));
    }
    case ItemKind::Comment: {
        std::string out;
        for (const std::string& line : Wrapped(item.text))
            out += line + "\n";
        return out;
    }
    // Adds no line to a receipt; the function then returns an empty string.
    case ItemKind::CashMovement:
        break;
    }
    return {};
}

std::string TaxLines(const std::array<std::int64_t, TaxGroupCount>& byGroup)
{
    std::string out;
    for (int group = 1; group <= TaxGroupCount; ++group) {
        const std::int64_t amount = byGroup[static_cast<std::size_t>(group - 1)];
        // Unlike the shift totals, a receipt leaves out groups that hold nothing.
        if (amount == 0)
            continue;
        // Groups 1 and 2 carry a tax, so they print the VAT inside the amount: 12000 kopecks in
        // group 1 print as 2000. The remaining groups print the amount itself.
        const bool taxed = group <= 2;
        out += Columns("  " + TaxGroupLetter(group) + " " + (taxed ? "СУММА " : "") + TaxGroupName(group),
                       Sum(taxed ? VatOf(group, amount) : amount));
    }
    return out;
}

// The figures the X and Z reports and the full fiscal report print for a shift.
std::string TotalsBlock(const ShiftTotals& t)
{
    std::string out;
    // Every group is printed, zero or not, and with its full sales sum rather than the tax in it.
    for (int group = 1; group <= TaxGroupCount; ++group)
        out += Columns(TaxGroupLetter(group) + " " + TaxGroupName(group), Sum(t.sales[static_cast<std::size_t>(group - 1)]));
    out += Columns("СКИДКИ", Sum(t.discounts));
    out += Columns("НАДБАВКИ", Sum(t.surcharges));
    out += Columns("ИТОГ ПРОДАЖ", Sum(t.SalesTotal()));
    out += Columns("НАЛИЧНЫМИ", Sum(t.cashPayments));
    out += Columns("БЕЗНАЛИЧНЫМИ", Sum(t.cardPayments));
    out += Columns("ВНЕСЕНИЙ " + std::to_string(t.cashInCount), Sum(t.cashIn));
    out += Columns("ВЫПЛАТ " + std::to_string(t.cashOutCount), Sum(t.cashOut));
    out += Columns("ЧЕКОВ ПРОДАЖИ", std::to_string(t.receipts));
    out += Columns("НУЛЕВЫХ ЧЕКОВ", std::to_string(t.zeroReceipts));
    out += Columns("АННУЛИРОВАНО " + std::to_string(t.annulled), Sum(t.annulledSum));
    return out;
}

} // namespace

// Serves finished, zero and annulled receipts. The totals come from the caller's tally and are not
// recomputed from the items, while both numbers must already be the ones assigned to this receipt.
std::string RenderReceipt(const PrintHeading& heading, const OpenReceipt& receipt, const ReceiptTotals& totals,
                          std::int64_t shift, std::int64_t receiptNumber, bool annulled)
{
    std::string out = Begin(heading, "КАССОВЫЙ ЧЕК. ПРИХОД");
    out += Columns("Смена " + std::to_string(shift), "Чек " + std::to_string(receiptNumber));
    out += heading.operatorName + "\n";
    out += Rule('-');
    const bool hasSales = receipt.Has(ItemKind::Sale);
    // Adds up sales only, and is printed once, just before the first adjustment. Sales of 10000
    // and 5000 followed by a discount of 1500 show a subtotal of 15000 and a total of 13500. A
    // sale after that adjustment counts in the total but brings no second subtotal.
    std::int64_t subtotal = 0;
    bool subtotalShown = false;
    for (const ReceiptItem& item : receipt.items) {
        if (item.kind == ItemKind::Adjustment && !subtotalShown) {
            out += Columns("ПОДЫТОГ", Sum(subtotal));
            subtotalShown = true;
        }
        if (item.kind == ItemKind::Sale)
            subtotal += item.amount;
        out += ItemLines(item);
    }
    out += Rule('-');
    out += Columns("ИТОГ", Sum(totals.total));
    // An annulled receipt shows its entries and total, but no payments, change or taxes, even if a
    // payment had been entered.
    if (annulled) {
        out += Centered("ЧЕК АННУЛИРОВАН");
    } else {
        for (const Payment& payment : receipt.payments)
            out += Columns(payment.type == PaymentType::Cash ? "НАЛИЧНЫМИ" : "БЕЗНАЛИЧНЫМИ", Sum(payment.amount));
        // A zero receipt sells nothing, so it has no change line.
        if (hasSales)
            out += Columns("СДАЧА", Sum(totals.Change()));
        out += TaxLines(totals.byGroup);
    }
    return out + End(heading);
}

std::string RenderCashMovement(const PrintHeading& heading, const OpenReceipt& document, std::int64_t amount,
                               std::int64_t cashAfter, std::int64_t shift)
{
    // The sign of the amount chooses between paying in and paying out, with zero counted as paying
    // in. The sum is printed below without its sign, since the title already tells the direction.
    std::string out = Begin(heading, amount >= 0 ? "ВНЕСЕНИЕ" : "ВЫПЛАТА");
    out += "Смена " + std::to_string(shift) + "\n";
    out += heading.operatorName + "\n";
    out += Rule('-');
    out += Comments(document);
    out += Columns("СУММА", Sum(amount >= 0 ? amount : -amount));
    out += Columns("НАЛИЧНЫХ В КАССЕ", Sum(cashAfter));
    return out + End(heading);
}

std::string RenderShiftOpening(const PrintHeading& heading, std::int64_t shift)
{
    std::string out = Begin(heading, "ОТКРЫТИЕ СМЕНЫ");
    out += Columns("Смена", std::to_string(shift));
    out += heading.operatorName + "\n";
    return out + End(heading);
}

// One layout serves both reports: a fiscalRecord of zero means an X report, any other value a Z
// report with that record number. CloseShift passes the shift number, which OpenShift raises to at
// least 1 on a fresh state.
std::string RenderShiftReport(const PrintHeading& heading, const PrinterState& state, std::int64_t fiscalRecord)
{
    const bool z = fiscalRecord != 0;
    std::string out = Begin(heading, z ? "Z-ОТЧЕТ. ЗАКРЫТИЕ СМЕНЫ" : "X-ОТЧЕТ");
    out += heading.operatorName + "\n";
    // An X report may also be printed between shifts. It then says the shift is closed and, as
    // CloseShift has reset the totals, shows zeros.
    if (state.shiftOpen || z) {
        out += Columns("Смена " + std::to_string(state.shiftNumber), "с " + FormatDateTime(state.shiftOpenedAt));
    } else {
        out += Columns("Смена " + std::to_string(state.shiftNumber), "ЗАКРЫТА");
    }
    out += Rule('-');
    out += TotalsBlock(state.shift);
    out += Columns("НАЛИЧНЫХ В КАССЕ", Sum(state.cash));
    out += Columns("НЕОБНУЛЯЕМЫЙ ИТОГ", Sum(state.grandTotal));
    if (z) {
        out += Columns("ЗАПИСЬ ФП", std::to_string(fiscalRecord));
        out += Centered("СМЕНА ЗАКРЫТА");
    }
    return out + End(heading);
}

// The range is printed as the caller worded it; the records are neither filtered nor sorted here.
std::string RenderFiscalReport(const PrintHeading& heading, FiscalReportKind kind, const std::string& range,
                               const std::vector<FiscalRecord>& records)
{
    std::string out = Begin(heading, kind == FiscalReportKind::Full ? "ОТЧЕТ ФП ПОЛНЫЙ" : "ОТЧЕТ ФП СОКРАЩЕННЫЙ");
    out += Centered(range);
    out += heading.operatorName + "\n";
    std::int64_t periodTotal = 0;
    for (const FiscalRecord& record : records) {
        // Summed for both kinds of report, because the closing total is the same whether the
        // shifts are printed in full or as one line each.
        periodTotal += record.totals.SalesTotal();
        if (kind == FiscalReportKind::Full) {
            out += Rule('-');
            out += Columns("СМЕНА " + std::to_string(record.number), FormatDateTime(record.closedAt));
            out += Columns("открыта", FormatDateTime(record.openedAt));
            out += TotalsBlock(record.totals);
            out += Columns("НЕОБНУЛЯЕМЫЙ ИТОГ", Sum(record.grandTotal));
            out += Columns("Z-ОТЧЕТ, ДОК", std::to_string(record.document));
        } else {
            out += Columns(std::to_string(record.number) + "  " + FormatDate(record.closedAt), Sum(record.totals.SalesTotal()));
        }
    }
    out += Rule('-');
    // An empty period prints a notice in place of a count and a total of zero.
    if (records.empty()) {
        out += Centered("ЗАПИСЕЙ НЕТ");
    } else {
        out += Columns("ЗАПИСЕЙ", std::to_string(records.size()));
        out += Columns("ИТОГО ЗА ПЕРИОД", Sum(periodTotal));
    }
    return out + End(heading);
}

// Has no header or title: the heading only supplies the closing line.
std::string RenderComment(const PrintHeading& heading, const std::string& text)
{
    std::string out = Rule('=');
    for (const std::string& line : Wrapped(text))
        out += line + "\n";
    return out + End(heading);
}

} // namespace talven::emulator
