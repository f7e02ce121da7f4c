#include "emulator/state_store.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace talven::emulator {
namespace {

// Kept in the database's user_version, so that a printer refuses a state written by a newer version,
// whose tables it does not know.
constexpr int SchemaVersion = 1;

// The totals columns, in the order BindTotals and Totals use.
#define TOTALS_COLUMNS                                                                                       \
    "sales_1, sales_2, sales_3, sales_4, discounts, surcharges, cash_payments, card_payments, cash_in, "      \
    "cash_in_count, cash_out, cash_out_count, receipts, zero_receipts, annulled, annulled_sum"
#define TOTALS_DEFINITIONS                                                                                   \
    "sales_1 INTEGER NOT NULL DEFAULT 0, sales_2 INTEGER NOT NULL DEFAULT 0, "                              \
    "sales_3 INTEGER NOT NULL DEFAULT 0, sales_4 INTEGER NOT NULL DEFAULT 0, "                              \
    "discounts INTEGER NOT NULL DEFAULT 0, surcharges INTEGER NOT NULL DEFAULT 0, "                         \
    "cash_payments INTEGER NOT NULL DEFAULT 0, card_payments INTEGER NOT NULL DEFAULT 0, "                  \
    "cash_in INTEGER NOT NULL DEFAULT 0, cash_in_count INTEGER NOT NULL DEFAULT 0, "                        \
    "cash_out INTEGER NOT NULL DEFAULT 0, cash_out_count INTEGER NOT NULL DEFAULT 0, "                      \
    "receipts INTEGER NOT NULL DEFAULT 0, zero_receipts INTEGER NOT NULL DEFAULT 0, "                       \
    "annulled INTEGER NOT NULL DEFAULT 0, annulled_sum INTEGER NOT NULL DEFAULT 0"
#define TOTALS_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

// The open document's figures, in the order BindTally and Tally use. Bit n of receipt_groups_used:
// tax group n + 1 had a sale.
#define TALLY_COLUMNS                                                                                        \
    "receipt_items, receipt_sales, receipt_cash_movements, receipt_payments, receipt_groups_used, "          \
    "receipt_group_1, receipt_group_2, receipt_group_3, receipt_group_4, receipt_discounts, "                \
    "receipt_surcharges, receipt_paid_cash, receipt_paid_card"
#define TALLY_DEFINITIONS                                                                                    \
    "receipt_items INTEGER NOT NULL DEFAULT 0, receipt_sales INTEGER NOT NULL DEFAULT 0, "                  \
    "receipt_cash_movements INTEGER NOT NULL DEFAULT 0, receipt_payments INTEGER NOT NULL DEFAULT 0, "      \
    "receipt_groups_used INTEGER NOT NULL DEFAULT 0, "                                                       \
    "receipt_group_1 INTEGER NOT NULL DEFAULT 0, receipt_group_2 INTEGER NOT NULL DEFAULT 0, "              \
    "receipt_group_3 INTEGER NOT NULL DEFAULT 0, receipt_group_4 INTEGER NOT NULL DEFAULT 0, "              \
    "receipt_discounts INTEGER NOT NULL DEFAULT 0, receipt_surcharges INTEGER NOT NULL DEFAULT 0, "         \
    "receipt_paid_cash INTEGER NOT NULL DEFAULT 0, receipt_paid_card INTEGER NOT NULL DEFAULT 0"
#define TALLY_PLACEHOLDERS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"

const char* const Schema =
    "CREATE TABLE IF NOT EXISTS printer ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " shift_open INTEGER NOT NULL DEFAULT 0, shift_number INTEGER NOT NULL DEFAULT 0,"
    " shift_opened_at INTEGER NOT NULL DEFAULT 0, last_document INTEGER NOT NULL DEFAULT 0,"
    " last_receipt INTEGER NOT NULL DEFAULT 0, grand_total INTEGER NOT NULL DEFAULT 0,"
    " cash INTEGER NOT NULL DEFAULT 0, objects INTEGER NOT NULL DEFAULT 0,"
    " receipt_open INTEGER NOT NULL DEFAULT 0, receipt_opened_at INTEGER NOT NULL DEFAULT 0,"
    " receipt_cashier INTEGER NOT NULL DEFAULT 1, " TALLY_DEFINITIONS ", " TOTALS_DEFINITIONS ");"
    "INSERT OR IGNORE INTO printer (id) VALUES (1);"
    "CREATE TABLE IF NOT EXISTS receipt_items ("
    " seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL, code TEXT NOT NULL,"
    " unit TEXT NOT NULL, quantity INTEGER NOT NULL, price INTEGER NOT NULL, tax_group INTEGER NOT NULL,"
    " department INTEGER NOT NULL, adjustment INTEGER NOT NULL, value INTEGER NOT NULL,"
    " amount INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS receipt_payments ("
    " seq INTEGER PRIMARY KEY, type INTEGER NOT NULL, amount INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS fiscal_memory ("
    " number INTEGER PRIMARY KEY, opened_at INTEGER NOT NULL, closed_at INTEGER NOT NULL,"
    " day TEXT NOT NULL, grand_total INTEGER NOT NULL, document INTEGER NOT NULL, " TOTALS_DEFINITIONS ");"
    "CREATE INDEX IF NOT EXISTS fiscal_memory_day ON fiscal_memory (day);"
    "CREATE TRIGGER IF NOT EXISTS fiscal_memory_kept BEFORE UPDATE ON fiscal_memory"
    " BEGIN SELECT RAISE(ABORT, 'fiscal memory records cannot be changed'); END;"
    "CREATE TRIGGER IF NOT EXISTS fiscal_memory_not_removed BEFORE DELETE ON fiscal_memory"
    " BEGIN SELECT RAISE(ABORT, 'fiscal memory records cannot be removed'); END;";

#define FISCAL_COLUMNS "number, opened_at, closed_at, day, grand_total, document, " TOTALS_COLUMNS

} // namespace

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

