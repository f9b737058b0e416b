#include "postgres/pg_connection.h"

#include "db/filter_policy.h"
#include "postgres/pg_calls.h"
#include "role_call.h"
#include "text_util.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <string_view>

namespace db {

std::unique_ptr<Connection> openPostgresConnection(const ConnectParams& params)
{
    return pg::PgConnection::open(params);
}

namespace pg {

namespace {

// Type OIDs of the built-in types (fixed by PostgreSQL, see pg_type).
constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
              kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043,
              kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;

// Rows per round trip of a cursor: the page a list shows first, and no more.
constexpr int kPageRows = 64;

// "could not determine data type of parameter": the statement is sent again with text types.
const std::string kIndeterminateType = "42P18";

// The savepoint each statement runs under inside a transaction.
constexpr const char* kStatementSavepoint = "orbis$stmt";

// The savepoint an untrusted statement runs under inside a transaction.
constexpr const char* kUntrustedSavepoint = "orbis$untrusted";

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

// "query_canceled": what the server answers a cancel request with.
const std::string kQueryCanceled = "57014";

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// Latin letters, ASCII and the accented ones of Latin-1 (UTF-8 C3 80..C3 BE), which are what
// Portuguese and Spanish names hold.
bool hasUpper(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') return true;
        if (c == 0xC3 && i + 1 < s.size()) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) return true;
        }
    }
    return false;
}

bool hasLower(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') return true;
        if (c == 0xC3 && i + 1 < s.size()) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) return true;
        }
    }
    return false;
}

