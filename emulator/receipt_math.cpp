/*
 * Does the receipt's arithmetic in whole kopecks. AddToTally keeps running totals as entries
 * arrive, so the order of entries matters: an adjustment is spread only over what the tax groups
 * hold at that moment. Products are divided through MultiplyDivide, which returns quotient and
 * remainder, and rounding is decided from the remainder without floating point.
 */
#include "emulator/receipt_math.h"

#include "emulator/multiply_divide.h"

namespace talven::emulator {
namespace {

// An exact quotient rounded half away from zero, as a kopeck is rounded half up.
std::int64_t Rounded(const Quotient& exact, std::int64_t divisor)
{
    // The remainder carries the sign of the product, so its size is compared and the sign then
    // picks the direction.
    const std::int64_t magnitude = exact.remainder < 0 ? -exact.remainder : exact.remainder;
    // The limit is half the divisor, rounded up for an odd one. With 1000, a remainder of 499 is
    // dropped and 500 moves the result by one; with 5 the limit is 3.
    if (magnitude < divisor - divisor / 2)
        return exact.quotient;
    return exact.quotient + (exact.remainder < 0 ? -1 : 1);
}

// The receipt's figures keep every such quotient in range.
std::int64_t MultiplyDivideRounded(std::int64_t a, std::int64_t b, std::int64_t divisor)
{
    return Rounded(MultiplyDivide(a, b, divisor).value(), divisor);
}

// Largest-remainder spreading: each group gets the floor or the ceiling of its exact share, so no
// group goes below zero when a discount takes at most the whole total.
void Spread(std::array<std::int64_t, TaxGroupCount>& groups, const std::array<bool, TaxGroupCount>& used,
            std::int64_t change)
{
    std::int64_t base = 0;
    for (std::int64_t amount : groups)
        base += amount;
    const std::int64_t sign = change < 0 ? -1 : 1;
    const std::int64_t magnitude = change * sign;
    // With nothing to share in proportion to, as after a full discount, the whole change goes to
    // the first group that had a sale. This also avoids dividing by zero.
    if (base <= 0) {
        std::size_t first = 0;
        while (first + 1 < groups.size() && !used[first])
            ++first;
        groups[first] += change;
        return;
    }
    // Groups of 100, 100 and 100 with a change of -100 get shares of 33 each with remainder 100,
    // and one kopeck is left. The tie goes to the lowest index, giving 66, 67 and 67.
    std::array<std::int64_t, TaxGroupCount> share{};
    std::array<std::int64_t, TaxGroupCount> remainder{};
    std::int64_t left = magnitude;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Quotient exact = MultiplyDivide(magnitude, groups[i], base).value();
        share[i] = exact.quotient;
        remainder[i] = exact.remainder;
        left -= share[i];
    }
    for (; left > 0; --left) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < groups.size(); ++i) {
            if (remainder[i] > remainder[best])
                best = i;
        }
        ++share[best];
        // Below every real remainder, so a group cannot receive a second extra kopeck.
        remainder[best] = -1;
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] += sign * share[i];
}

} // namespace

void AddToTally(ReceiptTally& tally, const ReceiptItem& item)
{
    ReceiptTotals& totals = tally.totals;
    tally.items += 1;
    switch (item.kind) {
    case ItemKind::Sale: {
        // Tax groups count from 1, array slots from 0; AddSale has checked the range.
        const std::size_t group = static_cast<std::size_t>(item.taxGroup - 1);
        totals.byGroup[group] += item.amount;
        tally.usedGroups[group] = true;
        tally.sales += 1;
        break;
    }
    case ItemKind::Adjustment:
        Spread(totals.byGroup, tally.usedGroups, item.amount);
        if (item.amount < 0)
            totals.discounts -= item.amount;
        else
            totals.surcharges += item.amount;
        break;
    case ItemKind::CashMovement:
        tally.cashMovements += 1;
        break;
    case ItemKind::Comment:
        break;
    }
    totals.total = 0;
    for (std::int64_t amount : totals.byGroup)
        totals.total += amount;
}

void AddToTally(ReceiptTally& tally, const Payment& payment)
{
    (payment.type == PaymentType::Cash ? tally.totals.paidCash : tally.totals.paidCard) += payment.amount;
    tally.payments += 1;
}

std::optional<std::int64_t> LineAmount(std::int64_t quantity, std::int64_t price)
{
    const std::optional<Quotient> exact = MultiplyDivide(quantity, price, 1000);
    // A product even a fraction above MaxAmount is refused, although rounding might bring it back
    // to the limit.
    if (!exact || exact->quotient > MaxAmount || (exact->quotient == MaxAmount && exact->remainder > 0))
        return std::nullopt;
    // Quantity 350 at price 9990 gives 3496 with remainder 500, hence 3497 kopecks.
    return Rounded(*exact, 1000);
}

std::int64_t PercentOf(std::int64_t amount, std::int64_t percent)
{
    return MultiplyDivideRounded(amount, percent, 10000);
}

std::int64_t VatOf(int taxGroup, std::int64_t amount)
{
    // The amount already includes the tax, so 20% is 20 parts of 120: 12000 kopecks contain 2000.
    switch (taxGroup) {
    case 1: return MultiplyDivideRounded(amount, 20, 120);
    case 2: return MultiplyDivideRounded(amount, 10, 110);
    default: return 0;
    }
}

std::string TaxGroupName(int taxGroup)
{
    switch (taxGroup) {
    case 1: return "НДС 20%";
    case 2: return "НДС 10%";
    case 3: return "НДС 0%";
    default: return "БЕЗ НДС";
    }
}

std::string TaxGroupLetter(int taxGroup)
{
    static const char* const Letters[] = {"А", "Б", "В", "Г"};
    return Letters[(taxGroup - 1) % TaxGroupCount];
}

} // namespace talven::emulator