StateStore::StateStore(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error(path + ": " + message);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        // A call must outlive a crash of the program that loaded the printer, not a power cut. In WAL
        // mode with synchronous=NORMAL a committed call is in the write-ahead log once COMMIT returns,
        // and the log is synced only at checkpoints: no fsync per call. Where the file system cannot
        // hold a WAL, SQLite keeps its rollback journal, which a crash of the program survives too.
        Execute("PRAGMA journal_mode = WAL");
        Execute("PRAGMA synchronous = NORMAL");
        Transaction transaction(*this);
        std::int64_t found = 0;
        {
            Statement version(*this, "PRAGMA user_version");
            version.Step();
            found = version.Int(0);
        }
        if (found > SchemaVersion)
            throw std::runtime_error(path + ": the state was written by a newer version of the printer");
        Execute(Schema);
        Execute(("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
        transaction.Commit();
    } catch (...) {
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
        throw;
    }
}

StateStore::~StateStore()
{
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void StateStore::Execute(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

sqlite3_stmt* StateStore::Prepared(const char* sql)
{
    const auto known = statements_.find(sql);
    if (known != statements_.end())
        return known->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    try {
        statements_.emplace(sql, statement);
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    return statement;
}

StateStore::Transaction::Transaction(StateStore& store) : store_(store)
{
    Statement begin(store_, "BEGIN IMMEDIATE");
    begin.Step();
}

StateStore::Transaction::~Transaction()
{
    if (!done_)
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StateStore::Transaction::Commit()
{
    Statement commit(store_, "COMMIT");
    commit.Step();
    done_ = true;
}

PrinterState StateStore::LoadState()
{
    Statement query(*this, "SELECT shift_open, shift_number, shift_opened_at, last_document, last_receipt,"
                           " grand_total, cash, " TOTALS_COLUMNS " FROM printer WHERE id = 1");
    if (!query.Step())
        throw std::runtime_error("the printer's state row is missing");
    PrinterState state;
    state.shiftOpen = query.Int(0) != 0;
    state.shiftNumber = query.Int(1);
    state.shiftOpenedAt = query.Int(2);
    state.lastDocument = query.Int(3);
    state.lastReceipt = query.Int(4);
    state.grandTotal = query.Int(5);
    state.cash = query.Int(6);
    state.shift = query.Totals(7);
    return state;
}

void StateStore::SaveState(const PrinterState& state)
{
    Statement update(*this, "UPDATE printer SET shift_open = ?, shift_number = ?, shift_opened_at = ?,"
                            " last_document = ?, last_receipt = ?, grand_total = ?, cash = ?,"
                            " (" TOTALS_COLUMNS ") = (" TOTALS_PLACEHOLDERS ") WHERE id = 1");
    update.Bind(state.shiftOpen ? 1 : 0).Bind(state.shiftNumber).Bind(state.shiftOpenedAt).Bind(state.lastDocument)
        .Bind(state.lastReceipt).Bind(state.grandTotal).Bind(state.cash).BindTotals(state.shift);
    update.Step();
}

std::optional<ReceiptHead> StateStore::LoadReceiptHead()
{
    Statement query(*this, "SELECT receipt_open, receipt_opened_at, receipt_cashier, " TALLY_COLUMNS
                           " FROM printer WHERE id = 1");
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
    update.Bind(head ? 1 : 0).Bind(head ? head->openedAt : 0).Bind(head ? head->cashier : 1)
        .BindTally(head ? head->tally : ReceiptTally());
    update.Step();
}

OpenReceipt StateStore::LoadReceipt(const ReceiptHead& head)
{
    OpenReceipt receipt;
    receipt.openedAt = head.openedAt;
    receipt.cashier = head.cashier;
    Statement items(*this, "SELECT kind, name, code, unit, quantity, price, tax_group, department, adjustment,"
                           " value, amount, text FROM receipt_items ORDER BY seq");
    while (items.Step()) {
        ReceiptItem item;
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
    Statement items(*this, "DELETE FROM receipt_items");
    items.Step();
    Statement payments(*this, "DELETE FROM receipt_payments");
    payments.Step();
}

void StateStore::AppendFiscalRecord(const FiscalRecord& r)
{
    Statement insert(*this, "INSERT INTO fiscal_memory (" FISCAL_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, " TOTALS_PLACEHOLDERS ")");
    insert.Bind(r.number).Bind(r.openedAt).Bind(r.closedAt).Bind(r.day).Bind(r.grandTotal).Bind(r.document)
        .BindTotals(r.totals);
    insert.Step();
}

std::vector<FiscalRecord> StateStore::FiscalRecordsByNumber(std::int64_t from, std::int64_t to)
{
    Statement query(*this, "SELECT " FISCAL_COLUMNS " FROM fiscal_memory WHERE number BETWEEN ? AND ? ORDER BY number");
    query.Bind(from).Bind(to);
    return query.Records();
}

std::vector<FiscalRecord> StateStore::FiscalRecordsByDay(const std::string& fromKey, const std::string& toKey)
{
    Statement query(*this, "SELECT " FISCAL_COLUMNS " FROM fiscal_memory WHERE day BETWEEN ? AND ? ORDER BY number");
    query.Bind(fromKey).Bind(toKey);
    return query.Records();
}

std::int64_t StateStore::RegisterObject()
{
    Transaction transaction(*this);
    {
        Statement count(*this, "UPDATE printer SET objects = objects + 1 WHERE id = 1");
        count.Step();
    }
    std::int64_t number = 0;
    {
        Statement query(*this, "SELECT objects FROM printer WHERE id = 1");
        if (!query.Step())
            throw std::runtime_error("the printer's state row is missing");
        number = query.Int(0);
    }
    transaction.Commit();
    return number;
}

} // namespace talven::emulator