std::string changeCase(std::string_view s, bool toUpper)
{
    std::string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        auto c = static_cast<unsigned char>(r[i]);
        if (toUpper && c >= 'a' && c <= 'z') r[i] = static_cast<char>(c - 32);
        else if (!toUpper && c >= 'A' && c <= 'Z') r[i] = static_cast<char>(c + 32);
        else if (c == 0xC3 && i + 1 < r.size()) {
            const auto d = static_cast<unsigned char>(r[i + 1]);
            if (toUpper && d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
            else if (!toUpper && d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return r;
}

// Oracle reports unquoted names in upper case; PostgreSQL in lower case. A name with an
// upper-case letter was quoted on purpose ("Data") and stays as it is.
std::string oracleName(std::string_view pgName) { return hasUpper(pgName) ? std::string(pgName) : changeCase(pgName, true); }

// --- parameters

struct Bound {
    std::vector<Oid> types;
    std::vector<std::string> storage;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;

    // textForUnknown: text and nulls go as text instead of leaving the type to the server,
    // for statements that give it nothing to go by ("SELECT $1", "$1 IS NULL").
    Bound(const std::vector<Value>& params, bool textForUnknown)
    {
        const std::size_t n = params.size();
        types.assign(n, 0);
        storage.resize(n);
        values.assign(n, nullptr);
        lengths.assign(n, 0);
        formats.assign(n, 0);
        std::vector<bool> isNull(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const Value& v = params[i];
            switch (v.kind()) {
            case Value::Kind::Null:
                isNull[i] = true;
                break;
            case Value::Kind::Integer:
                types[i] = kInt8;
                storage[i] = std::to_string(v.asInt());
                break;
            case Value::Kind::Float: {
                // Oracle has one number type; numeric keeps the value exact and converts
                // implicitly to whatever the statement compares it with.
                types[i] = kNumeric;
                const double d = v.asFloat();
                if (std::isnan(d)) storage[i] = "NaN";
                else if (std::isinf(d)) storage[i] = d > 0 ? "Infinity" : "-Infinity";
                else {
                    char buf[64];
                    auto r = std::to_chars(buf, buf + sizeof buf, d);
                    storage[i].assign(buf, r.ptr);
                }
                break;
            }
            case Value::Kind::Text:
                // Oracle keeps no empty text: it is null. The type is left to the server, which
                // takes it from the context, as Oracle converts text where a number or a date
                // is expected.
                storage[i] = v.asString();
                if (storage[i].empty()) isNull[i] = true;
                break;
            case Value::Kind::DateTime:
                types[i] = kTimestamp;
                storage[i] = formatIsoDateTime(v.asDateTime());
                break;
            case Value::Kind::Blob: {
                types[i] = kBytea;
                const Bytes b = v.asBytes();
                storage[i].assign(b.begin(), b.end());
                formats[i] = 1;
                break;
            }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (textForUnknown && types[i] == 0) types[i] = kText;
            if (isNull[i]) continue;
            values[i] = storage[i].data();
            lengths[i] = static_cast<int>(storage[i].size());
        }
    }
};

// The role password travels as a parameter, never in the statement text (role_call.h).
bool rolePasswordAsParameters(const std::string& sql, std::string& outSql, std::vector<Value>& outParams)
{
    auto call = detail::parseRoleCall(sql);
    if (!call) return false;
    outSql = "SELECT ora_set_role($1, $2)";
    outParams = {std::move(call->role), std::move(call->password)};
    return true;
}

// Whether a cursor can be declared for the statement: a query, not a command that returns
// rows (INSERT ... RETURNING).
bool isQuery(std::string_view sql)
{
    std::size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n' || sql[i] == '('))
        ++i;
    const std::string_view rest = sql.substr(i);
    for (std::string_view word : {"SELECT", "WITH", "VALUES", "TABLE"}) {
        if (startsWithNoCase(rest, word)
            && (rest.size() == word.size() || !(std::isalnum(static_cast<unsigned char>(rest[word.size()])) || rest[word.size()] == '_')))
            return true;
    }
    return false;
}

// --- values read

bool parseFixed(std::string_view s, std::size_t pos, std::size_t len, int& out)
{
    if (pos + len > s.size()) return false;
    auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return r.ec == std::errc() && r.ptr == s.data() + pos + len;
}

// "HH:MM:SS[.ffffff]" at pos, as a fraction of a day.
bool parseTime(std::string_view s, std::size_t pos, double& dayFraction, std::size_t& end)
{
    int h, mi, sec;
    if (!parseFixed(s, pos, 2, h) || s.size() < pos + 8 || s[pos + 2] != ':' || !parseFixed(s, pos + 3, 2, mi)
        || s[pos + 5] != ':' || !parseFixed(s, pos + 6, 2, sec))
        return false;
    double seconds = sec;
    end = pos + 8;
    if (end < s.size() && s[end] == '.') {
        std::size_t j = end + 1;
        double scale = 0.1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            seconds += (s[j] - '0') * scale;
            scale /= 10;
            ++j;
        }
        end = j;
    }
    dayFraction = (h * 3600.0 + mi * 60.0 + seconds) / 86400.0;
    return true;
}

// ISO date or timestamp as the server writes it (DateStyle ISO); a time zone suffix is
// ignored, the value being the session's wall-clock time.
bool parseDateTime(std::string_view s, double& day)
{
    int y, mo, d;
    if (s.size() < 10 || !parseFixed(s, 0, 4, y) || s[4] != '-' || !parseFixed(s, 5, 2, mo) || s[7] != '-'
        || !parseFixed(s, 8, 2, d))
        return false;
    day = encodeDate(y, mo, d);
    if (s.size() == 10) return true;
    if (s[10] != ' ') return false;
    double frac;
    std::size_t end;
    if (!parseTime(s, 11, frac, end)) return false;
    if (end < s.size() && s[end] != '+' && s[end] != '-') return false; // " BC" and the like
    day += frac;
    return true;
}

Value readValue(const PGresult* r, int row, int col, Oid type)
{
    if (PQgetisnull(r, row, col)) return Value();
    const char* p = PQgetvalue(r, row, col);
    const std::string_view s(p, static_cast<std::size_t>(PQgetlength(r, row, col)));
    switch (type) {
    case kBool:
        return Value(s == "t" ? 1 : 0);
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        std::int64_t v;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return Value(v);
        break;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double v;
        auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return Value(v);
        if (s == "Infinity") return Value(HUGE_VAL);
        if (s == "-Infinity") return Value(-HUGE_VAL);
        break;
    }
    case kDate:
    case kTimestamp:
    case kTimestamptz: {
        double day;
        if (parseDateTime(s, day)) return Value::dateTime(day);
        break; // infinity, dates before Christ: as the server writes them
    }
    case kTime: {
        double frac;
        std::size_t end;
        if (parseTime(s, 0, frac, end) && end == s.size()) return Value::dateTime(frac);
        break;
    }
    case kBytea: {
        std::size_t len = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
        if (!raw) throw DatabaseError(ErrorCategory::Generic, "Out of memory while reading binary data");
        Bytes b(raw, raw + len);
        PQfreemem(raw);
        return Value::blob(std::move(b));
    }
    default:
        break;
    }
    // Text, and anything without a better representation. Oracle has no empty text.
    if (s.empty()) return Value();
    return Value(std::string(s));
}

ColumnInfo describeColumn(const PGresult* r, int col)
{
    ColumnInfo info;
    info.name = oracleName(PQfname(r, col));
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kOid:
        info.type = FieldType::Integer;
        break;
    case kInt8:
        info.type = FieldType::LargeInt;
        break;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        info.type = FieldType::Float;
        break;
    case kDate:
    case kTimestamp:
    case kTimestamptz:
        info.type = FieldType::DateTime;
        break;
    case kTime:
        info.type = FieldType::Time;
        break;
    case kBytea:
        info.type = FieldType::Blob;
        break;
    case kBool:
        info.type = FieldType::Boolean;
        break;
    case kVarchar:
    case kBpchar: {
        info.type = FieldType::String;
        // The declared length travels as the type modifier plus the 4 bytes of a header.
        const int mod = PQfmod(r, col);
        info.size = mod >= 4 ? mod - 4 : 0;
        break;
    }
    case kChar:
        info.type = FieldType::String;
        info.size = 1;
        break;
    case kText:
    case kName:
    default:
        info.type = FieldType::String;
        break;
    }
    return info;
}

} // namespace

ErrorCategory categoryOfSqlState(const std::string& s)
{
    if (s.size() != 5) return ErrorCategory::Generic;
    if (s == "23505") return ErrorCategory::UniqueViolation;
    if (s == "23503") return ErrorCategory::ForeignKeyViolation;
    if (s == "23502") return ErrorCategory::NotNullViolation;
    if (s == "23514") return ErrorCategory::CheckViolation;
    if (s == "22001" || s == "22003") return ErrorCategory::ValueTooLarge;
    if (s == "40001" || s == "40P01") return ErrorCategory::Serialization;
    // Lock timeout, and a statement cancelled by its time limit while it waited.
    if (s == "55P03" || s == "57014") return ErrorCategory::Locked;
    if (s.compare(0, 2, "08") == 0 || s == "57P01" || s == "57P02" || s == "57P03")
        return ErrorCategory::ConnectionLost;
    if (s == "42P01" || s == "42883" || s == "42703" || s == "42704" || s == "3F000" || s == "3D000"
        || s == "34000")
        return ErrorCategory::NoSuchObject;
    if (s == "42501" || s == "28000" || s == "28P01") return ErrorCategory::Permission;
    if (s == "53100") return ErrorCategory::DiskFull;
    if (s.compare(0, 2, "42") == 0) return ErrorCategory::Syntax;
    return ErrorCategory::Generic;
}

template <class F>
auto PgConnection::atomically(F&& f) -> decltype(f())
{
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) return f();
    command(std::string("SAVEPOINT ") + kStatementSavepoint);
    try {
        auto r = f();
        // The statement may itself have ended the transaction (COMMIT, ROLLBACK).
        if (PQtransactionStatus(conn_) == PQTRANS_INTRANS) command(std::string("RELEASE SAVEPOINT ") + kStatementSavepoint);
        return r;
    } catch (...) {
        const auto ts = PQtransactionStatus(conn_);
        if (ts == PQTRANS_INERROR || ts == PQTRANS_INTRANS) {
            const std::string undo = std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint
                + "; RELEASE SAVEPOINT " + kStatementSavepoint;
            Result ignored(PQexec(conn_, undo.c_str()));
        }
        throw;
    }
}

