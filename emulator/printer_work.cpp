/*
 * Collects the changes one call makes to the open receipt and writes them to the store in Save,
 * keeping new entries apart from those already stored.
 */
#include "emulator/printer_work.h"

#include "emulator/receipt_math.h"
#include "emulator/state_store.h"

#include <utility>

namespace talven::emulator {

// Needs an open receipt. The tally is updated first, because the item is moved away afterwards.
void VirtualPrinter::Work::Add(ReceiptItem item)
{
    AddToTally(receipt->tally, item);
    addedItems.push_back(std::move(item));
}

void VirtualPrinter::Work::Add(const Payment& payment)
{
    AddToTally(receipt->tally, payment);
    addedPayments.push_back(payment);
}

// Stored entries come first, then this call's, which keeps the printed order.
OpenReceipt VirtualPrinter::Work::Whole() const
{
    OpenReceipt whole = entriesDropped ? OpenReceipt() : store.LoadReceipt(*receipt);
    whole.openedAt = receipt->openedAt;
    whole.cashier = receipt->cashier;
    whole.items.insert(whole.items.end(), addedItems.begin(), addedItems.end());
    whole.payments.insert(whole.payments.end(), addedPayments.begin(), addedPayments.end());
    return whole;
}

void VirtualPrinter::Work::Close()
{
    receipt.reset();
    entriesDropped = true;
    addedItems.clear();
    addedPayments.clear();
}

void VirtualPrinter::Work::Save() const
{
    // Old entries are cleared before new ones are appended; the reverse order would delete both.
    store.SaveState(state);
    if (entriesDropped)
        store.ClearReceiptEntries();
    store.SaveReceiptHead(receipt);
    for (const ReceiptItem& item : addedItems)
        store.AppendItem(item);
    for (const Payment& payment : addedPayments)
        store.AppendPayment(payment);
}

} // namespace talven::emulator
