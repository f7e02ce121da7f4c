// The fiscal memory: one record per closed shift, appended by the Z report and read by range.
#include "emulator/state_store.h"

#include "emulator/state_columns.h"
#include "emulator/state_statement.h"

namespace talven::emulator {

// The six single values are bound in placeholder order before the totals fill TOTALS_PLACEHOLDERS,
// so a change to FISCAL_COLUMNS must be matched in this chain.
void StateStore::AppendFiscalRecord(const FiscalRecord& r)
{
    Statement insert(*this, "INSERT INTO fiscal_memory (" FISCAL_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, " TOTALS_PLACEHOLDERS ")");
    insert.Bind(r.number).Bind(r.openedAt).Bind(r.closedAt).Bind(r.day).Bind(r.grandTotal).Bind(r.document)
        .BindTotals(r.totals);
    insert.Step();
}

std::vector<FiscalRecord> StateStore::FiscalRecordsByNumber(std::int64_t from, std::int64_t to)
{
    // BETWEEN includes both ends: 3 to 5 gives records 3, 4 and 5. When from is greater than to,
    // the result is empty.
    Statement query(*this, "SELECT " FISCAL_COLUMNS " FROM fiscal_memory WHERE number BETWEEN ? AND ? ORDER BY number");
    query.Bind(from).Bind(to);
    return query.Records();
}

std::vector<FiscalRecord> StateStore::FiscalRecordsByDay(const std::string& fromKey, const std::string& toKey)
{
    // Both end days are included. Records come back by number, not sorted by day.
    Statement query(*this, "SELECT " FISCAL_COLUMNS " FROM fiscal_memory WHERE day BETWEEN ? AND ? ORDER BY number");
    query.Bind(fromKey).Bind(toKey);
    return query.Records();
}

std::optional<std::int64_t> StateStore::LastClosedAt()
{
    // The highest number decides, not the greatest closed_at. An empty fiscal memory gives no
    // value.
    Statement query(*this, "SELECT closed_at FROM fiscal_memory ORDER BY number DESC LIMIT 1");
    if (!query.Step())
        return std::nullopt;
    return query.Int(0);
}

} // namespace talven::emulator