// ---------------------------------------------------------------- cursor

// Rows are read through a server-side cursor, a page per round trip, so a large result costs
// the client one page, and other statements may run on the connection between two pages (a
// list keeps its query open while an edit screen writes).
//
// The cursor is declared WITH HOLD, so it outlives the transaction it was declared in: a
// commit of the edit screen's transaction keeps the list readable. Outside a transaction the
// server keeps the result from the declaring statement on; inside one it keeps it from the
// commit on. A rollback (or a rollback to a savepoint taken before the cursor) makes the
// server drop the cursor; the next page then declares it again and skips the rows already
// read, which gives the rows as they are after the rollback, the nearest there is to what
// the list had. A statement that cannot run in a held cursor (SELECT ... FOR UPDATE) is
// read at once instead; it locks rows for a transaction and is short.
class PgCursor final : public Cursor {
public:
    PgCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
             const QueryOptions& options = {})
        : conn_(c), name_(std::move(name)), sql_(std::move(sql)), params_(std::move(params)),
          untrusted_(options.untrusted), timeLimit_(options.timeLimit)
    {
        conn_->cursors_.insert(this);
    }

    ~PgCursor() override
    {
        if (!conn_) return;
        conn_->cursors_.erase(this);
        if (onServer_) {
            try {
                conn_->atomically([&] { return closeOnServer(); });
            } catch (...) {
                // A lost connection or a cursor the server already dropped: nothing to free.
            }
        }
    }

    void open()
    {
        if (untrusted_) return openUntrusted();
        if (!isQuery(sql_)) return readAtOnce();
        try {
            try {
                conn_->atomically([&] { return declareAndRead(); });
            } catch (const DatabaseError& e) {
                if (e.engineCode() != kIndeterminateType) throw;
                textForUnknown_ = true;
                conn_->atomically([&] { return declareAndRead(); });
            }
        } catch (const DatabaseError& e) {
            if (e.engineCode() != "0A000") throw; // feature not supported (FOR UPDATE, ...)
            readAtOnce();
        }
    }

    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    bool fetch(std::vector<Value>& row) override
    {
        while (!page_ || pageRow_ >= PQntuples(page_.get())) {
            if (exhausted_ || !conn_) {
                page_.reset();
                return false;
            }
            try {
                conn_->atomically([&] { return readPage(); });
            } catch (const DatabaseError& e) {
                if (e.engineCode() != "34000") throw; // invalid cursor name: dropped by a rollback
                onServer_ = false;
                if (untrusted_)
                    openUntrusted();
                else
                    conn_->atomically([&] { return declareAndRead(); });
            }
        }
        const int n = static_cast<int>(columns_.size());
        row.resize(columns_.size());
        for (int c = 0; c < n; ++c)
            row[static_cast<std::size_t>(c)] = readValue(page_.get(), pageRow_, c, types_[static_cast<std::size_t>(c)]);
        ++pageRow_;
        return true;
    }

    void detach() { conn_ = nullptr; }

