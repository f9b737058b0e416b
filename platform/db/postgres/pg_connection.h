#pragma once
// The PostgreSQL connection, over libpq. Statements arrive translated from Oracle, with $1..$n
// placeholders. What Oracle does and PostgreSQL does not is made up for here:
// - a failed statement inside a transaction undoes only itself (each statement runs under a
//   savepoint of its own), where PostgreSQL would refuse everything until the rollback;
// - results are read a page at a time through server-side cursors that stay usable while
//   other statements run on the same connection and across commits (see PgCursor);
// - result column names without upper-case letters come back in upper case;
// - empty text is bound as null and read back as null;
// - a session that is lost keeps a transaction it had open counted until the caller ends it,
//   and a COMMIT whose answer never came is told apart, its outcome being unknown.

#include "db/connection.h"
#include "db/transaction.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_values.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace db::pg {

class PgCursor;

// The savepoint each statement runs under inside a transaction.
inline constexpr const char* kStatementSavepoint = "db$stmt";

class PgConnection final : public Connection {
public:
    // serverName is a libpq connection string or URI; a user name and password given apart
    // replace those in it. A user name without lower-case letters is an Oracle-style name and
    // is taken in lower case, as PostgreSQL folds bare role names.
    static std::unique_ptr<PgConnection> open(const ConnectParams& params);
    ~PgConnection() override;

    Dialect dialect() const override { return Dialect::Postgres; }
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

    PGconn* handle() const { return conn_; }
    // Several statements without parameters in one round trip: one transaction of their own,
    // or part of the transaction in progress. For administration scripts.
    void executeScript(const std::string& script);
    std::string quoteIdent(const std::string& name) const;
    std::string quoteLiteral(const std::string& text) const;

private:
    friend class PgCursor;
    explicit PgConnection(PGconn* conn);

    // One statement with its parameters; throws DatabaseError.
    Result run(const std::string& sql, const std::vector<Value>& params, bool textForUnknown = false);
    // A statement of our own without parameters.
    Result command(const std::string& sql);
    // Runs `f` as one atomic unit: inside a transaction under a savepoint that is rolled back
    // if `f` fails, so the transaction itself stays usable.
    template <class F>
    auto atomically(F&& f) -> decltype(f());
    // The end of a unit of the engine's own (an AtomicUnit on this session: a statement's
    // savepoint, a cursor's read): a transaction of its own when `savepoint` is null, else
    // that savepoint inside the caller's transaction. `keep`: COMMIT or RELEASE; otherwise
    // nothing of it stays (ROLLBACK, or back to the savepoint and released), as a read-only
    // unit must leave no setting of its own behind.
    void endOwnUnit(const char* savepoint, bool keep);
    // The undo of such a unit after a failure: straight on the session and without a word, as
    // the error that made it fail is the one to report; nothing when no transaction is open.
    void abandonOwnUnit(const char* savepoint);
    bool live() const;
    void syncTransactionState();
    // Keeps transactionOpen_ as the server last said, while there is a server to say it.
    void noteTransactionState() const;
    void forgetTransaction();
    // COMMIT, with an unanswered one told as such (its outcome is unknown).
    void sendCommit();
    std::string nextCursorName();

    // Waits for the result of what was sent, abandoning it on the server (PQcancel) at the
    // watch's time limit or when the thread's CancelWatch asks.
    Result await(const std::string& sql);

    // While set, run() and command() wait through await(): an untrusted statement is at work.
    struct Watch {
        std::chrono::steady_clock::time_point deadline;
        bool hasDeadline = false;
        enum class Stop { None, TimeLimit, User } stop = Stop::None;
    };
    Watch* watch_ = nullptr;

    // The cursor streaming rows, if one is (see PgCursor); any other statement ends its stream
    // first. cursorWork_ is set while a cursor runs its own statements.
    PgCursor* streaming_ = nullptr;
    bool cursorWork_ = false;
    void yieldToStatement();

    // The session settings an untrusted statement must leave as it found them: those the
    // translation relies on are put back to the values the connection pins, the rest (the
    // module's own, the role, the timeouts) to the values they had before it.
    using Settings = std::vector<std::pair<std::string, std::string>>;
    Settings readSettings();
    void restoreSettings(const Settings& before);

    PGconn* conn_;
    std::set<PgCursor*> cursors_;
    std::vector<std::string> savepoints_;  // open savepoints of the API, innermost last
    bool savepointStartedTransaction_ = false;
    // Whether a transaction was open at the server's last answer (see inTransaction()).
    mutable bool transactionOpen_ = false;
    unsigned long cursorSerial_ = 0;
};

template <class F>
inline auto PgConnection::atomically(F&& f) -> decltype(f())
{
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) return f();
    AtomicUnit statement([this] { command(std::string("SAVEPOINT ") + kStatementSavepoint); },
                         [this] {
                             // The statement may itself have ended the transaction (COMMIT, ROLLBACK).
                             if (PQtransactionStatus(conn_) == PQTRANS_INTRANS) endOwnUnit(kStatementSavepoint, true);
                         },
                         [this] { abandonOwnUnit(kStatementSavepoint); });
    auto r = f();
    statement.finish();
    return r;
}

// The connection behind a Connection reference, or a usage error for another engine.
PgConnection& asPostgres(Connection& c, const char* what);

} // namespace db::pg
