#pragma once

#include "emulator/printer_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace talven::emulator {

struct ReceiptTotals {
    std::array<std::int64_t, TaxGroupCount> byGroup{}; // after discounts and surcharges
    std::int64_t discounts = 0;
    std::int64_t surcharges = 0;
    std::int64_t total = 0;
    std::int64_t paidCash = 0;
    std::int64_t paidCard = 0;

    std::int64_t Paid() const { return paidCash + paidCard; }
    std::int64_t Due() const { return total > Paid() ? total - Paid() : 0; }
    std::int64_t Change() const { return Paid() > total ? Paid() - total : 0; }
};

// Replays the document in order: each discount or surcharge is spread over the tax groups in
// proportion to what they held at that moment, so the per-group sums always add up to the total.
ReceiptTotals ComputeTotals(const OpenReceipt& receipt);

// quantity (thousandths) × price, rounded half up to a kopeck; nullopt when above MaxAmount.
std::optional<std::int64_t> LineAmount(std::int64_t quantity, std::int64_t price);

// percent (hundredths of a percent) of amount, rounded half up to a kopeck.
std::int64_t PercentOf(std::int64_t amount, std::int64_t percent);

// The VAT contained in a tax group's amount, and the group's printed name.
std::int64_t VatOf(int taxGroup, std::int64_t amount);
std::string TaxGroupName(int taxGroup);
std::string TaxGroupLetter(int taxGroup);

} // namespace talven::emulator
