#include "postgres/pg_connection.h"

#include "db/backend.h"
#include "translation_policy.h"
#include "db/module_objects.h"
#include "text_case.h"
#include "db/filter_policy.h"
#include "postgres/pg_calls.h"
#include "postgres/pg_cursor.h"
#include "postgres/pg_errors.h"
#include "text_util.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <string_view>

namespace db {

namespace {

// A PostgreSQL server, over libpq. Its rows have no identity that survives an update (ctid
// moves), so it has no ROWID.
class PostgresBackend final : public Backend {
public:
    std::string name() const override { return "PostgreSQL"; }
    Dialect dialect() const override { return Dialect::Postgres; }
    bool hasFeature(Feature feature) const override
    {
        switch (feature) {
        case Feature::RowLocks:
        case Feature::Schemas: return true;
        case Feature::Rowid: return false;
        }
        return false;
    }
    bool accepts(const std::string& serverName) const override { return namesServer(serverName); }
    std::unique_ptr<Connection> open(const ConnectParams& params) const override { return pg::PgConnection::open(params); }
    const sql::TranslationPolicy* translation() const override { return &sql::postgresPolicy(); }
};

} // namespace

const Backend& postgresBackend()
{
    static const PostgresBackend backend;
    return backend;
}

namespace pg {

namespace {

// What the translation of Oracle text relies on: backslashes are plain characters in string
// constants, names resolve in the schemas the module installs (and never first in a session's
// temporary tables), dates are read day first and written ISO. Set at connect and put back
// after every untrusted statement.
constexpr const char* kPinnedSettings =
    "SET standard_conforming_strings = on; SET search_path = public, pg_temp; "
    "SET datestyle = 'ISO, DMY'; SET intervalstyle = 'postgres'";

// A routine's name as the user would write it in Oracle text, when it has one.
std::string readableName(const std::string& spelled)
{
    const std::string canonical = sql::canonicalFunctionName(spelled);
    return canonical.empty() ? spelled : canonical;
}

} // namespace

// ---------------------------------------------------------------- connection

PgConnection::PgConnection(PGconn* conn) : conn_(conn) {}

PgConnection::~PgConnection()
{
    for (PgCursor* c : cursors_) detachCursor(c);
    PQfinish(conn_);
}

std::unique_ptr<PgConnection> PgConnection::open(const ConnectParams& params)
{
    std::string user = params.userName;
    const auto b = user.find_first_not_of(" \t");
    user = b == std::string::npos ? std::string() : user.substr(b, user.find_last_not_of(" \t") - b + 1);
    if (!text::hasLowerLetter(user)) user = text::foldLetters(user, false);
    // libpq's own words on a string it cannot read quote the string, password and all.
    if (namesServer(params.serverName) && !shownServerName(params.serverName))
        usageError("The PostgreSQL connection string could not be read: check its key=value words, or the URI, and"
                   " its quotes (it is not repeated here: it may hold a password)");
    // The connection string comes first: what follows replaces what it says.
    std::vector<const char*> keys{"dbname"}, values{params.serverName.c_str()};
    if (!user.empty()) {
        keys.push_back("user");
        values.push_back(user.c_str());
    }
    if (!params.password.empty()) {
        keys.push_back("password");
        values.push_back(params.password.c_str());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back("fallback_application_name");
    values.push_back("orbisdb");
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* raw = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!raw) throw DatabaseError(ErrorCategory::ConnectionLost, "Out of memory while connecting to the PostgreSQL server", "08001");
    if (PQstatus(raw) != CONNECTION_OK) {
        // Whether a server answers at all tells a server that is down from one that refused:
        // libpq gives no code for either, and its texts are not to be matched.
        const bool answered = PQpingParams(keys.data(), values.data(), 1) == PQPING_OK;
        DatabaseError e = connectError(raw, answered, params);
        PQfinish(raw);
        throw e;
    }
    // Notices ("relation already exists, skipping", ...) are not errors and go nowhere.
    PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
    std::unique_ptr<PgConnection> c(new PgConnection(raw));
    // Dates come back in ISO layout, which is what the values are read from; dates written
    // in statements are day first. The lock timeout makes a row another session holds an
    // error (Locked) instead of an endless wait.
    const int lockMs = std::max(0, params.busyTimeoutMs);
    c->command(std::string(kPinnedSettings) + "; SET lock_timeout = " + std::to_string(lockMs));
    // A client that dies in the middle of a long query must not leave the server working
    // for it: the server looks for the closed socket every few seconds (servers from 14 on).
    c->command("SELECT set_config('client_connection_check_interval', '5s', false) "
               "WHERE current_setting('server_version_num')::int >= 140000");
    c->userName_ = oracleName(PQuser(raw));
    return c;
}

void PgConnection::yieldToStatement()
{
    if (streaming_ && !cursorWork_) suspendCursor(streaming_);
}

Result PgConnection::run(const std::string& sql, const std::vector<Value>& params, bool textForUnknown)
{
    yieldToStatement();
    if (PQstatus(conn_) != CONNECTION_OK)
        throwConnectionLost({}, sql);
    Bound b(params, textForUnknown);
    // Even without parameters this is the extended protocol, which runs one statement and
    // never a second one smuggled in after a ';'.
    Result r;
    if (watch_) {
        if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), b.types.data(), b.values.data(),
                               b.lengths.data(), b.formats.data(), 0))
            throwStatementError(conn_, nullptr, sql);
        r = await(sql);
    } else {
        r.reset(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), b.types.data(), b.values.data(),
                             b.lengths.data(), b.formats.data(), 0));
    }
    noteTransactionState();
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return r;
    throwStatementError(conn_, r.get(), sql);
}

