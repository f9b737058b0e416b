#include "sqlite/sqlite_connection.h"

#include "db/backend.h"
#include "translation_policy.h"
#include "db/filter_policy.h"
#include "sqlite/password_hash.h"
#include "sqlite/sqlite_cursor.h"
#include "sqlite/sqlite_error.h"
#include "db/module_objects.h"
#include "sqlite/server_functions.h"
#include "text_case.h"
#include "text_util.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// The embedded engine: a file of the host's. A write locks the whole file, its tables have no
// schemas, and every ordinary table row has a ROWID.
class SqliteBackend final : public Backend {
public:
    std::string name() const override { return "SQLite"; }
    Dialect dialect() const override { return Dialect::Sqlite; }
    bool hasFeature(Feature feature) const override
    {
        switch (feature) {
        case Feature::Rowid: return true;
        case Feature::RowLocks:
        case Feature::Schemas: return false;
        }
        return false;
    }
    // Whatever names no server is a file name.
    bool accepts(const std::string& serverName) const override { return !namesServer(serverName); }
    std::unique_ptr<Connection> open(const ConnectParams& params) const override
    {
        return sqlite::SqliteConnection::open(params, sqlite::SqliteConnection::OpenMode::Session);
    }
    const sql::TranslationPolicy* translation() const override { return &sql::sqlitePolicy(); }
};

} // namespace

const Backend& sqliteBackend()
{
    static const SqliteBackend backend;
    return backend;
}

} // namespace db

namespace db::sqlite {

namespace {
// Idle prepared statements kept per connection. The module re-runs a small set of statements
// (parameter queries, the server functions' lookups); this is far more than it uses.
constexpr std::size_t kIdleStatements = 64;

bool isCredentialTable(const char* table)
{
    if (!table) return false;
    for (const std::string& t : moduleObjects().credentialTables)
        if (text::iequals(t, table)) return true;
    return false;
}

bool isCredentialColumn(const char* column)
{
    return column && !moduleObjects().credentialColumn.empty() && text::iequals(moduleObjects().credentialColumn, column);
}

std::string upperTrimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return text::upper(std::string_view(s).substr(b, e - b + 1));
}

// Whether this process may change the file: a file or folder marked read-only counts as such
// also for a user whom the system would let write it anyway (the superuser).
bool writable(const std::string& path)
{
    const auto markedWritable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && ::access(p.c_str(), W_OK) == 0;
    };
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    // The folder too: the engine keeps its journal files next to the database.
    return markedWritable(path) && markedWritable(dir);
}

void checkSavepointName(const std::string& name)
{
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) usageError("Invalid savepoint name '" + name + "' (letters, digits and _ only)");
}

// Raises the internal depth for the engine's own statements, also across exceptions.
struct InternalScope {
    explicit InternalScope(int& depth) : d(depth) { ++d; }
    ~InternalScope() { --d; }
    int& d;
};
} // namespace

struct SqliteConnection::Lease {
    Lease(SqliteConnection* conn, const std::string& text, bool isInternal)
        : c(conn), sql(text), internal(isInternal), stmt(conn->acquire(text, isInternal)) {}
    ~Lease()
    {
        if (stmt) c->release(sql, stmt, internal);
    }
    sqlite3_stmt* take()
    {
        sqlite3_stmt* s = stmt;
        stmt = nullptr;
        return s;
    }
    SqliteConnection* c;
    const std::string& sql;
    bool internal;
    sqlite3_stmt* stmt;
};

SqliteConnection& asSqlite(Connection& c, const char* what)
{
    auto* s = dynamic_cast<SqliteConnection*>(&c);
    if (!s) usageError(std::string(what) + " is only available for the embedded database");
    return *s;
}