private:
    // An untrusted statement runs read-only. Outside a transaction it is declared in a
    // read-only transaction of its own, which the first page's commit ends: a held cursor's
    // whole result is computed at that commit, so nothing of the statement runs afterwards,
    // outside the read-only transaction. Inside the caller's transaction it is read at once
    // under a savepoint made read-only and rolled back. Either way the session's settings are
    // put back afterwards, and the wait can be abandoned (time limit, Esc).
    void openUntrusted()
    {
        PgConnection::Watch watch;
        watch.hasDeadline = timeLimit_.count() > 0;
        watch.deadline = std::chrono::steady_clock::now() + timeLimit_;
        PgConnection::Watch* outer = conn_->watch_;
        conn_->watch_ = &watch;
        struct Back {
            PgConnection* c;
            PgConnection::Watch* w;
            ~Back() { c->watch_ = w; }
        } back{conn_, outer};

        const bool ownTransaction = PQtransactionStatus(conn_->conn_) == PQTRANS_IDLE;
        PgConnection::Settings before;
        try {
            if (ownTransaction) {
                conn_->command("BEGIN READ ONLY");
                before = conn_->readSettings();
                try {
                    declareAndRead();
                } catch (const DatabaseError& e) {
                    if (e.engineCode() != kIndeterminateType || textForUnknown_) throw;
                    conn_->command("ROLLBACK; BEGIN READ ONLY");
                    textForUnknown_ = true;
                    declareAndRead();
                }
                conn_->command("COMMIT");
            } else {
                before = conn_->readSettings();
                conn_->command(std::string("SAVEPOINT ") + kUntrustedSavepoint
                               + "; SET LOCAL transaction_read_only = on");
                Result all = conn_->run(sql_, params_, textForUnknown_);
                conn_->command(std::string("ROLLBACK TO SAVEPOINT ") + kUntrustedSavepoint + "; RELEASE SAVEPOINT "
                               + kUntrustedSavepoint);
                if (!described_) describe(all.get());
                page_ = std::move(all);
                // Read again after a rollback dropped the cursor: the rows already handed out
                // are skipped.
                pageRow_ = static_cast<int>(std::min<std::int64_t>(consumed_, PQntuples(page_.get())));
                consumed_ = PQntuples(page_.get());
                exhausted_ = true;
            }
        } catch (...) {
            onServer_ = false;
            conn_->watch_ = outer;
            const auto ts = PQtransactionStatus(conn_->conn_);
            if (ownTransaction && (ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR)) {
                Result ignored(PQexec(conn_->conn_, "ROLLBACK"));
            } else if (!ownTransaction && (ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR)) {
                const std::string undo = std::string("ROLLBACK TO SAVEPOINT ") + kUntrustedSavepoint
                    + "; RELEASE SAVEPOINT " + kUntrustedSavepoint;
                Result ignored(PQexec(conn_->conn_, undo.c_str()));
            }
            try {
                if (!before.empty()) conn_->restoreSettings(before);
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
        conn_->watch_ = outer;
        conn_->restoreSettings(before);
    }

    void readAtOnce()
    {
        auto run = [&] {
            page_ = conn_->run(sql_, params_, textForUnknown_);
            return 0;
        };
        try {
            conn_->atomically(run);
        } catch (const DatabaseError& e) {
            if (e.engineCode() != kIndeterminateType || textForUnknown_) throw;
            textForUnknown_ = true;
            conn_->atomically(run);
        }
        describe(page_.get());
        exhausted_ = true;
        pageRow_ = 0;
    }

    int declareAndRead()
    {
        conn_->run("DECLARE " + name_ + " NO SCROLL CURSOR WITH HOLD FOR " + sql_, params_, textForUnknown_);
        onServer_ = true;
        if (consumed_ > 0)
            conn_->run("MOVE FORWARD " + std::to_string(consumed_) + " IN " + name_, {});
        return readPage();
    }

    int readPage()
    {
        page_ = conn_->run("FETCH FORWARD " + std::to_string(kPageRows) + " FROM " + name_, {});
        pageRow_ = 0;
        if (!described_) describe(page_.get());
        const int n = PQntuples(page_.get());
        consumed_ += n;
        if (n < kPageRows) {
            exhausted_ = true;
            closeOnServer();
        }
        return n;
    }

    int closeOnServer()
    {
        onServer_ = false;
        conn_->run("CLOSE " + name_, {});
        return 0;
    }

    void describe(const PGresult* r)
    {
        const int n = PQnfields(r);
        columns_.clear();
        types_.clear();
        for (int c = 0; c < n; ++c) {
            columns_.push_back(describeColumn(r, c));
            types_.push_back(PQftype(r, c));
        }
        described_ = true;
    }

    PgConnection* conn_;
    std::string name_, sql_;
    std::vector<Value> params_;   // kept to declare the cursor again
    bool untrusted_ = false;
    std::chrono::milliseconds timeLimit_{0};
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    bool described_ = false;
    bool textForUnknown_ = false;
    Result page_;
    int pageRow_ = 0;
    std::int64_t consumed_ = 0;   // rows the server cursor has handed out
    bool onServer_ = false;
    bool exhausted_ = false;
};

// ---------------------------------------------------------------- connection

PgConnection::PgConnection(PGconn* conn) : conn_(conn) {}

PgConnection::~PgConnection()
{
    for (PgCursor* c : cursors_) c->detach();
    PQfinish(conn_);
}

std::unique_ptr<PgConnection> PgConnection::open(const ConnectParams& params)
{
    std::string user = params.userName;
    const auto b = user.find_first_not_of(" \t");
    user = b == std::string::npos ? std::string() : user.substr(b, user.find_last_not_of(" \t") - b + 1);
    if (!hasLower(user)) user = changeCase(user, false);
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
    values.push_back("orbis");
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* raw = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!raw) throw DatabaseError(ErrorCategory::ConnectionLost, "Out of memory while connecting to the PostgreSQL server", "08001");
    if (PQstatus(raw) != CONNECTION_OK) {
        // libpq's message names the server and the reason, never the password.
        const std::string msg = trimmed(PQerrorMessage(raw));
        const bool needsPassword = PQconnectionNeedsPassword(raw) != 0;
        PQfinish(raw);
        throw DatabaseError(needsPassword ? ErrorCategory::Permission : ErrorCategory::ConnectionLost,
                            "Could not connect to the PostgreSQL server: " + msg, "08001");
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

Result PgConnection::run(const std::string& sql, const std::vector<Value>& params, bool textForUnknown)
{
    if (PQstatus(conn_) != CONNECTION_OK)
        throw DatabaseError(ErrorCategory::ConnectionLost, "The connection to the PostgreSQL server was lost", "08003", sql);
    Bound b(params, textForUnknown);
    // Even without parameters this is the extended protocol, which runs one statement and
    // never a second one smuggled in after a ';'.
    Result r;
    if (watch_) {
        if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), b.types.data(), b.values.data(),
                               b.lengths.data(), b.formats.data(), 0))
            fail(nullptr, sql);
        r = await(sql);
    } else {
        r.reset(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), b.types.data(), b.values.data(),
                             b.lengths.data(), b.formats.data(), 0));
    }
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return r;
    fail(r.get(), sql);
}

