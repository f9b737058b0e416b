#pragma once
// A result read one row per step. The first row is read when the cursor is made, so that
// columns without a declared type (expressions) can take their type from it.

#include "db/connection.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace db::sqlite {

class SqliteConnection;

// Field type and text size from a column's declared type; Unknown when `decl` is null.
ColumnInfo columnFromDeclaration(const char* name, const char* decl);

// One value of the current row, converted for a column of type `t`.
Value readColumn(sqlite3_stmt* stmt, int i, FieldType t);

// What a read makes of a REAL stored in a NUMBER column is decimalValue's answer. A
// measurement may put another conversion in its place, to set two ways of reading side by
// side in one process; null puts decimalValue back. Set it only while nothing reads.
using NumberConversion = double (*)(double);
DB_EXPORT void setNumberConversion(NumberConversion convert);

// Subtype our date functions give their result, so that an expression such as SYSDATE is
// typed as a date-time when it is a result column of its own.
constexpr unsigned kDateSubtype = 'D';

// A sorted statement may come with its first page as a statement of its own: the same
// statement under a LIMIT of `rows`, for which the engine sorts only the top rows. Rows past
// that page come from the whole statement, which runs its full sort only when the reader goes
// on. Both statements are bound; the cursor takes both over.
struct FirstPageStatement {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    int rows = 0;
};

class SqliteCursor final : public Cursor {
public:
    using FirstPage = FirstPageStatement;
    // Takes over `stmt`, already bound; gives it back to the connection when done.
    SqliteCursor(SqliteConnection* conn, std::string sql, sqlite3_stmt* stmt, FirstPage page = {});
    // An untrusted statement: every step runs under the connection's untrusted rules and
    // `timeLimit`, and the statement is finalized, never cached, when done.
    SqliteCursor(SqliteConnection* conn, std::string sql, sqlite3_stmt* stmt, std::chrono::milliseconds timeLimit,
                 FirstPage page = {});
    ~SqliteCursor() override;

    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<Value>& row) override;
    bool fetchPacked(std::string& packed) override;
    void willRead(std::int64_t rows) override;

    // The connection is closing: the statement is finalized and fetching fails from now on.
    void detach();

    // The connection is about to write: a statement in the middle of its rows holds a read
    // snapshot, and a write from a stale snapshot fails at once in WAL mode (another
    // connection committed since). The statement is reset, which lets the snapshot go; the
    // next read runs it again and goes on after the rows already handed out.
    void park();

private:
    void startWith(FirstPage page);
    bool step();
    int stepOnce();
    int resume();
    void packCurrent(std::string& packed) const;
    void finish();
    void releaseStatement(const std::string& sql, sqlite3_stmt*& stmt);
    int advance();
    void leavePage();

    SqliteConnection* conn_;
    std::string sql_;
    sqlite3_stmt* stmt_;
    std::vector<ColumnInfo> columns_;
    bool untrusted_ = false;
    std::chrono::milliseconds timeLimit_{0};
    bool pending_ = false;        // a row has been stepped to and not yet handed out
    bool parked_ = false;         // reset by park(): the next step runs the statement again
    bool parkedOnPending_ = false;
    std::string parkedRow_;       // the row the statement stood on when parked
    std::int64_t delivered_ = 0;  // rows handed out, to be skipped when the statement re-runs
    // While the first page comes from its own statement, `stmt_` is that page's and the whole
    // statement waits here; the rows handed out from the page are what the whole statement
    // leaves out when it takes over.
    std::string restSql_;
    sqlite3_stmt* rest_ = nullptr;
    int pageLimit_ = 0;
    std::vector<std::string> pageRows_;
    std::unordered_map<std::string, int> skip_; // page rows the whole statement has yet to give
    std::size_t skipLeft_ = 0;
    std::string scratch_;
};

} // namespace db::sqlite