SqliteConnection::SqliteConnection(sqlite3* db, std::string path, OpenMode mode, int busyTimeoutMs)
    : db_(db), path_(std::move(path)), mode_(mode), sequences_(path_, busyTimeoutMs)
{
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const ConnectParams& params, OpenMode mode)
{
    const std::string& path = params.serverName;
    if (path.empty()) usageError("No database file named (SERVER NAME is empty)");
    std::error_code ec;
    if (mode == OpenMode::Session && !std::filesystem::is_regular_file(path, ec))
        throw DatabaseError(ErrorCategory::ConnectionLost, "The database file " + path + " does not exist",
                            std::to_string(SQLITE_CANTOPEN));
    // A connection belongs to one thread at a time (the user-interface thread), so SQLite's
    // per-call connection mutex buys nothing and costs a lock and unlock on every call.
    const bool readOnly = mode == OpenMode::Session && !writable(path);
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throwError(rc, "Cannot open the database file " + path + ": " + msg, {});
    }
    const char* full = sqlite3_db_filename(db, "main");
    std::unique_ptr<SqliteConnection> c(
        new SqliteConnection(db, full && *full ? full : path, mode, params.busyTimeoutMs));
    c->readOnly_ = readOnly;
    c->sequences_.setReadOnly(readOnly);
    c->configure();
    if (mode == OpenMode::Create) c->sequences_.create();
    c->login(params);
    return c;
}

SqliteConnection::~SqliteConnection()
{
    for (SqliteCursor* cur : std::set<SqliteCursor*>(cursors_)) cur->detach();
    cursors_.clear();
    for (auto& i : idle_) sqlite3_finalize(i.stmt);
    idle_.clear();
    sqlite3_close_v2(db_);
}

void SqliteConnection::configure()
{
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, sequences_.busyTimeout());
    // "x" is always an identifier, never a string literal in disguise.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // No statement may corrupt the file on purpose (writable_schema and the like).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A file opened for reading keeps its journal mode: changing it is a write.
    if (!readOnly_) exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    // Oracle's LIKE tells upper from lower case. A pragma rather than a LIKE function of our
    // own: the engine keeps using an index for a pattern with a fixed start ('ABC%') on a
    // column of binary collation.
    exec("PRAGMA case_sensitive_like=ON");
    if (mode_ == OpenMode::Session) sqlite3_set_authorizer(db_, &SqliteConnection::authorize, this);
    server::registerOracleBuiltins(*this);
    server::registerOracleNumbers(*this);
    if (auto define = moduleObjects().defineEmbeddedObjects) define(*this);
    // The session's own rows go to a private copy of their tables, which the connection's
    // temporary schema holds and which hides the file's table of the same name.
    if (readOnly_)
        for (const std::string& t : moduleObjects().sessionTables)
            exec("CREATE TEMP TABLE " + t + " AS SELECT * FROM main." + t + " WHERE 0");
}

