#include "sqlite/sqlite_cursor.h"

#include "sqlite/oracle_text.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_error.h"
#include "row_store.h"
#include "text_case.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace db::sqlite {

namespace {
using text::upper;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

int firstArgument(std::string_view decl)
{
    const auto open = decl.find('(');
    if (open == std::string_view::npos) return 0;
    return std::atoi(std::string(decl.substr(open + 1)).c_str());
}

std::atomic<NumberConversion> numberConversion{nullptr};

// A NUMBER holds a decimal value: 0.1 + 0.2 reads 0.3, as it would from a server.
double numberValue(double v)
{
    const NumberConversion other = numberConversion.load(std::memory_order_relaxed);
    return other ? other(v) : decimalValue(v);
}
} // namespace

void setNumberConversion(NumberConversion convert) { numberConversion.store(convert, std::memory_order_relaxed); }

// Oracle NUMBER becomes Float, as the module's database layer reported it (integers are not
// enabled there); only columns declared INTEGER are integers. Long binary columns declared
// LONG RAW, IMAGE or GRAPHIC are pictures (Graphic); BLOB stays a plain Blob.
ColumnInfo columnFromDeclaration(const char* name, const char* rawDecl)
{
    ColumnInfo c;
    c.name = name ? text::withoutSmallLetterMarks(name) : "";
    if (!rawDecl || !*rawDecl) return c;
    const std::string decl = upper(rawDecl);
    const std::string_view d(decl);
    // The order is the priority: a type's first word decides before a word inside it, so the
    // same answer appears twice in the chain (BLOB first, then "...BLOB..." after the numbers).
    // NOLINTBEGIN(bugprone-branch-clone)
    if (startsWith(d, "LONG RAW") || startsWith(d, "IMAGE") || startsWith(d, "GRAPHIC")) {
        c.type = FieldType::Graphic;
    } else if (startsWith(d, "BLOB")) {
        c.type = FieldType::Blob;
    } else if (startsWith(d, "RAW")) {
        c.type = FieldType::VarBytes;
        c.size = firstArgument(d);
    } else if (startsWith(d, "CLOB") || startsWith(d, "NCLOB") || startsWith(d, "LONG")) {
        c.type = FieldType::Memo;
    } else if (startsWith(d, "DATE") || startsWith(d, "TIMESTAMP") || startsWith(d, "DATETIME")) {
        c.type = FieldType::DateTime;
    } else if (startsWith(d, "BIGINT")) {
        c.type = FieldType::LargeInt;
    } else if (startsWith(d, "SMALLINT")) {
        c.type = FieldType::Smallint;
    } else if (d.find("INT") != std::string_view::npos) {
        c.type = FieldType::Integer;
    } else if (d.find("CHAR") != std::string_view::npos || startsWith(d, "TEXT")) {
        c.type = FieldType::String;
        c.size = firstArgument(d);
    } else if (d.find("CLOB") != std::string_view::npos) {
        c.type = FieldType::Memo;
    } else if (d.find("BLOB") != std::string_view::npos) {
        c.type = FieldType::Blob;
    } else {
        // NUMBER, NUMERIC, DECIMAL, FLOAT, REAL, DOUBLE and whatever else has numeric affinity.
        c.type = FieldType::Float;
    }
    // NOLINTEND(bugprone-branch-clone)
    return c;
}

SqliteCursor::SqliteCursor(SqliteConnection* conn, std::string sql, sqlite3_stmt* stmt, FirstPage page)
    : conn_(conn), sql_(std::move(sql)), stmt_(stmt)
{
    startWith(std::move(page));
}

SqliteCursor::SqliteCursor(SqliteConnection* conn, std::string sql, sqlite3_stmt* stmt,
                           std::chrono::milliseconds timeLimit, FirstPage page)
    : conn_(conn), sql_(std::move(sql)), stmt_(stmt), untrusted_(true), timeLimit_(timeLimit)
{
    startWith(std::move(page));
}

