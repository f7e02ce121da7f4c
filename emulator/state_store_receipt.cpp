// The open document in the printer's memory: its heading and figures in the printer's row, its
// entries in tables of their own.
#include "emulator/state_store.h"

#include "emulator/state_columns.h"
#include "emulator/state_statement.h"

#include <utility>

namespace talven::emulator {

std::optional<ReceiptHead> StateStore::LoadReceiptHead()
{
    // The head lives in the single printer row. Three single columns come first, which is why the
    // tally is read from column 3 on.
    Statement query(*this, "SELECT receipt_open, receipt_opened_at, receipt_cashier, " TALLY_COLUMNS
                           " FROM printer WHERE id = 1");
    // A zero receipt_open means no document is open, whatever the other receipt columns hold.
    if (!query.Step() || query.Int(0) == 0)
        return std::nullopt;
    ReceiptHead head;
    head.openedAt = query.Int(1);
    head.cashier = static_cast<int>(query.Int(2));
    head.tally = query.Tally(3);
    return head;
}

void StateStore::SaveReceiptHead(const std::optional<ReceiptHead>& head)
{
    Statement update(*this, "UPDATE printer SET receipt_open = ?, receipt_opened_at = ?, receipt_cashier = ?,"
                            " (" TALLY_COLUMNS ") = (" TALLY_PLACEHOLDERS ") WHERE id = 1");
    // Without a head the row gets 0, 0, cashier 1 and an empty tally. The zero in receipt_open is
    // what makes LoadReceiptHead return nothing afterwards.
    update.Bind(head ? 1 : 0).Bind(head ? head->openedAt : 0).Bind(head ? head->cashier : 1)
        .BindTally(head ? head->tally : ReceiptTally());
    update.Step();
}

// Builds the whole document from a head that LoadReceiptHead has already read, adding the rows of
// both entry tables. The head's tally is not carried over, since the entries themselves are
// loaded.
OpenReceipt StateStore::LoadReceipt(const ReceiptHead& head)
{
    OpenReceipt receipt;
    receipt.openedAt = head.openedAt;
    receipt.cashier = head.cashier;
    // The numeric indexes below follow this column list, so a column added in the middle shifts
    // every index after it. Sorting by seq fixes the order, which SQL does not otherwise promise.
    Statement items(*this, "SELECT kind, name, code, unit, quantity, price, tax_group, department, adjustment,"
                           " value, amount, text FROM receipt_items ORDER BY seq");
    while (items.Step()) {
        ReceiptItem item;
        // Kinds are stored as plain integers. Renumbering ItemKind, AdjustmentKind or PaymentType
        // would change the meaning of rows already saved.
        item.kind = static_cast<ItemKind>(items.Int(0));
        item.name = items.Text(1);
        item.code = items.Text(2);
        item.unit = items.Text(3);
        item.quantity = items.Int(4);
        item.price = items.Int(5);
        item.taxGroup = static_cast<int>(items.Int(6));
        item.department = static_cast<int>(items.Int(7));
        item.adjustment = static_cast<AdjustmentKind>(items.Int(8));
        item.value = items.Int(9);
        item.amount = items.Int(10);
        item.text = items.Text(11);
        receipt.items.push_back(std::move(item));
    }
    Statement payments(*this, "SELECT type, amount FROM receipt_payments ORDER BY seq");
    while (payments.Step())
        receipt.payments.push_back({static_cast<PaymentType>(payments.Int(0)), payments.Int(1)});
    return receipt;
}

void StateStore::AppendItem(const ReceiptItem& item)
{
    // The insert does not name seq, so the database has to supply it, and LoadReceipt relies on it
    // for the order. The twelve binds below follow the column list.
    Statement insert(*this, "INSERT INTO receipt_items (kind, name, code, unit, quantity, price, tax_group,"
                            " department, adjustment, value, amount, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(static_cast<std::int64_t>(item.kind)).Bind(item.name).Bind(item.code).Bind(item.unit)
        .Bind(item.quantity).Bind(item.price).Bind(item.taxGroup).Bind(item.department)
        .Bind(static_cast<std::int64_t>(item.adjustment)).Bind(item.value).Bind(item.amount).Bind(item.text);
    insert.Step();
}

void StateStore::AppendPayment(const Payment& payment)
{
    Statement insert(*this, "INSERT INTO receipt_payments (type, amount) VALUES (?, ?)");
    insert.Bind(static_cast<std::int64_t>(payment.type)).Bind(payment.amount);
    insert.Step();
}

void StateStore::ClearReceiptEntries()
{
    // Both tables are emptied whole, as they hold the entries of one document only. No transaction
    // is opened here, so the two deletes land together only inside the caller's Transaction.
    Statement items(*this, "DELETE FROM receipt_items");
    items.Step();
    Statement payments(*this, "DELETE FROM receipt_payments");
    payments.Step();
}

} // namespace talven::emulator