// Session statements never see a stored password hash (it reads as null) and never change
// the credential tables; those are changed only through the administration routines. Nor
// may a session attach other files (the sequence file among them).
int SqliteConnection::authorize(void* self, int action, const char* a, const char* b, const char*,
                                const char*)
{
    auto* c = static_cast<SqliteConnection*>(self);
    if (c->internalDepth_ > 0) return SQLITE_OK;
    if (c->untrustedDepth_ > 0) {
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            break;
        case SQLITE_FUNCTION:
            if (b && sql::isAllowedEngineFunction(Dialect::Sqlite, b)) return SQLITE_OK;
            c->refused_ = "the function " + sql::canonicalFunctionName(b ? b : "?");
            if (c->refused_.size() == 13) c->refused_ += b ? b : "?";
            return SQLITE_DENY;
        default:
            c->refused_ = "anything but reading (action " + std::to_string(action) + ")";
            return SQLITE_DENY;
        }
    }
    switch (action) {
    case SQLITE_READ:
        return isCredentialTable(a) && isCredentialColumn(b) ? SQLITE_IGNORE : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return isCredentialTable(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

void SqliteConnection::login(const ConnectParams& params)
{
    if (mode_ == OpenMode::Create) return; // the administrator's connection has no session user
    const std::string user = upperTrimmed(params.userName);
    if (user.empty())
        throw DatabaseError(ErrorCategory::Permission, "Login refused: no user name given (USER NAME is empty)");
    const std::string& lookup = moduleObjects().sessionUserHashQuery;
    if (lookup.empty())
        throw DatabaseError(ErrorCategory::Permission, "Login refused: this database has no session users");
    auto row = queryRowInternal(lookup, {Value(user)});
    bool ok = row.has_value();
    if (ok) {
        const Value& hash = (*row)[0];
        if (!hash.isNull()) ok = verifyPassword(params.password, hash.asString());
    }
    // One message for both cases, so that a refusal does not tell which user names exist.
    if (!ok)
        throw DatabaseError(ErrorCategory::Permission,
                            "Login refused for user " + user + ": unknown user or wrong password");
    userName_ = user;
}

sqlite3_stmt* SqliteConnection::acquire(const std::string& sql, bool internal)
{
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->internal == internal && it->sql == sql) {
            sqlite3_stmt* s = it->stmt;
            idle_.erase(it);
            return s;
        }
    }
    return prepare(sql);
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, &tail);
    if (rc != SQLITE_OK) throwError(db_, rc, sql);
    if (!stmt) usageError("Empty statement");
    // One statement per call: anything after it other than blanks, ';' or comments is refused.
    if (tail && *tail) {
        sqlite3_stmt* extra = nullptr;
        rc = sqlite3_prepare_v2(db_, tail, -1, &extra, nullptr);
        const bool more = rc != SQLITE_OK || extra != nullptr;
        sqlite3_finalize(extra);
        if (more) {
            sqlite3_finalize(stmt);
            throw UsageError("Only one statement may be run at a time", sql);
        }
    }
    return stmt;
}

void SqliteConnection::release(const std::string& sql, sqlite3_stmt* stmt, bool internal)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    idle_.push_front(Idle{sql, stmt, internal});
    while (idle_.size() > kIdleStatements) {
        sqlite3_finalize(idle_.back().stmt);
        idle_.pop_back();
    }
}