Result PgConnection::command(const std::string& sql)
{
    yieldToStatement();
    if (PQstatus(conn_) != CONNECTION_OK)
        throwConnectionLost({}, sql);
    Result r;
    if (watch_) {
        if (!PQsendQuery(conn_, sql.c_str())) throwStatementError(conn_, nullptr, sql);
        r = await(sql);
    } else {
        r.reset(PQexec(conn_, sql.c_str()));
    }
    noteTransactionState();
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return r;
    throwStatementError(conn_, r.get(), sql);
}

Result PgConnection::await(const std::string& sql)
{
    const int fd = PQsocket(conn_);
    bool cancelSent = false;
    auto nextPoll = std::chrono::steady_clock::now();
    while (PQisBusy(conn_)) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready > 0 && !PQconsumeInput(conn_)) break; // the connection failed: PQgetResult says how
        if (cancelSent) continue;
        const auto now = std::chrono::steady_clock::now();
        if (watch_->hasDeadline && now >= watch_->deadline) {
            watch_->stop = Watch::Stop::TimeLimit;
        } else if (now >= nextPoll) {
            nextPoll = now + std::chrono::milliseconds(50);
            if (CancelWatch::cancelRequested()) watch_->stop = Watch::Stop::User;
        }
        if (watch_->stop != Watch::Stop::None) {
            // The server stops the statement and answers with query_canceled; the result is
            // still read to its end, so the connection is ready for the next statement.
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            cancelSent = true;
        }
    }
    // Every result of what was sent; an error wins over what came before it.
    Result last;
    while (PGresult* next = PQgetResult(conn_)) {
        const bool lastFailed = last && PQresultStatus(last.get()) == PGRES_FATAL_ERROR;
        if (lastFailed) PQclear(next);
        else last.reset(next);
    }
    if (watch_->stop != Watch::Stop::None && last && PQresultStatus(last.get()) == PGRES_FATAL_ERROR) {
        const char* state = PQresultErrorField(last.get(), PG_DIAG_SQLSTATE);
        if (state && kQueryCanceled == state) throw cancelledError(watch_->stop == Watch::Stop::User, sql);
    }
    return last;
}

PgConnection::Settings PgConnection::readSettings()
{
    std::string sql =
        "SELECT name, setting FROM pg_catalog.pg_settings WHERE name IN ('lock_timeout', 'statement_timeout', "
        "'idle_in_transaction_session_timeout', 'default_transaction_read_only', 'default_transaction_isolation', "
        "'timezone', 'bytea_output', 'extra_float_digits', 'client_connection_check_interval', 'lc_monetary', "
        "'lc_numeric', 'lc_time') "
        "UNION ALL SELECT 'role', pg_catalog.current_setting('role')";
    // The module's own settings are placeholders, which pg_settings does not list: named by
    // the module's database description.
    std::string custom;
    for (const std::string& name : moduleObjects().postgresSessionSettings)
        custom += (custom.empty() ? "(" : ", (") + quoteLiteral(name) + ")";
    if (!custom.empty())
        sql += " UNION ALL SELECT n, pg_catalog.current_setting(n, true) FROM (VALUES " + custom
            + ") AS m(n) WHERE pg_catalog.current_setting(n, true) IS NOT NULL";
    Result r = command(sql);
    Settings out;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out.emplace_back(PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1));
    return out;
}

