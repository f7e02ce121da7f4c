#include "emulator/state_store.h"

#include "emulator/regular_file.h"
#include "emulator/state_columns.h"
#include "emulator/state_statement.h"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace talven::emulator {
namespace {

// Kept in the database's user_version, so that a printer refuses a state written by a newer version,
// whose tables it does not know.
constexpr int SchemaVersion = 1;

// Every statement can run again on an existing database, as it does at each opening. The printer
// table is held to a single row with id 1, which the other queries rely on. The two triggers make
// fiscal_memory append-only: any update or delete of a record is aborted by the database itself.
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

} // namespace

StateStore::StateStore(const std::string& path)
{
    // Years of shifts take well under a megabyte; a file far larger is none of the printer's. SQLite
    // would wait for ever on a FIFO in the place of the state or of its write-ahead log.
    const std::optional<std::uint64_t> size = RegularFileSize(path);
    if (size && *size > MaxStateBytes)
        throw std::runtime_error(path + ": файл состояния больше предела в 64 МиБ (67108864 байт)");
    for (const char* companion : {"-wal", "-shm", "-journal"})
        RegularFileSize(path + companion);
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
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has any.
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

// Runs text that may hold several statements, such as the schema, and takes no parameters.
void StateStore::Execute(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied into a string before the buffer SQLite allocated is freed.
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Compiles each SQL text once and returns the same statement on later calls. The store keeps
// ownership, so a caller must not finalize it.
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
        // Not yet in the map, so nothing else would release the statement.
        sqlite3_finalize(statement);
        throw;
    }
    return statement;
}

StateStore::Transaction::Transaction(StateStore& store) : store_(store)
{
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take it at the first write,
    // which can fail if another connection wrote after this one had read.
    Statement begin(store_, "BEGIN IMMEDIATE");
    begin.Step();
}

StateStore::Transaction::~Transaction()
{
    // The result is ignored, since a destructor running during an exception must not throw
    // another.
    if (!done_)
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StateStore::Transaction::Commit()
{
    Statement commit(store_, "COMMIT");
    commit.Step();
    // Set only once the step has returned; if it throws, the destructor still rolls back.
    done_ = true;
}

PrinterState StateStore::LoadState()
{
    Statement query(*this, "SELECT shift_open, shift_number, shift_opened_at, last_document, last_receipt,"
                           " grand_total, cash, " TOTALS_COLUMNS " FROM printer WHERE id = 1");
    if (!query.Step())
        throw std::runtime_error("the printer's state row is missing");
    // Columns are read by position, so these indexes must follow the order of the SELECT list,
    // with the shift totals starting at 7.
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

// Writes the printer's counters and shift totals but none of the receipt columns in the same row,
// which Work::Save stores through SaveReceiptHead.
void StateStore::SaveState(const PrinterState& state)
{
    Statement update(*this, "UPDATE printer SET shift_open = ?, shift_number = ?, shift_opened_at = ?,"
                            " last_document = ?, last_receipt = ?, grand_total = ?, cash = ?,"
                            " (" TOTALS_COLUMNS ") = (" TOTALS_PLACEHOLDERS ") WHERE id = 1");
    // Values are bound in the order of the question marks above; moving a column means moving its
    // value too.
    update.Bind(state.shiftOpen ? 1 : 0).Bind(state.shiftNumber).Bind(state.shiftOpenedAt).Bind(state.lastDocument)
        .Bind(state.lastReceipt).Bind(state.grandTotal).Bind(state.cash).BindTotals(state.shift);
    update.Step();
}

// Raises a stored counter and returns it, starting from 1. The update and the read share one
// transaction, so two programs using the same file cannot receive the same number.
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