void SqliteConnection::bindAll(sqlite3_stmt* stmt, const std::vector<Value>& params, const std::string& sql)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(params.size()))
        throw UsageError("The statement takes " + std::to_string(expected) + " values, " + std::to_string(params.size())
                             + " given",
                         sql);
    for (int i = 0; i < expected; ++i) {
        const Value& v = params[static_cast<std::size_t>(i)];
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case Value::Kind::Integer:
            rc = sqlite3_bind_int64(stmt, i + 1, v.asInt());
            break;
        case Value::Kind::Float:
            rc = sqlite3_bind_double(stmt, i + 1, v.asFloat());
            break;
        case Value::Kind::DateTime:
            rc = sqlite3_bind_double(stmt, i + 1, v.asDateTime());
            break;
        case Value::Kind::Text: {
            // Oracle stores empty text as null; so do we.
            std::string s = v.asString();
            rc = s.empty() ? sqlite3_bind_null(stmt, i + 1)
                           : sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case Value::Kind::Blob: {
            Bytes b = v.asBytes();
            rc = b.empty() ? sqlite3_bind_null(stmt, i + 1)
                           : sqlite3_bind_blob64(stmt, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) throwError(db_, rc, sql);
    }
}

std::int64_t SqliteConnection::run(const std::string& sql, const std::vector<Value>& params, bool internal)
{
    Lease lease(this, sql, internal);
    if (!internal && !sqlite3_stmt_readonly(lease.stmt) && !inTransaction()) parkReaders();
    bindAll(lease.stmt, params, sql);
    const std::int64_t before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(lease.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throwError(db_, rc, sql);
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, also when this
    // statement was none of them.
    return sqlite3_total_changes64(db_) == before ? 0 : sqlite3_changes64(db_);
}

namespace {

// A sorted statement's first page is asked for on its own, under a LIMIT: the engine then
// keeps only the top rows while it reads (a top-N sort) instead of sorting the whole result
// before the first row. Only for a plain query that sorts; one that draws from a sequence
// would draw again when the whole statement takes over past the page.
std::string firstPageText(const std::string& sql, sqlite3_stmt* stmt, const QueryOptions& options)
{
    if (options.firstRows <= 0 || !sqlite3_stmt_readonly(stmt)) return {};
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    const std::string_view head = std::string_view(sql).substr(i);
    if (!text::istartsWith(head, "SELECT") && !text::istartsWith(head, "WITH")) return {};
    const std::string u = text::upper(sql);
    if (u.find("ORDER BY") == std::string::npos || u.find("NEXTVAL") != std::string::npos) return {};
    // The line end ends a line comment the statement may finish with.
    return "SELECT * FROM (\n" + sql + "\n) LIMIT " + std::to_string(options.firstRows);
}

// Whether the page's statement gives the columns of the whole one: same names and declared
// types (a wrapped statement renames columns of the same name, for one).
bool sameColumns(sqlite3_stmt* whole, sqlite3_stmt* page)
{
    const int n = sqlite3_column_count(whole);
    if (n != sqlite3_column_count(page)) return false;
    for (int i = 0; i < n; ++i) {
        const char* a = sqlite3_column_name(whole, i);
        const char* b = sqlite3_column_name(page, i);
        if (!a || !b || std::strcmp(a, b) != 0) return false;
        const char* da = sqlite3_column_decltype(whole, i);
        const char* dbt = sqlite3_column_decltype(page, i);
        if ((da == nullptr) != (dbt == nullptr) || (da && std::strcmp(da, dbt) != 0)) return false;
    }
    return true;
}

} // namespace

std::unique_ptr<Cursor> SqliteConnection::query(const std::string& sql, const std::vector<Value>& params,
                                                const QueryOptions& options)
{
    ::db::detail::refuseNul(sql, params);
    if (options.untrusted) {
        // Prepared afresh and never cached: the authorizer rules at preparation, and a
        // statement prepared for a trusted caller must not serve an untrusted one.
        sqlite3_stmt* stmt = nullptr;
        {
            UntrustedScope scope(*this, options.timeLimit);
            // What the authorizer refused is the reason, whatever the preparation then said:
            // the engine's error, or ours for a second statement it would not prepare.
            const auto refusal = [&](const std::string& engineCode) {
                return DatabaseError(ErrorCategory::Permission, "A filter may not use " + refused_ + ": it may only read",
                                     engineCode, sql);
            };
            try {
                stmt = prepare(sql);
            } catch (const DatabaseError& e) {
                if (!refused_.empty()) throw refusal(e.engineCode());
                throw;
            } catch (const UsageError&) {
                if (!refused_.empty()) throw refusal({});
                throw;
            }
        }
        try {
            bindAll(stmt, params, sql);
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
        SqliteCursor::FirstPage page;
        if (const std::string pageSql = firstPageText(sql, stmt, options); !pageSql.empty()) {
            UntrustedScope scope(*this, options.timeLimit);
            try {
                page.stmt = prepare(pageSql);
                if (sameColumns(stmt, page.stmt)) {
                    bindAll(page.stmt, params, pageSql);
                    page.sql = pageSql;
                    page.rows = options.firstRows;
                } else {
                    sqlite3_finalize(page.stmt);
                    page.stmt = nullptr;
                }
            } catch (const DatabaseError&) {
                // The whole statement serves alone.
                sqlite3_finalize(page.stmt);
                page.stmt = nullptr;
            } catch (const UsageError&) {
                // Nor can the first page be had when its text takes other values.
                sqlite3_finalize(page.stmt);
                page.stmt = nullptr;
            }
        }
        return std::make_unique<SqliteCursor>(this, sql, stmt, options.timeLimit, std::move(page));
    }
    Lease lease(this, sql, false);
    bindAll(lease.stmt, params, sql);
    SqliteCursor::FirstPage page;
    if (const std::string pageSql = firstPageText(sql, lease.stmt, options); !pageSql.empty()) {
        try {
            Lease first(this, pageSql, false);
            if (sameColumns(lease.stmt, first.stmt)) {
                bindAll(first.stmt, params, pageSql);
                page.sql = pageSql;
                page.rows = options.firstRows;
                page.stmt = first.take();
            }
        } catch (const DatabaseError&) {
            // The whole statement serves alone.
        } catch (const UsageError&) {
            // Likewise when its text takes other values.
        }
    }
    return std::make_unique<SqliteCursor>(this, sql, lease.take(), std::move(page));
}

SqliteConnection::UntrustedScope::UntrustedScope(SqliteConnection& c, std::chrono::milliseconds limit) : c_(c)
{
    if (c_.untrustedDepth_++ > 0) return;
    c_.refused_.clear();
    c_.stop_ = Stop::None;
    const auto now = std::chrono::steady_clock::now();
    c_.hasDeadline_ = limit.count() > 0;
    c_.deadline_ = now + limit;
    c_.nextPoll_ = now;
    sqlite3_progress_handler(c_.db_, 1000, &SqliteConnection::progress, &c_);
}

SqliteConnection::UntrustedScope::~UntrustedScope()
{
    if (--c_.untrustedDepth_ > 0) return;
    sqlite3_progress_handler(c_.db_, 0, nullptr, nullptr);
}

void SqliteConnection::UntrustedScope::fail(int rc, const std::string& message, const std::string& sql) const
{
    c_.throwStepError(rc, message, sql);
}

SqliteConnection::WatchScope::WatchScope(SqliteConnection& c) : c_(c)
{
    if (c_.untrustedDepth_ > 0 || !CancelWatch::watching()) return;
    on_ = true;
    if (c_.watchDepth_++ > 0) return;
    c_.stop_ = Stop::None;
    c_.hasDeadline_ = false;
    c_.nextPoll_ = std::chrono::steady_clock::now();
    sqlite3_progress_handler(c_.db_, 1000, &SqliteConnection::progress, &c_);
}

SqliteConnection::WatchScope::~WatchScope()
{
    if (!on_ || --c_.watchDepth_ > 0) return;
    sqlite3_progress_handler(c_.db_, 0, nullptr, nullptr);
}

void SqliteConnection::WatchScope::fail(int rc, const std::string& message, const std::string& sql) const
{
    c_.throwStepError(rc, message, sql);
}

void SqliteConnection::throwStepError(int rc, const std::string& message, const std::string& sql) const
{
    if ((rc & 0xff) == SQLITE_INTERRUPT && stop_ != Stop::None)
        throw DatabaseError(ErrorCategory::Cancelled,
                            stop_ == Stop::User ? "The query was cancelled by the user"
                                                : "The query was cancelled: it reached its time limit",
                            std::to_string(rc), sql);
    throwError(rc, message, sql);
}

// Called every thousand engine instructions of an untrusted statement. The clock is cheap;
// the user's watch (which may pump the screen's events) is asked only every 50 ms.
int SqliteConnection::progress(void* self)
{
    auto* c = static_cast<SqliteConnection*>(self);
    if (c->internalDepth_ > 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (c->hasDeadline_ && now >= c->deadline_) {
        c->stop_ = Stop::TimeLimit;
        return 1;
    }
    if (now < c->nextPoll_) return 0;
    c->nextPoll_ = now + std::chrono::milliseconds(50);
    if (CancelWatch::cancelRequested()) {
        c->stop_ = Stop::User;
        return 1;
    }
    return 0;
}

std::int64_t SqliteConnection::execute(const std::string& sql, const std::vector<Value>& params)
{
    ::db::detail::refuseNul(sql, params);
    return run(sql, params, false);
}

std::int64_t SqliteConnection::executeInternal(const std::string& sql, const std::vector<Value>& params)
{
    InternalScope scope(internalDepth_);
    return run(sql, params, true);
}

std::optional<std::vector<Value>> SqliteConnection::queryRowInternal(const std::string& sql,
                                                                     const std::vector<Value>& params)
{
    InternalScope scope(internalDepth_);
    Lease lease(this, sql, true);
    bindAll(lease.stmt, params, sql);
    const int rc = sqlite3_step(lease.stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) throwError(db_, rc, sql);
    std::vector<Value> values;
    const int n = sqlite3_column_count(lease.stmt);
    for (int i = 0; i < n; ++i) {
        const ColumnInfo info = columnFromDeclaration("", sqlite3_column_decltype(lease.stmt, i));
        values.push_back(readColumn(lease.stmt, i, info.type));
    }
    return values;
}

void SqliteConnection::executeScriptInternal(const std::string& script)
{
    InternalScope scope(internalDepth_);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throwError(sqlite3_extended_errcode(db_), msg, script);
    }
}

void SqliteConnection::exec(const std::string& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throwError(sqlite3_extended_errcode(db_), msg, sql);
    }
}

// IMMEDIATE takes the write lock at once: a deferred transaction that reads first and writes
// later can find another writer in its way and then fail at once, busy timeout or not.
void SqliteConnection::begin()
{
    if (inTransaction()) usageError("A transaction is already active on this connection");
    parkReaders();
    committingSavepoint_.clear();
    exec("BEGIN IMMEDIATE");
}

void SqliteConnection::parkReaders()
{
    for (SqliteCursor* c : cursors_) c->park();
}

// A COMMIT the engine refuses (a deferred constraint, a lock) saved nothing. One that fails
// writing the file may have saved: in WAL mode the commit frame can be in the log before the
// sync that failed, and whoever opens the file next replays it. Only a failed write or sync
// makes the outcome unknown; the file itself may still be fine. The same holds for the release
// of a savepoint that began the transaction, which commits it.
void SqliteConnection::committing(const std::string& sql)
{
    committingSavepoint_.clear();
    try {
        exec(sql);
    } catch (const DatabaseError& e) {
        if ((codeOf(e) & 0xff) != SQLITE_IOERR) throw;
        throw DatabaseError(ErrorCategory::OutcomeUnknown,
                            "The database file could not be written while the transaction was committed: whether it "
                            "was committed is unknown\n"
                                + std::string(e.what()),
                            e.engineCode(), sql);
    }
}

void SqliteConnection::commit()
{
    if (!inTransaction()) usageError("No transaction is active on this connection");
    committing("COMMIT");
}

void SqliteConnection::rollback()
{
    // The engine itself ends a transaction on some errors (a full disk, for one); rolling back
    // afterwards is then nothing to do, not a second error.
    committingSavepoint_.clear();
    if (!inTransaction()) return;
    exec("ROLLBACK");
}

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void SqliteConnection::savepoint(const std::string& name)
{
    checkSavepointName(name);
    const bool begins = !inTransaction();
    if (begins) parkReaders();
    exec("SAVEPOINT \"" + name + "\"");
    if (begins) committingSavepoint_ = name;
}

void SqliteConnection::releaseSavepoint(const std::string& name)
{
    checkSavepointName(name);
    // Names are compared without case, as the engine does. An inner savepoint of the same
    // name released first is taken for the committing one: only ever toward "unknown".
    if (!committingSavepoint_.empty() && text::iequals(name, committingSavepoint_))
        return committing("RELEASE SAVEPOINT \"" + name + "\"");
    exec("RELEASE SAVEPOINT \"" + name + "\"");
}

void SqliteConnection::rollbackToSavepoint(const std::string& name)
{
    checkSavepointName(name);
    exec("ROLLBACK TO SAVEPOINT \"" + name + "\"");
}

std::int64_t SqliteConnection::nextval(const std::string& sequence)
{
    const std::int64_t v = sequences_.next(sequence);
    currvals_[SequenceStore::canonicalName(sequence)] = v;
    return v;
}

std::int64_t SqliteConnection::currval(const std::string& sequence) const
{
    const std::string name = SequenceStore::canonicalName(sequence);
    auto it = currvals_.find(name);
    if (it == currvals_.end())
        throw DatabaseError(ErrorCategory::Generic,
                            "ORA-08002: sequence " + name + ".CURRVAL is not yet defined in this session",
                            std::to_string(SQLITE_ERROR));
    return it->second;
}

} // namespace db::sqlite
