#pragma once
// What a database description (the module's lives under database/) needs of the engine
// beyond its public interface: server functions on the embedded engine, the engine's own
// statements there (which reach the credential tables a session cannot), and the few
// administration steps only the engine's connections can take. The description is linked
// into the engine's library and registered through db/module_objects.h; screens never see
// this header. Every function taking a Connection refuses, as a usage error naming `what`
// was tried, a connection of another engine.

#include "db/connection.h"
#include "db/error.h"
#include "db/value.h"

#include <sqlite3.h>

#include <any>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace db::ext {

// --- The embedded engine

// A usage error unless `c` is a connection of the embedded engine.
void requireEmbedded(Connection& c, const char* what);
// Opens the database file `path` for its administrator, creating it (and its sequence file)
// when missing: a connection without a session user.
std::unique_ptr<Connection> openEmbeddedForAdministration(const std::string& path);
// The database file of an embedded connection.
std::string embeddedPath(Connection& c);
// Statements of the engine itself, with the rights of the engine's logins and server
// functions, cached apart from the session's.
std::optional<std::vector<Value>> internalRow(Connection& c, const std::string& sql, const std::vector<Value>& params);
std::int64_t internalExecute(Connection& c, const std::string& sql, const std::vector<Value>& params);
void internalScript(Connection& c, const std::string& script);
// The file's sequences, which live beside it and never give a value twice.
void createSequences(Connection& c);
void defineSequence(Connection& c, const std::string& name, std::int64_t start);
void advanceSequencePast(Connection& c, const std::string& name, std::int64_t used);
// A salted hash of a password, as the embedded engine's logins check it.
std::string passwordHash(const std::string& password);

// --- Server functions of the embedded engine

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
// `flags` as sqlite3_create_function's (SQLITE_DIRECTONLY for a function that changes the
// session, so that no view or trigger calls it behind the user's back).
void defineFunction(Connection& c, const char* name, int nArg, int flags, SqlFunction fn);
// The connection a server function is running on.
Connection& connectionOf(sqlite3_context* ctx);
// What the description's server objects keep for one session (their package variables); the
// engine only carries it and drops it with the connection.
std::any& sessionState(Connection& c);
// Oracle has no empty text: '' is null.
bool isNull(sqlite3_value* v);
// An argument as Oracle text (numbers written as Oracle writes them); nullopt when null.
std::optional<std::string> textArg(sqlite3_value* v);
// An argument as a number; text must hold one ("ORA-01722: invalid number" otherwise).
std::optional<double> numberArg(sqlite3_value* v);
// The function's result as text; '' gives null, as in Oracle.
void resultText(sqlite3_context* ctx, const std::string& s);
// Oracle's UPPER of UTF-8 text, accented Latin letters included.
std::string upperText(std::string_view s);
// How the engine names the CHECK constraint that holds a column to its declared size
// (COLUMN_LEN).
extern const char* const kLengthConstraintSuffix;

// The escaped exception as the statement's error, with a code that keeps its category.
void reportFailure(sqlite3_context* ctx, const std::exception_ptr& failure);

// Runs the body of a server function: no C++ exception may cross into the engine.
template <class F>
void guarded(sqlite3_context* ctx, F&& body)
{
    try {
        body();
    } catch (...) {
        reportFailure(ctx, std::current_exception());
    }
}

// --- PostgreSQL

// A usage error unless `c` is a connection to a PostgreSQL server.
void requireServer(Connection& c, const char* what);
// The libpq connection behind a PostgreSQL connection.
pg_conn* serverHandle(Connection& c);
// Runs a script of several statements as one round trip.
void serverScript(Connection& c, const std::string& script);
std::string quoteIdent(Connection& c, const std::string& name);
std::string quoteLiteral(Connection& c, const std::string& text);

// --- Names

// Names folded and compared in ASCII, as both engines fold unquoted names.
std::string upperName(std::string_view s);
std::string lowerName(std::string_view s);
bool hasLowerCase(std::string_view s); // an ASCII small letter
bool sameName(std::string_view a, std::string_view b);

} // namespace db::ext
