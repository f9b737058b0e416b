#include "sqlite/server_functions.h"

#include "sqlite/oracle_text.h"
#include "sqlite/sqlite_cursor.h"

#include <cmath>

namespace db::server {

void define(SqliteConnection& c, const char* name, int nArg, int flags, SqlFunction fn)
{
    const int rc = sqlite3_create_function_v2(c.handle(), name, nArg, SQLITE_UTF8 | flags, &c, fn, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite::throwError(c.handle(), rc, std::string("register function ") + name);
}

bool isNull(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return true;
    return t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0;
}

std::optional<std::string> textArg(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite::oracleIntegerText(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite::oracleNumberText(sqlite3_value_double(v));
    default: {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        if (n == 0) return std::nullopt;
        return std::string(p, static_cast<std::size_t>(n));
    }
    }
}

std::optional<double> numberArg(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        auto s = textArg(v);
        if (!s) return std::nullopt;
        double d;
        if (!Value::parseFloat(*s, d)) oracleError("ORA-01722: invalid number");
        return d;
    }
    }
}

bool isDateValue(sqlite3_value* v) { return sqlite3_value_subtype(v) == sqlite::kDateSubtype; }

void resultText(sqlite3_context* ctx, const std::string& s)
{
    if (s.empty()) sqlite3_result_null(ctx);
    else sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultDate(sqlite3_context* ctx, double day)
{
    sqlite3_result_double(ctx, day);
    sqlite3_result_subtype(ctx, sqlite::kDateSubtype);
}

void resultNumber(sqlite3_context* ctx, double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

void oracleError(const std::string& message)
{
    throw DatabaseError(ErrorCategory::Generic, message, std::to_string(SQLITE_ERROR));
}

} // namespace db::server
