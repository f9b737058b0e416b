#pragma once
// The embedded engine's connection. Besides running statements it holds what an Oracle
// session keeps in session and package state: the enabled role, the sequences' current
// values, and whatever the module's packages keep (moduleState). The server functions
// registered on the connection read and change that state.

#include "db/connection.h"

#include "sqlite/sequence_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <any>
#include <string>
#include <vector>

namespace db::sqlite {

class SqliteCursor;

class SqliteConnection final : public Connection {
public:
    enum class OpenMode {
        Session,  // an existing database; the session user must log in
        Create,   // creates the file if needed; an administrator's connection without a user
    };

    static std::unique_ptr<SqliteConnection> open(const ConnectParams& params, OpenMode mode);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    using Connection::query;
    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params,
                                  const QueryOptions& options) override;
    std::int64_t execute(const std::string& sql, const std::vector<Value>& params) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const std::string& name) override;
    void releaseSavepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    bool isAdministrator() const { return mode_ == OpenMode::Create; }
    // A session on a file (or in a folder) that may not be written: it reads, and every
    // change fails as SQLITE_READONLY.
    bool readOnly() const { return readOnly_; }

    // Statements of the engine itself (logins, server functions, administration). They may
    // read and write the credential tables that session statements cannot touch, and they
    // are cached apart from session statements.
    std::int64_t executeInternal(const std::string& sql, const std::vector<Value>& params);
    std::optional<std::vector<Value>> queryRowInternal(const std::string& sql, const std::vector<Value>& params);
    // Runs a script of several statements with internal rights.
    void executeScriptInternal(const std::string& script);

    // --- session state of the server objects
    bool roleEnabled = false;
    // What the module's server objects keep for the session (their package variables); the
    // engine only carries it and drops it with the connection.
    std::any moduleState;

    SequenceStore& sequences() { return sequences_; }
    std::int64_t nextval(const std::string& sequence);
    // Throws when the sequence was not drawn from in this session.
    std::int64_t currval(const std::string& sequence) const;

private:
    friend class SqliteCursor;
    struct Lease;

    SqliteConnection(sqlite3* db, std::string path, OpenMode mode, int busyTimeoutMs);
    void configure();
    void login(const ConnectParams& params);
    static int authorize(void* self, int action, const char* a, const char* b, const char* dbName,
                         const char* trigger);

    sqlite3_stmt* acquire(const std::string& sql, bool internal);
    sqlite3_stmt* prepare(const std::string& sql);
    static int progress(void* self);

    // An untrusted statement being prepared or stepped: the authorizer lets it only read and
    // call the allowlisted functions, and the progress handler abandons it at its time limit
    // or when the thread's CancelWatch asks.
    class UntrustedScope {
    public:
        UntrustedScope(SqliteConnection& c, std::chrono::milliseconds limit);
        ~UntrustedScope();
        // Throws Cancelled when the engine stopped the work for the limit or the user, else
        // the engine's error for `rc`.
        [[noreturn]] void fail(int rc, const std::string& message, const std::string& sql) const;

    private:
        SqliteConnection& c_;
    };
    // A trusted query stepped while the thread's CancelWatch lives: the progress handler lets
    // the clerk abandon it. Does nothing inside an untrusted scope, which watches already.
    class WatchScope {
    public:
        explicit WatchScope(SqliteConnection& c);
        ~WatchScope();
        WatchScope(const WatchScope&) = delete;
        WatchScope& operator=(const WatchScope&) = delete;
        [[noreturn]] void fail(int rc, const std::string& message, const std::string& sql) const;

    private:
        SqliteConnection& c_;
        bool on_ = false;
    };
    // Whether the progress handler stopped the engine (time limit or clerk).
    bool stopped() const { return stop_ != Stop::None; }
    [[noreturn]] void throwStepError(int rc, const std::string& message, const std::string& sql) const;
    void release(const std::string& sql, sqlite3_stmt* stmt, bool internal);
    void bindAll(sqlite3_stmt* stmt, const std::vector<Value>& params, const std::string& sql);
    std::int64_t run(const std::string& sql, const std::vector<Value>& params, bool internal);
    void exec(const std::string& sql);
    void forgetCursor(SqliteCursor* c) { cursors_.erase(c); }
    // Before a write outside a transaction: open readers let their snapshots go (see
    // SqliteCursor::park).
    void parkReaders();
    // Runs the statement that commits the transaction (COMMIT, or the release of the
    // savepoint that began it).
    void committing(const std::string& sql);

    sqlite3* db_;
    std::string path_;
    OpenMode mode_;
    bool readOnly_ = false;
    // The savepoint that began the transaction, whose release commits it; empty otherwise.
    std::string committingSavepoint_;
    SequenceStore sequences_;
    std::map<std::string, std::int64_t> currvals_;
    int internalDepth_ = 0;   // > 0 while the engine runs its own statements
    int untrustedDepth_ = 0;  // > 0 while an untrusted statement is prepared or stepped
    int watchDepth_ = 0;      // > 0 while a trusted query is stepped under a CancelWatch
    std::string refused_;     // what the authorizer last refused an untrusted statement
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point nextPoll_{};
    bool hasDeadline_ = false;
    enum class Stop { None, TimeLimit, User } stop_ = Stop::None;

    struct Idle {
        std::string sql;
        sqlite3_stmt* stmt;
        bool internal;
    };
    std::list<Idle> idle_;    // most recently used first
    std::set<SqliteCursor*> cursors_;
};

// The connection behind a Connection reference, or a usage error for another engine.
SqliteConnection& asSqlite(Connection& c, const char* what);

} // namespace db::sqlite