void PgConnection::restoreSettings(const Settings& before)
{
    // Values with their units as pg_settings gives them (lock_timeout's 5000 is in ms).
    std::string sql = kPinnedSettings;
    for (const auto& [name, value] : before)
        sql += "; SELECT pg_catalog.set_config(" + quoteLiteral(name) + ", " + quoteLiteral(value) + ", false)";
    command(sql);
}

std::string PgConnection::nextCursorName() { return "db_cursor_" + std::to_string(++cursorSerial_); }

std::unique_ptr<Cursor> PgConnection::query(const std::string& sql, const std::vector<Value>& params,
                                            const QueryOptions& options)
{
    ::db::detail::refuseNul(sql, params);
    if (options.untrusted) {
        if (auto refused = firstRefusedCall(sql))
            throw DatabaseError(ErrorCategory::Permission,
                                refused->spelled.empty()
                                    ? std::string("A filter must be complete text (an open quote or comment)")
                                    : "A filter may not use the function " + readableName(refused->spelled)
                                        + ": it may only read",
                                "42501", sql);
        return openCursor(this, nextCursorName(), sql, params, options);
    }
    QueryOptions trusted;
    trusted.firstRows = options.firstRows;
    return openCursor(this, nextCursorName(), sql, params, trusted);
}

std::int64_t PgConnection::execute(const std::string& sql, const std::vector<Value>& params)
{
    ::db::detail::refuseNul(sql, params);
    Result r;
    try {
        r = atomically([&] { return run(sql, params); });
    } catch (const DatabaseError& e) {
        if (e.engineCode() != kIndeterminateType) throw;
        r = atomically([&] { return run(sql, params, true); });
    }
    // Rows a SELECT returns are not rows it changed.
    if (std::strncmp(PQcmdStatus(r.get()), "SELECT", 6) == 0) return 0;
    const char* n = PQcmdTuples(r.get());
    std::int64_t count = 0;
    if (n && *n) std::from_chars(n, n + std::strlen(n), count);
    return count;
}

void PgConnection::executeScript(const std::string& script)
{
    ::db::detail::refuseNul(script, {});
    atomically([&] { return command(script); });
}

// A session that is gone has no transaction on the server any more (the server rolls back
// what a session leaves open), but its caller has not ended the one it had: until rollback()
// or commit(), it still counts as in progress. Code that commits only "if a transaction is in
// progress" then hears of the loss from commit(), instead of skipping the commit and taking
// the lost work for saved.
bool PgConnection::inTransaction() const
{
    noteTransactionState();
    return transactionOpen_;
}

void PgConnection::noteTransactionState() const
{
    if (PQstatus(conn_) != CONNECTION_OK) return;
    const auto ts = PQtransactionStatus(conn_);
    transactionOpen_ = ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR || ts == PQTRANS_ACTIVE;
}

bool PgConnection::live() const { return PQstatus(conn_) == CONNECTION_OK; }

void PgConnection::syncTransactionState()
{
    if (!inTransaction()) {
        savepoints_.clear();
        savepointStartedTransaction_ = false;
    }
}

void PgConnection::forgetTransaction()
{
    savepoints_.clear();
    savepointStartedTransaction_ = false;
    transactionOpen_ = false;
}

void PgConnection::begin()
{
    if (!live()) throwConnectionLost({}, "BEGIN");
    syncTransactionState();
    if (inTransaction()) usageError("A transaction is already active on this connection");
    command("BEGIN");
}

void PgConnection::commit()
{
    if (!live()) {
        // COMMIT was never sent: the server rolled the transaction back when the session ended.
        const bool open = transactionOpen_;
        forgetTransaction();
        throwConnectionLost(open ? ": nothing of the transaction was committed" : std::string(), {});
    }
    syncTransactionState();
    if (!inTransaction()) usageError("No transaction is active on this connection");
    forgetTransaction();
    sendCommit();
}

