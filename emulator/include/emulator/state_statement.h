#pragma once

#include "emulator/state_store.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace talven::emulator {

// One use of a prepared statement the connection keeps: reset and unbound when the use ends, so it
// holds no lock and no value into the next one.
class StateStore::Statement {
public:
    Statement(StateStore& store, const char* sql) : db_(store.db_), statement_(store.Prepared(sql)) {}
    ~Statement()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(std::int64_t value)
    {
        Check(sqlite3_bind_int64(statement_, ++bound_, value));
        return *this;
    }
    Statement& Bind(const std::string& value)
    {
        Check(sqlite3_bind_text(statement_, ++bound_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindTotals(const ShiftTotals& t)
    {
        for (std::int64_t amount : t.sales)
            Bind(amount);
        return Bind(t.discounts).Bind(t.surcharges).Bind(t.cashPayments).Bind(t.cardPayments).Bind(t.cashIn)
            .Bind(t.cashInCount).Bind(t.cashOut).Bind(t.cashOutCount).Bind(t.receipts).Bind(t.zeroReceipts)
            .Bind(t.annulled).Bind(t.annulledSum);
    }
    Statement& BindTally(const ReceiptTally& t)
    {
        std::int64_t used = 0;
        for (std::size_t group = 0; group < t.usedGroups.size(); ++group)
            used |= t.usedGroups[group] ? std::int64_t(1) << group : 0;
        Bind(t.items).Bind(t.sales).Bind(t.cashMovements).Bind(t.payments).Bind(used);
        for (std::int64_t amount : t.totals.byGroup)
            Bind(amount);
        return Bind(t.totals.discounts).Bind(t.totals.surcharges).Bind(t.totals.paidCash).Bind(t.totals.paidCard);
    }
    // True while there is a row to read.
    bool Step()
    {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE)
            Fail();
        return false;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    ShiftTotals Totals(int first) const
    {
        ShiftTotals t;
        int c = first;
        for (std::int64_t& amount : t.sales)
            amount = Int(c++);
        for (std::int64_t* field : {&t.discounts, &t.surcharges, &t.cashPayments, &t.cardPayments, &t.cashIn,
                                    &t.cashInCount, &t.cashOut, &t.cashOutCount, &t.receipts, &t.zeroReceipts,
                                    &t.annulled, &t.annulledSum})
            *field = Int(c++);
        return t;
    }
    ReceiptTally Tally(int first) const
    {
        ReceiptTally t;
        int c = first;
        for (std::int64_t* field : {&t.items, &t.sales, &t.cashMovements, &t.payments})
            *field = Int(c++);
        const std::int64_t used = Int(c++);
        for (std::size_t group = 0; group < t.usedGroups.size(); ++group)
            t.usedGroups[group] = (used >> group & 1) != 0;
        for (std::int64_t& amount : t.totals.byGroup) {
            amount = Int(c++);
            t.totals.total += amount;
        }
        for (std::int64_t* field : {&t.totals.discounts, &t.totals.surcharges, &t.totals.paidCash, &t.totals.paidCard})
            *field = Int(c++);
        return t;
    }
    std::vector<FiscalRecord> Records()
    {
        std::vector<FiscalRecord> records;
        while (Step()) {
            FiscalRecord r;
            r.number = Int(0);
            r.openedAt = Int(1);
            r.closedAt = Int(2);
            r.day = Text(3);
            r.grandTotal = Int(4);
            r.document = Int(5);
            r.totals = Totals(6);
            records.push_back(std::move(r));
        }
        return records;
    }

private:
    void Check(int status)
    {
        if (status != SQLITE_OK)
            Fail();
    }
    [[noreturn]] void Fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* statement_;
    int bound_ = 0;
};

} // namespace talven::emulator
