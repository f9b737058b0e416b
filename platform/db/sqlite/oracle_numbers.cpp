// Oracle's number rules where the engine's own operators differ.

#include "sqlite/server_functions.h"

namespace db::server {

namespace {

// The divisor of a division, as it is, unless it is zero: Oracle refuses to divide by zero
// where the engine would give null. A text divisor is a number or ORA-01722, as in Oracle.
void oraDivisor(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* v = argv[0];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            if (sqlite3_value_double(v) == 0.0) oracleError("ORA-01476: divisor is equal to zero");
            sqlite3_result_value(ctx, v);
            return;
        }
        const auto d = numberArg(v);
        if (!d) {
            sqlite3_result_null(ctx);
            return;
        }
        if (*d == 0.0) oracleError("ORA-01476: divisor is equal to zero");
        resultNumber(ctx, *d);
    });
}

} // namespace

void registerOracleNumbers(SqliteConnection& c)
{
    define(c, "ORA_DIVISOR", 1, SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, oraDivisor);
}

} // namespace db::server