void SqliteCursor::startWith(FirstPage page)
{
    if (page.stmt) {
        restSql_ = std::move(sql_);
        rest_ = stmt_;
        sql_ = std::move(page.sql);
        stmt_ = page.stmt;
        pageLimit_ = page.rows;
    }
    conn_->cursors_.insert(this);
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i)
        columns_.push_back(columnFromDeclaration(sqlite3_column_name(stmt_, i), sqlite3_column_decltype(stmt_, i)));
    try {
        pending_ = step();
    } catch (...) {
        finish();
        conn_->forgetCursor(this);
        throw;
    }
    // Expressions have no declared type: the first row's value tells. Oracle has no integer
    // expressions, so any number is a Float.
    for (int i = 0; i < n; ++i) {
        ColumnInfo& c = columns_[i];
        if (c.type != FieldType::Unknown) continue;
        c.type = FieldType::String;
        if (!pending_) continue;
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            c.type = sqlite3_value_subtype(sqlite3_column_value(stmt_, i)) == kDateSubtype
                ? FieldType::DateTime : FieldType::Float;
            break;
        case SQLITE_BLOB:
            c.type = FieldType::Blob;
            break;
        default:
            break;
        }
    }
}

SqliteCursor::~SqliteCursor()
{
    finish();
    if (conn_) conn_->forgetCursor(this);
}

void SqliteCursor::detach()
{
    if (stmt_) sqlite3_finalize(stmt_);
    if (rest_) sqlite3_finalize(rest_);
    stmt_ = rest_ = nullptr;
    conn_ = nullptr;
    pending_ = false;
}

void SqliteCursor::finish()
{
    releaseStatement(sql_, stmt_);
    releaseStatement(restSql_, rest_);
    pageRows_.clear();
}

void SqliteCursor::releaseStatement(const std::string& sql, sqlite3_stmt*& stmt)
{
    if (stmt && conn_) {
        if (untrusted_)
            sqlite3_finalize(stmt);
        else
            conn_->release(sql, stmt, false);
    }
    stmt = nullptr;
}

// The reader goes past the first page: the whole statement takes over, leaving out the rows
// the page handed out. They are counted off by content, not by position: rows that tie on
// the sort key may come in another order from a full sort than from a top-N one, so the
// page's last rows need not be the whole statement's rows at the same places.
void SqliteCursor::leavePage()
{
    releaseStatement(sql_, stmt_);
    stmt_ = rest_;
    rest_ = nullptr;
    sql_ = std::move(restSql_);
    restSql_.clear();
    skip_.clear();
    for (std::string& r : pageRows_) ++skip_[std::move(r)];
    skipLeft_ = pageRows_.size();
    pageRows_.clear();
}

// The next row of the result, across the change from the first page's statement to the
// whole one.
int SqliteCursor::advance()
{
    for (;;) {
        const int rc = stepOnce();
        if (rc == SQLITE_DONE && rest_) {
            if (delivered_ < pageLimit_) { // the page held the whole result
                releaseStatement(restSql_, rest_);
                pageRows_.clear();
                return rc;
            }
            leavePage();
            continue;
        }
        if (rc != SQLITE_ROW || skipLeft_ == 0) return rc;
        packCurrent(scratch_);
        const auto it = skip_.find(scratch_);
        if (it == skip_.end() || it->second == 0) return rc;
        --it->second;
        if (--skipLeft_ == 0) skip_.clear();
    }
}

void SqliteCursor::willRead(std::int64_t rows)
{
    // A reader that wants more than the page before taking any row (a report, a count) is
    // better served by the whole statement at once than by the page and then the rest.
    if (!rest_ || !stmt_ || delivered_ > 0 || parked_ || rows <= pageLimit_) return;
    pending_ = false;
    leavePage();
    pending_ = step();
}

