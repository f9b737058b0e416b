#pragma once
// What the PostgreSQL connection and its cursors share: the types the server gives values,
// parameters bound as the server expects them, values and columns read back the Oracle way.

#include "db/connection.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db::pg {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Type OIDs of the built-in types (fixed by PostgreSQL, see pg_type).
inline constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
                     kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043,
                     kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;

// Rows per round trip of a cursor: the page a list shows first, and no more.
inline constexpr int kPageRows = 64;

// "could not determine data type of parameter": the statement is sent again with text types.
inline const std::string kIndeterminateType = "42P18";

// "query_canceled": what the server answers a cancel request with.
inline const std::string kQueryCanceled = "57014";

// The savepoint each statement runs under inside a transaction.
inline constexpr const char* kStatementSavepoint = "orbis$stmt";

// The savepoint an untrusted statement runs under inside a transaction.
inline constexpr const char* kUntrustedSavepoint = "orbis$untrusted";

std::string trimmed(std::string s);
bool hasLower(std::string_view s);
std::string changeCase(std::string_view s, bool toUpper);
// Oracle reports unquoted names in upper case; PostgreSQL in lower case. A name with an
// upper-case letter was quoted on purpose ("Data") and stays as it is.
std::string oracleName(std::string_view pgName);

// --- parameters

// --- parameters

struct Bound {
    std::vector<Oid> types;
    std::vector<std::string> storage;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;

    // textForUnknown: text and nulls go as text instead of leaving the type to the server,
    // for statements that give it nothing to go by ("SELECT $1", "$1 IS NULL").
    Bound(const std::vector<Value>& params, bool textForUnknown);
};

// Whether a cursor can be declared for the statement: a query, not a command that returns
// rows (INSERT ... RETURNING).
bool isQuery(std::string_view sql);

// One value of a result, converted for the server's type of its column.
Value readValue(const PGresult* r, int row, int col, Oid type);
// The same value written straight into a row store's packed form.
void packValue(std::string& out, const PGresult* r, int row, int col, Oid type);
ColumnInfo describeColumn(const PGresult* r, int col);

} // namespace db::pg
