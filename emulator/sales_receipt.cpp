// Receipts: "BegChk" begins one, sales, discounts, surcharges, comments and payments fill it, "EndChk"
// prints it as a sales or a zero receipt; one left unfinished is annulled when the next document begins.
#include "base/text.h"
#include "emulator/decimal_text.h"
#include "emulator/printer_clock.h"
#include "emulator/printer_work.h"
#include "emulator/receipt_math.h"
#include "emulator/roll_renderer.h"

#include <utility>

namespace talven::emulator {
namespace {

// AddSale accepts departments from 1 up to and including this number.
constexpr std::int64_t DepartmentCount = 16;

// A small whole number from a text argument: a tax group, a kind, a payment type. Empty gives `empty`.
std::optional<std::int64_t> Choice(const std::string& text, std::optional<std::int64_t> empty = std::nullopt)
{
    // A blank argument is separated from an unreadable one, since only the blank may fall back to
    // a default. Without a default both give nullopt, and the caller refuses them alike.
    if (IsBlank(text))
        return empty;
    return ParseWholeNumber(text);
}

// Call this before anything that reads the receipt, since the later checks dereference it. A
// document that already holds a cash movement cannot take sales, adjustments or payments.
void RequireDocumentForLines(const std::optional<ReceiptHead>& receipt)
{
    if (!receipt)
        throw Refusal(ErrorCode::NoReceipt);
    if (receipt->tally.cashMovements > 0)
        throw Refusal(ErrorCode::WrongDocument, "документ внесения или выплаты");
}

// Sales, discounts and surcharges come before the payment.
void RequireNoPayment(const ReceiptHead& receipt)
{
    // A later sale or discount would change the total against which AddPayment has already checked
    // a card payment.
    if (receipt.tally.payments > 0)
        throw Refusal(ErrorCode::WrongDocument, "оплата чека уже начата");
}

// Comments do not count as sales, so a receipt holding only comments can be neither discounted nor
// paid.
void RequireSales(const ReceiptHead& receipt)
{
    if (receipt.tally.sales == 0)
        throw Refusal(ErrorCode::NoSales);
}

} // namespace

// Called before a new receipt or a report begins. An annulled document still uses up a document
// and a receipt number and is printed, but only the annulled count and sum change: sales, cash and
// the grand total stay as they were.
void VirtualPrinter::AnnulOpenDocument(Work& work)
{
    if (!work.receipt)
        return;
    // A document with nothing on it yet has nothing to annul.
    if (work.receipt->tally.Empty()) {
        work.Close();
        return;
    }
    PrinterState& state = work.state;
    // Refers into the open receipt, so Close has to wait until the rendering has used it.
    const ReceiptTotals& totals = work.receipt->tally.totals;
    state.lastDocument += 1;
    state.lastReceipt += 1;
    state.shift.annulled += 1;
    state.shift.annulledSum += totals.total;
    Print(work, RenderReceipt(Heading(CashierName(work.receipt->cashier), state.lastDocument, work.now), work.Whole(),
                              totals, state.shiftNumber, state.lastReceipt, true));
    work.Close();
}

void VirtualPrinter::BeginReceipt(Work& work, const std::string&)
{
    const PrinterState& state = work.state;
    // Both checks come before the annulment, so a refused call leaves the earlier document open
    // and prints nothing. A shift aged exactly ShiftLimitSeconds is still accepted.
    if (!state.shiftOpen)
        throw Refusal(ErrorCode::ShiftClosed);
    if (work.now - state.shiftOpenedAt > ShiftLimitSeconds)
        throw Refusal(ErrorCode::ShiftExpired, "смена " + std::to_string(state.shiftNumber) + " открыта " +
                                                   FormatDateTime(state.shiftOpenedAt));
    AnnulOpenDocument(work);
    ReceiptHead receipt;
    receipt.openedAt = work.now;
    // Zero marks the administrator. The number is kept with the receipt, so the name printed at
    // the end is that of whoever began it.
    receipt.cashier = role_ == Role::Administrator ? 0 : cashier_;
    work.receipt = receipt;
}

void VirtualPrinter::EndReceipt(Work& work, const std::string&)
{
    if (!work.receipt)
        throw Refusal(ErrorCode::NoReceipt);
    // The kind of document is settled by its entries, not when it was begun: one cash movement is
    // enough to make it a cash document.
    if (work.receipt->tally.cashMovements > 0)
        EndCashMovement(work);
    else
        EndSalesReceipt(work);
}

// A receipt with sales, or a zero receipt (nothing but comments).
void VirtualPrinter::EndSalesReceipt(Work& work)
{
    PrinterState& state = work.state;
    const ReceiptTally tally = work.receipt->tally;
    const ReceiptTotals& totals = tally.totals;
    // The number is taken one ahead because the counters move only after the payment check below;
    // a refusal uses up no number.
    const PrintHeading heading = Heading(CashierName(work.receipt->cashier), state.lastDocument + 1, work.now);
    // A zero receipt has a total of zero, so nothing is due and it passes.
    if (totals.Due() > 0)
        throw Refusal(ErrorCode::PaymentShort, "итог " + FormatMoney(totals.total) + ", оплачено " + FormatMoney(totals.Paid()));
    if (tally.sales > 0) {
        // Change is handed back from cash. With a total of 15000, 10000 by card and 10000 in cash,
        // the change is 5000 and the drawer keeps 5000. It cannot go below zero, as AddPayment
        // limits a card payment to what is due.
        const std::int64_t cashKept = totals.paidCash - totals.Change();
        for (std::size_t group = 0; group < state.shift.sales.size(); ++group)
            state.shift.sales[group] += totals.byGroup[group];
        state.shift.discounts += totals.discounts;
        state.shift.surcharges += totals.surcharges;
        state.shift.cashPayments += cashKept;
        state.shift.cardPayments += totals.paidCard;
        state.shift.receipts += 1;
        state.grandTotal += totals.total;
        state.cash += cashKept;
    } else {
        state.shift.zeroReceipts += 1;
    }
    // Zero receipts take a number from the same sequence as sales.
    state.lastReceipt += 1;
    state.lastDocument += 1;
    Print(work, RenderReceipt(heading, work.Whole(), totals, state.shiftNumber, state.lastReceipt, false));
    work.Close();
}

// Inside an open receipt the text becomes one of its entries and is printed with it. Otherwise it
// is printed at once as a document with its own number, and this method asks for no open shift.
void VirtualPrinter::Comment(Work& work, const std::string& text)
{
    if (work.receipt) {
        ReceiptItem item;
        item.kind = ItemKind::Comment;
        item.text = text;
        work.Add(item);
        return;
    }
    work.state.lastDocument += 1;
    Print(work, RenderComment(Heading(OperatorName(), work.state.lastDocument, work.now), text));
}

// The arguments are all checked before the item is built, so a refused sale leaves the receipt as
// it was.
void VirtualPrinter::AddSale(Work& work, const std::string& code, const std::string& quantity,
                             const std::string& price, const std::string& department, const std::string& taxGroup,
                             const std::string& unit, const std::string& name)
{
    RequireDocumentForLines(work.receipt);
    RequireNoPayment(*work.receipt);
    if (IsBlank(name))
        throw Refusal(ErrorCode::BadName);
    // Kept in thousandths, so one and a half becomes 1500, while the price below is kept in
    // kopecks.
    const auto q = ParseDecimal(quantity, 3);
    if (!q || *q <= 0)
        throw Refusal(ErrorCode::BadQuantity, Quoted(quantity));
    const auto p = ParseDecimal(price, 2);
    if (!p)
        throw Refusal(ErrorCode::BadPrice, Quoted(price));
    // A blank tax group or department means number 1; text that is not a number is refused.
    const auto group = Choice(taxGroup, 1);
    if (!group || *group < 1 || *group > TaxGroupCount)
        throw Refusal(ErrorCode::BadTaxGroup, Quoted(taxGroup));
    const auto section = Choice(department, 1);
    if (!section || *section < 1 || *section > DepartmentCount)
        throw Refusal(ErrorCode::BadDepartment, Quoted(department));
    const auto amount = LineAmount(*q, *p);
    // The line alone and the receipt with it must both stay within MaxAmount. The first test also
    // guards the reading of the amount in the second.
    if (!amount || work.receipt->tally.totals.total + *amount > MaxAmount)
        throw Refusal(ErrorCode::BadAmount, "сумма чека больше " + FormatMoney(MaxAmount));
    ReceiptItem item;
    item.kind = ItemKind::Sale;
    item.name = name;
    item.code = code;
    item.unit = unit;
    item.quantity = *q;
    item.price = *p;
    item.taxGroup = static_cast<int>(*group);
    item.department = static_cast<int>(*section);
    item.amount = *amount;
    work.Add(std::move(item));
}

// Works on the whole receipt only, so any target but zero is refused. The change is computed from
// the total at this moment, and sales added later are not affected by it.
void VirtualPrinter::AddAdjustment(Work& work, const std::string& kind, const std::string& value, std::int32_t target)
{
    RequireDocumentForLines(work.receipt);
    RequireSales(*work.receipt);
    RequireNoPayment(*work.receipt);
    if (target != 0)
        throw Refusal(ErrorCode::BadParameter, "скидка или надбавка применяется к чеку (0), получено " +
                                                   std::to_string(target));
    const auto k = Choice(kind);
    if (!k || *k < 0 || *k > 3)
        throw Refusal(ErrorCode::BadAdjustmentKind, Quoted(kind));
    const auto adjustment = static_cast<AdjustmentKind>(*k);
    const bool percent = adjustment == AdjustmentKind::DiscountPercent || adjustment == AdjustmentKind::SurchargePercent;
    const bool discount = adjustment == AdjustmentKind::DiscountPercent || adjustment == AdjustmentKind::DiscountAmount;
    const auto v = ParseDecimal(value, 2);
    // Two decimals serve both meanings: hundredths of a percent, where 10000 is the full 100%, or
    // kopecks.
    if (!v || *v <= 0 || *v > (percent ? 10000 : MaxAmount))
        throw Refusal(ErrorCode::BadAdjustmentValue, Quoted(value));
    const std::int64_t total = work.receipt->tally.totals.total;
    // Ten percent is 1000, which on a total of 15000 gives 1500.
    const std::int64_t change = percent ? PercentOf(total, *v) : *v;
    // A discount may equal the total and bring it to zero, but not pass it; Spread relies on this
    // to keep the groups from going negative.
    if (discount && change > total)
        throw Refusal(ErrorCode::AdjustmentTooLarge, "скидка " + FormatMoney(change) + ", итог " + FormatMoney(total));
    if (!discount && total + change > MaxAmount)
        throw Refusal(ErrorCode::BadAmount, "сумма чека больше " + FormatMoney(MaxAmount));
    ReceiptItem item;
    item.kind = ItemKind::Adjustment;
    item.adjustment = adjustment;
    item.value = *v;
    // Discounts are stored negative, and both the tally and the printed line tell them from
    // surcharges by this sign.
    item.amount = discount ? -change : change;
    work.Add(item);
}

// May be called several times, each payment lowering what is due for the next, so cash and card
// can be mixed.
void VirtualPrinter::AddPayment(Work& work, const std::string& type, const std::string& amount)
{
    RequireDocumentForLines(work.receipt);
    RequireSales(*work.receipt);
    const auto t = Choice(type);
    if (!t || *t < 0 || *t > 1)
        throw Refusal(ErrorCode::BadPaymentType, Quoted(type));
    const ReceiptTotals& totals = work.receipt->tally.totals;
    // No amount pays exactly what is still due.
    const auto paid = IsBlank(amount) ? std::optional<std::int64_t>(totals.Due()) : ParseDecimal(amount, 2);
    // Zero is allowed only when it came from a blank amount on a receipt already paid in full; a
    // typed zero is refused.
    if (!paid || *paid > MaxAmount || (*paid <= 0 && !IsBlank(amount)))
        throw Refusal(ErrorCode::BadAmount, Quoted(amount));
    const auto paymentType = static_cast<PaymentType>(*t);
    // Only cash may exceed the sum due, because change is given in cash.
    if (paymentType == PaymentType::Card && *paid > totals.Due())
        throw Refusal(ErrorCode::CardOverpayment, "к оплате " + FormatMoney(totals.Due()) + ", получено " + FormatMoney(*paid));
    // A blank amount with nothing due succeeds without recording a payment.
    if (*paid > 0)
        work.Add(Payment{paymentType, *paid});
}

} // namespace talven::emulator
