#pragma once

#include "emulator/printer_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace talven::emulator {

// The printer's memory in one SQLite database: its counters and totals, the open document, and the
// append-only fiscal memory (the database itself refuses to change or remove a fiscal record).
// An operation writes only what it changes: a new entry is appended, the document's figures beside
// it are updated, so its cost does not grow with the length of the receipt.
// Every failure throws std::runtime_error with SQLite's message.
class StateStore {
public:
    // A state file above this is refused before SQLite opens it.
    static constexpr std::uint64_t MaxStateBytes = 64 * 1024 * 1024;

    explicit StateStore(const std::string& path);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // One operation's changes land together or not at all: rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(StateStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        StateStore& store_;
        bool done_ = false;
    };

    PrinterState LoadState();
    void SaveState(const PrinterState& state);

    // The open document's heading and figures; none when no document is open.
    std::optional<ReceiptHead> LoadReceiptHead();
    void SaveReceiptHead(const std::optional<ReceiptHead>& head);
    // The open document with every entry, in the order they arrived.
    OpenReceipt LoadReceipt(const ReceiptHead& head);
    void AppendItem(const ReceiptItem& item);
    void AppendPayment(const Payment& payment);
    void ClearReceiptEntries();

    void AppendFiscalRecord(const FiscalRecord& record);
    std::vector<FiscalRecord> FiscalRecordsByNumber(std::int64_t from, std::int64_t to);
    std::vector<FiscalRecord> FiscalRecordsByDay(const std::string& fromKey, const std::string& toKey);
    // When the last shift in the fiscal memory closed; none before the first Z report.
    std::optional<std::int64_t> LastClosedAt();
    // Numbers the driver objects created over the printer's life, for the journal.
    std::int64_t RegisterObject();

private:
    class Statement;

    void Execute(const char* sql);
    // The connection's prepared form of `sql`, prepared at its first use.
    sqlite3_stmt* Prepared(const char* sql);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

} // namespace talven::emulator
