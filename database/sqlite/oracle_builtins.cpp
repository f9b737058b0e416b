// Oracle's built-in functions as the dialect translator calls them (ORA_NVL, ORA_SUBSTR, ...).
// They follow Oracle, not SQLite: empty text is null, positions count characters, and a
// date is a day number that keeps its date nature while it travels as a function result.

#include "sqlite/server_functions.h"

#include "oracle_format.h"
#include "sqlite/oracle_text.h"
#include "sqlite/password_hash.h"

#include <cmath>
#include <ctime>

namespace db::server {

namespace {

// Oracle's DATE keeps whole seconds.
void oraSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&] {
        const std::time_t t = std::time(nullptr);
        std::tm lt{};
        localtime_r(&t, &lt);
        resultDate(ctx, encodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec));
    });
}

void oraNextval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto name = textArg(argv[0]);
        if (!name) oracleError("ORA-02289: sequence does not exist");
        sqlite3_result_int64(ctx, connectionOf(ctx).nextval(*name));
    });
}

void oraCurrval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto name = textArg(argv[0]);
        if (!name) oracleError("ORA-02289: sequence does not exist");
        sqlite3_result_int64(ctx, connectionOf(ctx).currval(*name));
    });
}

void oraNvl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = isNull(argv[0]) ? argv[1] : argv[0];
    if (isNull(v)) sqlite3_result_null(ctx);
    else sqlite3_result_value(ctx, v);
    if (isDateValue(v)) sqlite3_result_subtype(ctx, sqlite::kDateSubtype);
}

long wholeNumber(double d) { return static_cast<long>(std::trunc(d)); }

// SUBSTR(s, pos[, len]): position 0 counts as 1, a negative one counts from the end.
void oraSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        auto pos = numberArg(argv[1]);
        std::optional<double> len;
        if (argc > 2) {
            len = numberArg(argv[2]);
            if (!len) return sqlite3_result_null(ctx);
        }
        if (!s || !pos) return sqlite3_result_null(ctx);
        const auto offs = sqlite::characterOffsets(*s);
        const long chars = static_cast<long>(offs.size()) - 1;
        long start = wholeNumber(*pos);
        if (start > 0) start -= 1;
        else if (start < 0) start += chars;
        if (start < 0 || start >= chars) return sqlite3_result_null(ctx);
        long count = chars - start;
        if (len) {
            const long l = wholeNumber(*len);
            if (l < 1) return sqlite3_result_null(ctx);
            count = std::min(count, l);
        }
        resultText(ctx, s->substr(offs[start], offs[start + count] - offs[start]));
    });
}

// INSTR(s, sub[, pos[, occurrence]]): 1-based character position of the occurrence, 0 when
// absent; a negative position searches backwards from that far from the end.
void oraInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        auto sub = textArg(argv[1]);
        std::optional<double> posArg = 1.0, occArg = 1.0;
        if (argc > 2) posArg = numberArg(argv[2]);
        if (argc > 3) occArg = numberArg(argv[3]);
        if (!s || !sub || !posArg || !occArg) return sqlite3_result_null(ctx);
        const long pos = wholeNumber(*posArg);
        const long occ = wholeNumber(*occArg);
        if (occ < 1) oracleError("ORA-01428: argument '" + sqlite::oracleIntegerText(occ) + "' is out of range");
        if (pos == 0) return sqlite3_result_int64(ctx, 0);
        const auto offs = sqlite::characterOffsets(*s);
        const long chars = static_cast<long>(offs.size()) - 1;
        auto matchesAt = [&](long i) { return s->compare(offs[i], sub->size(), *sub) == 0; };
        long found = 0;
        if (pos > 0) {
            for (long i = pos - 1; i < chars; ++i)
                if (matchesAt(i) && ++found == occ) return sqlite3_result_int64(ctx, i + 1);
        } else {
            for (long i = chars + pos; i >= 0; --i)
                if (matchesAt(i) && ++found == occ) return sqlite3_result_int64(ctx, i + 1);
        }
        sqlite3_result_int64(ctx, 0);
    });
}

void oraToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* x = argv[0];
        if (isNull(x)) return sqlite3_result_null(ctx);
        if (argc < 2) {
            if (isDateValue(x)) return resultText(ctx, formatDate(sqlite3_value_double(x), kDefaultDateFormat));
            if (sqlite3_value_type(x) == SQLITE_BLOB) {
                // RAW values are written in hexadecimal, as Oracle does.
                static const char* digits = "0123456789ABCDEF";
                const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(x));
                std::string hex;
                for (int i = 0; i < sqlite3_value_bytes(x); ++i) {
                    hex.push_back(digits[p[i] >> 4]);
                    hex.push_back(digits[p[i] & 15]);
                }
                return resultText(ctx, hex);
            }
            return resultText(ctx, *textArg(x));
        }
        auto mask = textArg(argv[1]);
        if (!mask) return sqlite3_result_null(ctx);
        if (isNumberMask(*mask)) {
            auto n = numberArg(x);
            return resultText(ctx, formatNumber(*n, *mask));
        }
        double day;
        if (sqlite3_value_type(x) == SQLITE_TEXT) day = parseDate(*textArg(x), {});
        else day = sqlite3_value_double(x);
        resultText(ctx, formatDate(day, *mask));
    });
}

void oraToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* x = argv[0];
        if (isNull(x)) return sqlite3_result_null(ctx);
        std::optional<std::string> mask;
        if (argc > 1) {
            mask = textArg(argv[1]);
            if (!mask) return sqlite3_result_null(ctx);
        }
        const int type = sqlite3_value_type(x);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            if (!mask) return resultDate(ctx, sqlite3_value_double(x));
            return resultDate(ctx, parseDate(*textArg(x), *mask));
        }
        resultDate(ctx, parseDate(*textArg(x), mask ? *mask : std::string()));
    });
}

