// The engine's side of db/extension.h: thin doors onto the backends' own classes, so that a
// database description needs none of their headers.

#include "db/extension.h"

#include "postgres/pg_connection.h"
#include "sqlite/oracle_text.h"
#include "sqlite/password_hash.h"
#include "sqlite/server_functions.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_error.h"
#include "text_case.h"

#include <new>

namespace db::ext {

namespace {
sqlite::SqliteConnection& embedded(Connection& c) { return sqlite::asSqlite(c, "The engine's own statements"); }
pg::PgConnection& onServer(Connection& c) { return pg::asPostgres(c, "A server script"); }
} // namespace

void requireEmbedded(Connection& c, const char* what) { sqlite::asSqlite(c, what); }

std::unique_ptr<Connection> openEmbeddedForAdministration(const std::string& path)
{
    ConnectParams p;
    p.serverName = path;
    return sqlite::SqliteConnection::open(p, sqlite::SqliteConnection::OpenMode::Create);
}

std::string embeddedPath(Connection& c) { return embedded(c).path(); }

std::optional<std::vector<Value>> internalRow(Connection& c, const std::string& sql, const std::vector<Value>& params)
{
    return embedded(c).queryRowInternal(sql, params);
}

std::int64_t internalExecute(Connection& c, const std::string& sql, const std::vector<Value>& params)
{
    return embedded(c).executeInternal(sql, params);
}

void internalScript(Connection& c, const std::string& script) { embedded(c).executeScriptInternal(script); }

void createSequences(Connection& c) { embedded(c).sequences().create(); }

void defineSequence(Connection& c, const std::string& name, std::int64_t start)
{
    embedded(c).sequences().define(name, start);
}

void advanceSequencePast(Connection& c, const std::string& name, std::int64_t used)
{
    embedded(c).sequences().advancePast(name, used);
}

std::string passwordHash(const std::string& password) { return sqlite::hashPassword(password); }

void defineFunction(Connection& c, const char* name, int nArg, int flags, SqlFunction fn)
{
    server::define(embedded(c), name, nArg, flags, fn);
}

Connection& connectionOf(sqlite3_context* ctx) { return server::connectionOf(ctx); }

std::any& sessionState(Connection& c) { return embedded(c).moduleState; }

bool isNull(sqlite3_value* v) { return server::isNull(v); }

std::optional<std::string> textArg(sqlite3_value* v) { return server::textArg(v); }

std::optional<double> numberArg(sqlite3_value* v) { return server::numberArg(v); }

void resultText(sqlite3_context* ctx, const std::string& s) { server::resultText(ctx, s); }

std::string upperText(std::string_view s) { return sqlite::upperText(s); }

const char* const kLengthConstraintSuffix = sqlite::kLengthConstraintSuffix;

void reportFailure(sqlite3_context* ctx, const std::exception_ptr& failure)
{
    server::guarded(ctx, [&] { std::rethrow_exception(failure); });
}

void requireServer(Connection& c, const char* what) { pg::asPostgres(c, what); }

pg_conn* serverHandle(Connection& c) { return onServer(c).handle(); }

void serverScript(Connection& c, const std::string& script) { onServer(c).executeScript(script); }

std::string quoteIdent(Connection& c, const std::string& name) { return onServer(c).quoteIdent(name); }

std::string quoteLiteral(Connection& c, const std::string& text) { return onServer(c).quoteLiteral(text); }

std::string upperName(std::string_view s) { return text::upper(s); }

std::string lowerName(std::string_view s) { return text::lower(s); }

bool hasLowerCase(std::string_view s) { return text::hasLower(s); }

bool sameName(std::string_view a, std::string_view b) { return text::iequals(a, b); }

} // namespace db::ext
