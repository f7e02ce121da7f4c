#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talven::emulator {

// Amounts are whole kopecks; quantities are thousandths; percentages are hundredths of a percent.
inline constexpr int TaxGroupCount = 4;
// The largest amount a line, a receipt or a cash movement may reach (9 999 999 999,99).
inline constexpr std::int64_t MaxAmount = 999'999'999'999;

// What a shift has done so far; printed by the X and Z reports and kept in each fiscal record.
struct ShiftTotals {
    std::array<std::int64_t, TaxGroupCount> sales{}; // per tax group, after discounts and surcharges
    std::int64_t discounts = 0;
    std::int64_t surcharges = 0;
    std::int64_t cashPayments = 0; // cash kept: paid minus change
    std::int64_t cardPayments = 0;
    std::int64_t cashIn = 0;
    std::int64_t cashInCount = 0;
    std::int64_t cashOut = 0;
    std::int64_t cashOutCount = 0;
    std::int64_t receipts = 0;     // sales receipts
    std::int64_t zeroReceipts = 0;
    std::int64_t annulled = 0;
    std::int64_t annulledSum = 0;

    std::int64_t SalesTotal() const
    {
        std::int64_t total = 0;
        for (std::int64_t amount : sales)
            total += amount;
        return total;
    }
};

struct PrinterState {
    bool shiftOpen = false;
    std::int64_t shiftNumber = 0;   // the open shift, else the last one closed (0: none yet)
    std::int64_t shiftOpenedAt = 0; // seconds since the epoch
    std::int64_t lastDocument = 0;  // every printed document counts; never reset
    std::int64_t lastReceipt = 0;   // receipts of the current shift
    std::int64_t grandTotal = 0;    // all sales ever; never reset
    std::int64_t cash = 0;          // in the drawer
    ShiftTotals shift;
};

enum class ItemKind { Sale = 0, Adjustment = 1, Comment = 2, CashMovement = 3 };

enum class AdjustmentKind { DiscountPercent = 0, DiscountAmount = 1, SurchargePercent = 2, SurchargeAmount = 3 };

enum class PaymentType { Cash = 0, Card = 1 };

// One entry of the open document, in the order it arrived.
struct ReceiptItem {
    ItemKind kind = ItemKind::Sale;
    std::string name;            // Sale
    std::string code;            // Sale: article code, may be empty
    std::string unit;            // Sale: unit of measure, may be empty
    std::int64_t quantity = 0;   // Sale
    std::int64_t price = 0;      // Sale
    int taxGroup = 1;            // Sale: 1..TaxGroupCount
    int department = 1;          // Sale
    AdjustmentKind adjustment = AdjustmentKind::DiscountPercent;
    std::int64_t value = 0;      // Adjustment: hundredths of a percent or kopecks, as the kind says
    std::int64_t amount = 0;     // Sale: line sum; Adjustment: signed change of the total; CashMovement: signed
    std::string text;            // Comment
};

struct Payment {
    PaymentType type = PaymentType::Cash;
    std::int64_t amount = 0;
};

// A document's figures: per tax group after discounts and surcharges, and what was paid.
struct ReceiptTotals {
    std::array<std::int64_t, TaxGroupCount> byGroup{};
    std::int64_t discounts = 0;
    std::int64_t surcharges = 0;
    std::int64_t total = 0;
    std::int64_t paidCash = 0;
    std::int64_t paidCard = 0;

    std::int64_t Paid() const { return paidCash + paidCard; }
    std::int64_t Due() const { return total > Paid() ? total - Paid() : 0; }
    std::int64_t Change() const { return Paid() > total ? Paid() - total : 0; }
};

// The open document's running figures, kept beside its entries so that a sale, a discount or a
// payment is checked and added without reading the entries back.
struct ReceiptTally {
    ReceiptTotals totals;
    std::array<bool, TaxGroupCount> usedGroups{}; // groups with a sale, even where discounts left 0
    std::int64_t items = 0;
    std::int64_t sales = 0;
    std::int64_t cashMovements = 0;
    std::int64_t payments = 0;

    bool Empty() const { return items == 0 && payments == 0; }
};

// The open document without its entries: what every operation on it reads.
struct ReceiptHead {
    std::int64_t openedAt = 0;
    int cashier = 1;
    ReceiptTally tally;
};

// The document begun by BegChk and not yet ended, with every entry: read to print it.
struct OpenReceipt {
    std::int64_t openedAt = 0;
    int cashier = 1;
    std::vector<ReceiptItem> items;
    std::vector<Payment> payments;

    bool Has(ItemKind kind) const
    {
        for (const ReceiptItem& item : items) {
            if (item.kind == kind)
                return true;
        }
        return false;
    }
};

// One shift closing in the fiscal memory; written once by the Z report, never changed.
struct FiscalRecord {
    std::int64_t number = 0;
    std::int64_t openedAt = 0;
    std::int64_t closedAt = 0;
    std::string day; // "yyyy-MM-dd" of closedAt, local time
    ShiftTotals totals;
    std::int64_t grandTotal = 0;
    std::int64_t document = 0; // the Z report's document number
};

} // namespace talven::emulator
