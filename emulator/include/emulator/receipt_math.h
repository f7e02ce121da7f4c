#pragma once

#include "emulator/printer_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace talven::emulator {

// Folds one more entry into a document's figures. Each discount or surcharge is spread over the tax
// groups in proportion to what they held at that moment, so the per-group sums always add up to the
// total; the figures therefore depend on the order the entries arrived in.
void AddToTally(ReceiptTally& tally, const ReceiptItem& item);
void AddToTally(ReceiptTally& tally, const Payment& payment);

// quantity (thousandths) × price, rounded half up to a kopeck; nullopt when above MaxAmount.
std::optional<std::int64_t> LineAmount(std::int64_t quantity, std::int64_t price);

// percent (hundredths of a percent) of amount, rounded half up to a kopeck.
std::int64_t PercentOf(std::int64_t amount, std::int64_t percent);

// The VAT contained in a tax group's amount, and the group's printed name.
std::int64_t VatOf(int taxGroup, std::int64_t amount);
std::string TaxGroupName(int taxGroup);
std::string TaxGroupLetter(int taxGroup);

} // namespace talven::emulator
