#pragma once
// Helpers for the SQL functions that stand in for the Oracle built-ins (the packages of the
// module's database reach them through db/extension.h). A function never lets a C++ exception
// cross into the engine: it reports it as the statement's error, with a code that keeps the
// error's category.

#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_cursor.h"
#include "sqlite/sqlite_error.h"

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <string>

namespace db::server {

using sqlite::SqliteConnection;

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Flags: SQLITE_DETERMINISTIC for pure functions; SQLITE_DIRECTONLY for those that change
// session state, so that no view or trigger can call them behind the user's back.
// A function that gives a date (resultDate, or passes a date's subtype on) adds kGivesDate,
// one that asks whether an argument is a date (isDateValue) adds kReadsDate.
void define(SqliteConnection& c, const char* name, int nArg, int flags, SqlFunction fn);

// SQLite 3.45 and later refuse a function that sets a result subtype unless it was
// registered as doing so; older libraries do not know the flag and need nothing.
#ifdef SQLITE_RESULT_SUBTYPE
constexpr int kGivesDate = SQLITE_RESULT_SUBTYPE;
#else
constexpr int kGivesDate = 0;
#endif
// Without this the planner may hand such a function a copy of the argument (an index on an
// expression, a constant it factored out) that has lost the subtype.
constexpr int kReadsDate = SQLITE_SUBTYPE;

inline SqliteConnection& connectionOf(sqlite3_context* ctx)
{
    return *static_cast<SqliteConnection*>(sqlite3_user_data(ctx));
}

// Oracle has no empty text: '' is null.
bool isNull(sqlite3_value* v);
// An argument as Oracle text (numbers written as Oracle writes them); nullopt when null.
std::optional<std::string> textArg(sqlite3_value* v);
// An argument as a number; text must hold one ("ORA-01722: invalid number" otherwise).
std::optional<double> numberArg(sqlite3_value* v);
bool isDateValue(sqlite3_value* v);

void resultText(sqlite3_context* ctx, const std::string& s); // '' gives null
void resultDate(sqlite3_context* ctx, double day);
void resultNumber(sqlite3_context* ctx, double v);            // whole numbers as integers
[[noreturn]] void oracleError(const std::string& message);    // a data error ("ORA-...")

template <class F>
void guarded(sqlite3_context* ctx, F&& body)
{
    try {
        body();
    } catch (const DatabaseError& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        sqlite3_result_error_code(ctx, sqlite::codeOf(e));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void registerOracleBuiltins(SqliteConnection& c);
void registerOracleNumbers(SqliteConnection& c);

} // namespace db::server
