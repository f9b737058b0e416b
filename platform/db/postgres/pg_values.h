#pragma once
// Values between the engine and the server: parameters bound as the server expects them,
// values and columns read back the Oracle way, the types the server gives them.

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

// Oracle reports unquoted names in upper case; PostgreSQL in lower case. A name with an
// upper-case letter was quoted on purpose: in capitals only it is Oracle's quoted name in
// small letters ("codigo"), in both ("Data") it stays as it is.
std::string oracleName(std::string_view pgName);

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

// --- values read

// One value of a result, converted for the server's type of its column.
Value readValue(const PGresult* r, int row, int col, Oid type);
// The same value written straight into a row store's packed form.
void packValue(std::string& out, const PGresult* r, int row, int col, Oid type);
ColumnInfo describeColumn(const PGresult* r, int col);

} // namespace db::pg
