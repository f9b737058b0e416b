#pragma once
// A live session with a database engine. The host opens one and hands its address to the
// module; the module's Database component attaches to it only after checking that the
// address belongs to a connection this process's session opened (see Session::owns).
//
// Statements given to a Connection are already in the engine's own dialect with positional
// placeholders; the Oracle text of the module is translated by the Query (db/dialect.h).

#include "db/error.h"
#include "db/export.h"
#include "db/value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db {

enum class Dialect { Oracle, Sqlite, Postgres };

struct ColumnInfo {
    std::string name;        // as the engine reports it, after the Oracle naming rules
    FieldType type = FieldType::Unknown;
    int size = 0;            // declared text size when known, else 0
};

// A forward-only result being read lazily.
class DB_EXPORT Cursor {
public:
    virtual ~Cursor();
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Reads the next row into `row` (resized to the column count). False at the end.
    virtual bool fetch(std::vector<Value>& row) = 0;
    // Reads the next row in the engine's packed row form (see the query's row store),
    // replacing `packed`. Backends that can write it straight from their buffers override
    // this; the default packs what fetch() returns.
    virtual bool fetchPacked(std::string& packed);
    // The reader is about to read this many rows (or more) in one go, with no other statement
    // in between: every row, for a report or a count. Backends that read a page per round trip
    // may read such a run otherwise. A hint; the default ignores it.
    virtual void willRead(std::int64_t rows);

private:
    std::vector<Value> scratch_;
};

// Connection parameters by name, as in a parameter list ("SERVER NAME", "USER NAME",
// "PASSWORD", ...). SERVER NAME is a file path for the embedded engine, or a libpq
// connection string ("host=... dbname=..." or "postgresql://...") for PostgreSQL.
struct ConnectParams {
    std::string serverName;
    std::string userName;
    std::string password;
    int busyTimeoutMs = 5000;
};

// How a statement is run. A statement holding text a user typed (a list's filter criterion,
// its extra condition, its sort list) is untrusted: whatever the checks before it let
// through, the engine runs it as a pure read. It may not write, open, end or attach
// anything, nor call a function off the filter allowlist (db/filter_policy.h), nor leave the
// session's settings other than it found them.
struct QueryOptions {
    bool untrusted = false;
    // Work on the statement (opening it and each further read) longer than this is
    // abandoned on the server and reported as Cancelled. Zero: no limit.
    std::chrono::milliseconds timeLimit{0};
    // Rows the reader reads first (a list's first page); backends that read a page per
    // round trip read that many at first. Zero: the backend's own page.
    int firstRows = 0;
};

// While one lives on a thread, the engines ask `cancelled` every few tens of milliseconds
// while they work on a query run on that thread (opening it or reading further rows; not
// writes), and abandon the statement on the server (as Cancelled) once it answers true: the
// screens install one while the hourglass shows, so that Esc gets the clerk out of a slow
// filter, sort, refresh or search. The innermost one is asked.
class DB_EXPORT CancelWatch {
public:
    explicit CancelWatch(std::function<bool()> cancelled);
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    // Whether the innermost watch of this thread asks to cancel; false without one.
    static bool cancelRequested();
    // Whether one lives on this thread.
    static bool watching();

private:
    std::function<bool()> cancelled_;
    CancelWatch* outer_;
};

class DB_EXPORT Connection {
public:
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Dialect dialect() const = 0;
    const std::string& userName() const { return userName_; }

    // One statement (no trailing ';'), values bound to its placeholders in order. A result is
    // read lazily through the cursor; the cursor must not outlive the connection.
    std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params)
    {
        return query(sql, params, QueryOptions{});
    }
    virtual std::unique_ptr<Cursor> query(const std::string& sql, const std::vector<Value>& params,
                                          const QueryOptions& options) = 0;
    // Runs one statement and returns the number of rows it changed.
    virtual std::int64_t execute(const std::string& sql, const std::vector<Value>& params) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Nested atomic units inside or outside a transaction.
    virtual void savepoint(const std::string& name) = 0;
    virtual void releaseSavepoint(const std::string& name) = 0;
    virtual void rollbackToSavepoint(const std::string& name) = 0;

protected:
    Connection();
    std::string userName_;
};

// Opens a connection through the process's default session. Throws DatabaseError.
DB_EXPORT std::unique_ptr<Connection> openConnection(const ConnectParams& params);
// Whether openConnection takes `serverName` for a PostgreSQL server (else for a file): a
// postgresql:// or postgres:// URI, text that starts with a word and '=', or one that has a
// connection keyword followed by '=' anywhere after a blank ("mydb password=..." is a
// mistyped connection string, not a file name).
DB_EXPORT bool namesServer(const std::string& serverName);
// `serverName` fit for a screen, a log or stderr. A file name is given back as it is; a
// connection string is read by libpq and written back as key=value words with the password
// as ***. Empty when libpq cannot read it: no part of it is then shown.
DB_EXPORT std::optional<std::string> shownServerName(const std::string& serverName);
// A message of libpq about a connection to `serverName`, with the secrets it may echo taken
// out: the password of the connection string and `password` (given apart) become ***.
DB_EXPORT std::string withoutSecrets(const std::string& message, const std::string& serverName,
                                     const std::string& password = {});

// The process's database session: it knows every connection opened through it, so that a
// handle passed across the host/module boundary can be checked before it is trusted.
class DB_EXPORT Session {
public:
    static bool owns(const void* handle);
    static Connection* fromHandle(const void* handle); // throws DatabaseError if foreign
    static void registerConnection(Connection* c);
    static void unregisterConnection(Connection* c);
};

} // namespace db