bool SqliteCursor::step()
{
    // A statement the engine prepares again on its own (after a change of the schema) is
    // authorized again, so the untrusted rules hold for every step, not only the first.
    std::optional<SqliteConnection::UntrustedScope> untrusted;
    std::optional<SqliteConnection::WatchScope> watched;
    if (untrusted_) untrusted.emplace(*conn_, timeLimit_);
    else watched.emplace(*conn_);
    const int rc = advance();
    if (rc == SQLITE_ROW) return true;
    const std::string message = sqlite3_errmsg(conn_->handle());
    if ((rc & 0xff) == SQLITE_INTERRUPT && conn_->stopped()) {
        // Abandoned by the clerk or the time limit: the rows read so far stay, and a later
        // read runs the statement again after them.
        sqlite3_reset(stmt_);
        parkedRow_.clear();
        parkedOnPending_ = true;
        parked_ = true;
    } else {
        finish();
    }
    if (rc == SQLITE_DONE) return false;
    if (untrusted) untrusted->fail(rc, message, sql_);
    watched->fail(rc, message, sql_);
}

void SqliteCursor::park()
{
    if (!stmt_ || !sqlite3_stmt_busy(stmt_)) return;
    // The statement stands on the row to hand out next (pending) or on the last one handed
    // out: that row is what the run again looks for, so rows that come or go before it (the
    // clerk's own delete, another clerk's insert) neither skip nor repeat a row.
    packCurrent(parkedRow_);
    parkedOnPending_ = pending_;
    sqlite3_reset(stmt_);
    pending_ = false;
    parked_ = true;
}

int SqliteCursor::resume()
{
    constexpr std::int64_t kWindow = 64;
    if (parkedRow_.empty()) {
        // Nothing to look for (the read was abandoned between rows): go by the count.
        int rc = sqlite3_step(stmt_);
        for (std::int64_t skipped = 0; rc == SQLITE_ROW && skipped < delivered_; ++skipped) rc = sqlite3_step(stmt_);
        return rc;
    }
    const std::int64_t expected = parkedOnPending_ ? delivered_ : delivered_ - 1; // index of the parked row
    const std::int64_t from = std::max<std::int64_t>(0, expected - kWindow);
    int rc = sqlite3_step(stmt_);
    for (std::int64_t i = 0; rc == SQLITE_ROW && i < from; ++i) rc = sqlite3_step(stmt_);
    std::string row;
    for (std::int64_t i = from; rc == SQLITE_ROW && i <= expected + kWindow; ++i) {
        packCurrent(row);
        if (row == parkedRow_) {
            if (!parkedOnPending_) rc = sqlite3_step(stmt_);
            return rc;
        }
        rc = sqlite3_step(stmt_);
    }
    // Not found near its place (changed itself, or too much moved): go by the count.
    sqlite3_reset(stmt_);
    rc = sqlite3_step(stmt_);
    for (std::int64_t skipped = 0; rc == SQLITE_ROW && skipped < delivered_; ++skipped) rc = sqlite3_step(stmt_);
    return rc;
}

int SqliteCursor::stepOnce()
{
    if (parked_) {
        parked_ = false;
        return resume();
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ABORT_ROLLBACK) {
        // A ROLLBACK on this connection ended the statement (it does when the rolled back
        // work changed the schema). Run it again and skip what the reader already has, so a
        // list left open across a failed save goes on where it was.
        sqlite3_reset(stmt_);
        rc = sqlite3_step(stmt_);
        for (std::int64_t skipped = 0; rc == SQLITE_ROW && skipped < delivered_; ++skipped)
            rc = sqlite3_step(stmt_);
    }
    return rc;
}