// TRUNC(date[, fmt]) or TRUNC(number[, digits]). A date is told by its origin (a date
// function's result) or by a format text; a DATE column without a format truncates to the
// day either way.
void oraTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* x = argv[0];
        if (isNull(x)) return sqlite3_result_null(ctx);
        if (argc > 1 && isNull(argv[1])) return sqlite3_result_null(ctx);
        double digitsCount = 0;
        bool dateFormat = false;
        if (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
            double d;
            if (Value::parseFloat(*textArg(argv[1]), d)) digitsCount = d;
            else dateFormat = true;
        } else if (argc > 1) {
            digitsCount = sqlite3_value_double(argv[1]);
        }
        if (dateFormat || (argc == 1 && isDateValue(x))) {
            double day;
            if (sqlite3_value_type(x) == SQLITE_TEXT) day = parseDate(*textArg(x), {});
            else day = sqlite3_value_double(x);
            return resultDate(ctx, dateFormat ? truncDate(day, *textArg(argv[1])) : std::floor(day));
        }
        if (argc == 1 && sqlite3_value_type(x) == SQLITE_INTEGER) return sqlite3_result_value(ctx, x);
        const double v = *numberArg(x);
        const double factor = std::pow(10.0, std::trunc(digitsCount));
        double scaled = v * factor;
        // 1.15 * 100 is 114.99999999999999 in binary; do not let that lose a unit.
        const double nearest = std::round(scaled);
        if (std::fabs(scaled - nearest) < 1e-9 * std::max(1.0, std::fabs(scaled))) scaled = nearest;
        resultNumber(ctx, std::trunc(scaled) / factor);
    });
}

void oraUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        resultText(ctx, sqlite::upperText(*s));
    });
}

void oraLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        resultText(ctx, sqlite::lowerText(*s));
    });
}

void oraTrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        const auto b = s->find_first_not_of(' ');
        if (b == std::string::npos) return sqlite3_result_null(ctx);
        resultText(ctx, s->substr(b, s->find_last_not_of(' ') - b + 1));
    });
}

void oraLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
            const int n = sqlite3_value_bytes(argv[0]);
            if (n == 0) return sqlite3_result_null(ctx);
            return sqlite3_result_int64(ctx, n);
        }
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(sqlite::characterOffsets(*textArg(argv[0])).size() - 1));
    });
}

// a || b || ...: a null operand adds nothing, and nothing at all is null.
void oraConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        std::string out;
        for (int i = 0; i < argc; ++i) {
            sqlite3_value* v = argv[i];
            if (isNull(v)) continue;
            if (isDateValue(v)) out += formatDate(sqlite3_value_double(v), kDefaultDateFormat);
            else out += *textArg(v);
        }
        resultText(ctx, out);
    });
}

// SET ROLE role IDENTIFIED BY password. The password is checked against the stored salted
// hash and never appears in a message.
void oraSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        SqliteConnection& c = connectionOf(ctx);
        auto roleArg = textArg(argv[0]);
        auto password = textArg(argv[1]);
        const std::string role = roleArg ? sqlite::upperText(*roleArg) : std::string();
        auto row = c.queryRowInternal("SELECT SENHA_HASH FROM ORBIS__ROLE WHERE ROLE = ?", {Value(role)});
        if (!row)
            throw DatabaseError(ErrorCategory::NoSuchObject, "ORA-01919: role '" + role + "' does not exist",
                                std::to_string(sqlite::kNoSuchObjectCode));
        const Value& hash = (*row)[0];
        if (hash.isNull() || !password || !sqlite::verifyPassword(*password, hash.asString())) {
            c.roleEnabled = false;
            throw DatabaseError(ErrorCategory::Permission,
                                "ORA-01979: missing or invalid password for role '" + role + "'",
                                std::to_string(SQLITE_AUTH));
        }
        c.roleEnabled = true;
        sqlite3_result_null(ctx);
    });
}

} // namespace

void registerOracleBuiltins(SqliteConnection& c)
{
    constexpr int pure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    define(c, "ORA_SYSDATE", 0, SQLITE_INNOCUOUS, oraSysdate);
    define(c, "ORA_NEXTVAL", 1, 0, oraNextval);
    define(c, "ORA_CURRVAL", 1, 0, oraCurrval);
    define(c, "ORA_NVL", 2, pure, oraNvl);
    define(c, "ORA_SUBSTR", 2, pure, oraSubstr);
    define(c, "ORA_SUBSTR", 3, pure, oraSubstr);
    for (int n = 2; n <= 4; ++n) define(c, "ORA_INSTR", n, pure, oraInstr);
    define(c, "ORA_TO_CHAR", 1, pure, oraToChar);
    define(c, "ORA_TO_CHAR", 2, pure, oraToChar);
    // A mask that leaves the year or month out takes today's: not deterministic.
    define(c, "ORA_TO_DATE", 1, SQLITE_INNOCUOUS, oraToDate);
    define(c, "ORA_TO_DATE", 2, SQLITE_INNOCUOUS, oraToDate);
    define(c, "ORA_TRUNC", 1, pure, oraTrunc);
    define(c, "ORA_TRUNC", 2, pure, oraTrunc);
    define(c, "ORA_UPPER", 1, pure, oraUpper);
    define(c, "ORA_LOWER", 1, pure, oraLower);
    define(c, "ORA_TRIM", 1, pure, oraTrim);
    define(c, "ORA_LENGTH", 1, pure, oraLength);
    define(c, "ORA_CONCAT", -1, pure, oraConcat);
    define(c, "ORA_SET_ROLE", 2, SQLITE_DIRECTONLY, oraSetRole);
}

} // namespace db::server
