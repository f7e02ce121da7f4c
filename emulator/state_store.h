#pragma once

#include "emulator/printer_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace talven::emulator {

// The printer's memory in one SQLite database: its counters and totals, the open document, and the
// append-only fiscal memory (the database itself refuses to change or remove a fiscal record).
// Every failure throws std::runtime_error with SQLite's message.
class StateStore {
public:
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
    std::optional<OpenReceipt> LoadReceipt();
    void SaveReceipt(const std::optional<OpenReceipt>& receipt);
    void AppendFiscalRecord(const FiscalRecord& record);
    std::vector<FiscalRecord> FiscalRecordsByNumber(std::int64_t from, std::int64_t to);
    std::vector<FiscalRecord> FiscalRecordsByDay(const std::string& fromKey, const std::string& toKey);
    // Numbers the driver objects created over the printer's life, for the journal.
    std::int64_t RegisterObject();

private:
    void Execute(const char* sql);
    sqlite3* db_ = nullptr;
};

} // namespace talven::emulator