Result PgConnection::command(const std::string& sql)
{
    if (PQstatus(conn_) != CONNECTION_OK)
        throw DatabaseError(ErrorCategory::ConnectionLost, "The connection to the PostgreSQL server was lost", "08003", sql);
    Result r;
    if (watch_) {
        if (!PQsendQuery(conn_, sql.c_str())) fail(nullptr, sql);
        r = await(sql);
    } else {
        r.reset(PQexec(conn_, sql.c_str()));
    }
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return r;
    fail(r.get(), sql);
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
        if (state && kQueryCanceled == state)
            throw DatabaseError(ErrorCategory::Cancelled,
                                watch_->stop == Watch::Stop::User ? "The query was cancelled by the user"
                                                                  : "The query was cancelled: it reached its time limit",
                                kQueryCanceled, sql);
    }
    return last;
}

PgConnection::Settings PgConnection::readSettings()
{
    // The module's own settings are placeholders, which pg_settings does not list: named here.
    Result r = command(
        "SELECT name, setting FROM pg_catalog.pg_settings WHERE name IN ('lock_timeout', 'statement_timeout', "
        "'idle_in_transaction_session_timeout', 'default_transaction_read_only', 'default_transaction_isolation', "
        "'timezone', 'bytea_output', 'extra_float_digits', 'client_connection_check_interval', 'lc_monetary', "
        "'lc_numeric', 'lc_time') "
        "UNION ALL SELECT 'role', pg_catalog.current_setting('role') "
        "UNION ALL SELECT n, pg_catalog.current_setting(n, true) FROM (VALUES ('orbis.empresa'), "
        "('orbis.nls_date_format')) AS m(n) WHERE pg_catalog.current_setting(n, true) IS NOT NULL");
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

void PgConnection::fail(const PGresult* r, const std::string& sql) const
{
    std::string state, message;
    if (r) {
        if (const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE)) state = s;
        if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) message = m;
        if (const char* d = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) message += std::string("\nDETAIL: ") + d;
    }
    if (message.empty()) message = trimmed(PQerrorMessage(conn_));
    if (message.empty()) message = "Unknown PostgreSQL error";
    ErrorCategory cat = categoryOfSqlState(state);
    if (PQstatus(conn_) != CONNECTION_OK) {
        cat = ErrorCategory::ConnectionLost;
        if (state.empty()) state = "08006";
    }
    throw DatabaseError(cat, message, state, sql);
}

