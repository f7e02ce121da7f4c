// "InOut" and the document it makes: cash put into the drawer ("ВНЕСЕНИЕ") or paid out ("ВЫПЛАТА").
#include "emulator/decimal_text.h"
#include "emulator/printer_work.h"
#include "emulator/roll_renderer.h"

namespace talven::emulator {

void VirtualPrinter::CashMovement(Work& work, const std::string& parameters)
{
    const std::size_t comma = parameters.find(',');
    const std::string drawer = parameters.substr(0, comma);
    const std::string amountText = comma == std::string::npos ? std::string() : parameters.substr(comma + 1);
    if (ParseWholeNumber(drawer) != 0)
        throw Refusal(ErrorCode::BadParameter, "денежный ящик " + Quoted(drawer));
    // The amount is in hundredths of the currency unit; a fraction of a hundredth cannot be paid out.
    const auto amount = ParseDecimal(amountText, 0, true);
    if (!amount || *amount == 0 || *amount > MaxAmount || *amount < -MaxAmount)
        throw Refusal(ErrorCode::BadAmount, Quoted(amountText));
    if (!work.receipt)
        throw Refusal(ErrorCode::NoReceipt);
    const ReceiptTally& tally = work.receipt->tally;
    if (tally.sales > 0 || tally.cashMovements > 0 || tally.payments > 0)
        throw Refusal(ErrorCode::WrongDocument, "внесение и выплата оформляются отдельным документом");
    if (work.state.cash + *amount < 0)
        throw Refusal(ErrorCode::NotEnoughCash, "в кассе " + FormatMoney(work.state.cash));
    ReceiptItem item;
    item.kind = ItemKind::CashMovement;
    item.amount = *amount;
    work.Add(item);
}

void VirtualPrinter::EndCashMovement(Work& work)
{
    PrinterState& state = work.state;
    const PrintHeading heading = Heading(CashierName(work.receipt->cashier), state.lastDocument + 1, work.now);
    const OpenReceipt document = work.Whole();
    std::int64_t amount = 0;
    for (const ReceiptItem& item : document.items) {
        if (item.kind == ItemKind::CashMovement)
            amount += item.amount;
    }
    if (state.cash + amount < 0)
        throw Refusal(ErrorCode::NotEnoughCash, "в кассе " + FormatMoney(state.cash));
    state.cash += amount;
    if (amount >= 0) {
        state.shift.cashIn += amount;
        state.shift.cashInCount += 1;
    } else {
        state.shift.cashOut -= amount;
        state.shift.cashOutCount += 1;
    }
    state.lastDocument += 1;
    Print(work, RenderCashMovement(heading, document, amount, state.cash, state.shiftNumber));
    work.Close();
}

} // namespace talven::emulator