void PgConnection::sendCommit()
{
    Result r;
    try {
        r = command("COMMIT");
    } catch (const DatabaseError& e) {
        if (e.category() != ErrorCategory::ConnectionLost) throw; // a deferred check refused it
        forgetTransaction();
        throw commitOutcomeUnknown(e);
    }
    // A transaction that had failed is rolled back by COMMIT without an error.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        throw DatabaseError(ErrorCategory::Generic,
                            "The transaction had already failed and was rolled back at COMMIT: nothing of it was saved",
                            "25P02", "COMMIT");
}

void PgConnection::rollback()
{
    syncTransactionState();
    const bool open = inTransaction();
    forgetTransaction();
    // A session that is gone took its transaction with it: the server has rolled it back, and
    // there is nothing to report here. The loss is told by the next statement, and the
    // caller's own error (the reason it rolls back) is the one the user hears about now.
    if (!open || !live()) return;
    try {
        command("ROLLBACK");
    } catch (const DatabaseError& e) {
        if (e.category() != ErrorCategory::ConnectionLost) throw;
    }
}

// A savepoint outside a transaction starts one, which releasing that savepoint commits, as the
// embedded engine does; the datasets rely on it for atomic writes without a transaction.
void PgConnection::savepoint(const std::string& name)
{
    syncTransactionState();
    const bool start = !inTransaction();
    // The transaction begun for the savepoint ends with it when the savepoint cannot be set.
    AtomicUnit own([&] { if (start) command("BEGIN"); }, {}, [&] { if (start) abandonOwnUnit(nullptr); });
    command("SAVEPOINT " + quoteIdent(name));
    own.finish();
    if (start) savepointStartedTransaction_ = true;
    savepoints_.push_back(name);
}

void PgConnection::releaseSavepoint(const std::string& name)
{
    if (!live()) throwConnectionLost({}, "RELEASE SAVEPOINT " + name);
    syncTransactionState();
    if (!inTransaction()) usageError("No savepoint " + name + " is active on this connection");
    command("RELEASE SAVEPOINT " + quoteIdent(name));
    auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (it != savepoints_.rend()) savepoints_.erase(std::next(it).base(), savepoints_.end());
    if (savepointStartedTransaction_ && savepoints_.empty()) {
        forgetTransaction();
        sendCommit();
    }
}

void PgConnection::rollbackToSavepoint(const std::string& name)
{
    if (!live()) throwConnectionLost({}, "ROLLBACK TO SAVEPOINT " + name);
    syncTransactionState();
    if (!inTransaction()) usageError("No savepoint " + name + " is active on this connection");
    command("ROLLBACK TO SAVEPOINT " + quoteIdent(name));
    auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (it != savepoints_.rend()) savepoints_.erase(it.base(), savepoints_.end());
}

void PgConnection::endOwnUnit(const char* savepoint, bool keep)
{
    if (!savepoint) command(keep ? "COMMIT" : "ROLLBACK");
    else if (keep) command(std::string("RELEASE SAVEPOINT ") + savepoint);
    else command(std::string("ROLLBACK TO SAVEPOINT ") + savepoint + "; RELEASE SAVEPOINT " + savepoint);
}

void PgConnection::abandonOwnUnit(const char* savepoint)
{
    const auto ts = PQtransactionStatus(conn_);
    if (ts != PQTRANS_INTRANS && ts != PQTRANS_INERROR) return;
    const std::string sql = savepoint ? std::string("ROLLBACK TO SAVEPOINT ") + savepoint + "; RELEASE SAVEPOINT " + savepoint
                                      : std::string("ROLLBACK");
    Result ignored(PQexec(conn_, sql.c_str()));
}

std::string PgConnection::quoteIdent(const std::string& name) const
{
    char* q = PQescapeIdentifier(conn_, name.data(), name.size());
    if (!q) usageError("Invalid name: " + trimmed(PQerrorMessage(conn_)));
    std::string r(q);
    PQfreemem(q);
    return r;
}

std::string PgConnection::quoteLiteral(const std::string& text) const
{
    char* q = PQescapeLiteral(conn_, text.data(), text.size());
    if (!q) usageError("Invalid text: " + trimmed(PQerrorMessage(conn_)));
    std::string r(q);
    PQfreemem(q);
    return r;
}

PgConnection& asPostgres(Connection& c, const char* what)
{
    auto* p = dynamic_cast<PgConnection*>(&c);
    if (!p) usageError(std::string(what) + " needs a PostgreSQL connection");
    return *p;
}

} // namespace pg
} // namespace db