Value readColumn(sqlite3_stmt* stmt, int i, FieldType t)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return Value();
    case SQLITE_INTEGER: {
        const std::int64_t v = sqlite3_column_int64(stmt, i);
        if (isDateTimeType(t)) return Value::dateTime(static_cast<double>(v));
        if (isTextType(t)) return Value(oracleIntegerText(v));
        return Value(v);
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, i);
        if (isDateTimeType(t)) return Value::dateTime(v);
        if (isTextType(t)) return Value(oracleNumberText(v));
        return Value(numberValue(v));
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const int len = sqlite3_column_bytes(stmt, i);
        if (len == 0) return Value(); // Oracle keeps no empty text: it is null
        std::string s(p, static_cast<std::size_t>(len));
        if (isDateTimeType(t)) {
            Value text(s);
            const double day = text.asDateTime(-1e300);
            if (day != -1e300) return Value::dateTime(day);
        }
        return Value(std::move(s));
    }
    default: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        const int len = sqlite3_column_bytes(stmt, i);
        if (len == 0) return Value();
        if (t == FieldType::Memo || isTextType(t)) return Value(std::string(reinterpret_cast<const char*>(p), len));
        return Value::blob(Bytes(p, p + len));
    }
    }
}

bool SqliteCursor::fetchPacked(std::string& packed)
{
    if (!conn_) throw UsageError("The connection of this result was closed", sql_);
    if (!pending_) {
        if (!stmt_) return false;
        pending_ = step();
        if (!pending_) return false;
    }
    packCurrent(packed);
    pending_ = false;
    ++delivered_;
    if (rest_) pageRows_.push_back(packed);
    return true;
}

// Straight from SQLite's buffers into the row store's form: a long scan builds no values.
void SqliteCursor::packCurrent(std::string& packed) const
{
    packed.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int col = static_cast<int>(i);
        const FieldType t = columns_[i].type;
        switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_NULL:
            RowStore::putNull(packed);
            continue;
        case SQLITE_INTEGER:
            if (!isDateTimeType(t) && !isTextType(t)) {
                RowStore::putInt(packed, sqlite3_column_int64(stmt_, col));
                continue;
            }
            break;
        case SQLITE_FLOAT:
            if (isDateTimeType(t)) {
                RowStore::putDate(packed, sqlite3_column_double(stmt_, col));
                continue;
            }
            if (!isTextType(t)) {
                RowStore::putFloat(packed, numberValue(sqlite3_column_double(stmt_, col)));
                continue;
            }
            break;
        case SQLITE_TEXT:
            if (!isDateTimeType(t)) {
                const auto* text = sqlite3_column_text(stmt_, col);
                const int len = sqlite3_column_bytes(stmt_, col);
                if (len == 0) RowStore::putNull(packed); // Oracle keeps no empty text: it is null
                else RowStore::putBytes(packed, RowStore::Text, text, static_cast<std::size_t>(len));
                continue;
            }
            break;
        default:
            break;
        }
        // The rarer conversions share the value path.
        RowStore::putValue(packed, readColumn(stmt_, col, t));
    }
}

bool SqliteCursor::fetch(std::vector<Value>& row)
{
    if (!conn_) throw UsageError("The connection of this result was closed", sql_);
    if (!pending_) {
        if (!stmt_) return false;
        pending_ = step();
        if (!pending_) return false;
    }
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int col = static_cast<int>(i);
        // Plain text goes into the value's own buffer: the caller reuses `row` from one row
        // to the next, so a long scan allocates nothing per cell.
        if (sqlite3_column_type(stmt_, col) == SQLITE_TEXT && !isDateTimeType(columns_[i].type)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
            const int len = sqlite3_column_bytes(stmt_, col);
            if (len == 0) row[i] = Value(); // Oracle keeps no empty text: it is null
            else row[i].setText(std::string_view(text, static_cast<std::size_t>(len)));
            continue;
        }
        row[i] = readColumn(stmt_, col, columns_[i].type);
    }
    if (rest_) {
        packCurrent(scratch_);
        pageRows_.push_back(scratch_);
    }
    pending_ = false;
    ++delivered_;
    return true;
}

} // namespace db::sqlite