std::string PgConnection::nextCursorName() { return "orbis_cursor_" + std::to_string(++cursorSerial_); }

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
        auto c = std::make_unique<PgCursor>(this, nextCursorName(), sql, params, options);
        c->open();
        return c;
    }
    std::string text = sql;
    std::vector<Value> values = params;
    if (params.empty()) rolePasswordAsParameters(sql, text, values);
    auto c = std::make_unique<PgCursor>(this, nextCursorName(), std::move(text), std::move(values));
    c->open();
    return c;
}

std::int64_t PgConnection::execute(const std::string& sql, const std::vector<Value>& params)
{
    ::db::detail::refuseNul(sql, params);
    std::string text = sql;
    std::vector<Value> values;
    const bool rewritten = params.empty() && rolePasswordAsParameters(sql, text, values);
    const std::vector<Value>& bound = rewritten ? values : params;
    Result r;
    try {
        r = atomically([&] { return run(text, bound); });
    } catch (const DatabaseError& e) {
        if (e.engineCode() != kIndeterminateType) throw;
        r = atomically([&] { return run(text, bound, true); });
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

bool PgConnection::inTransaction() const
{
    const auto ts = PQtransactionStatus(conn_);
    return ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR || ts == PQTRANS_ACTIVE;
}

void PgConnection::syncTransactionState()
{
    if (!inTransaction()) {
        savepoints_.clear();
        savepointStartedTransaction_ = false;
    }
}

void PgConnection::begin()
{
    syncTransactionState();
    if (inTransaction()) usageError("A transaction is already active on this connection");
    command("BEGIN");
}

void PgConnection::commit()
{
    syncTransactionState();
    if (!inTransaction()) usageError("No transaction is active on this connection");
    savepoints_.clear();
    savepointStartedTransaction_ = false;
    Result r = command("COMMIT");
    // A transaction that had failed is rolled back by COMMIT without an error.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        throw DatabaseError(ErrorCategory::Generic, "The transaction had failed and was rolled back", "25P02", "COMMIT");
}

void PgConnection::rollback()
{
    syncTransactionState();
    // The server may already have ended the transaction (a lost connection): nothing to undo.
    if (!inTransaction()) return;
    savepoints_.clear();
    savepointStartedTransaction_ = false;
    command("ROLLBACK");
}

// A savepoint outside a transaction starts one, which releasing that savepoint commits, as the
// embedded engine does; the datasets rely on it for atomic writes without a transaction.
void PgConnection::savepoint(const std::string& name)
{
    syncTransactionState();
    const bool start = !inTransaction();
    if (start) command("BEGIN");
    try {
        command("SAVEPOINT " + quoteIdent(name));
    } catch (...) {
        if (start) Result ignored(PQexec(conn_, "ROLLBACK"));
        throw;
    }
    if (start) savepointStartedTransaction_ = true;
    savepoints_.push_back(name);
}

void PgConnection::releaseSavepoint(const std::string& name)
{
    syncTransactionState();
    if (!inTransaction()) usageError("No savepoint " + name + " is active on this connection");
    command("RELEASE SAVEPOINT " + quoteIdent(name));
    auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (it != savepoints_.rend()) savepoints_.erase(std::next(it).base(), savepoints_.end());
    if (savepointStartedTransaction_ && savepoints_.empty()) {
        savepointStartedTransaction_ = false;
        Result r = command("COMMIT");
        if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
            throw DatabaseError(ErrorCategory::Generic, "The transaction had failed and was rolled back", "25P02", "COMMIT");
    }
}

void PgConnection::rollbackToSavepoint(const std::string& name)
{
    syncTransactionState();
    if (!inTransaction()) usageError("No savepoint " + name + " is active on this connection");
    command("ROLLBACK TO SAVEPOINT " + quoteIdent(name));
    auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
    if (it != savepoints_.rend()) savepoints_.erase(it.base(), savepoints_.end());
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
