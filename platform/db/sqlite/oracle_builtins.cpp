// Oracle's built-in functions as the dialect translator calls them (ORA_NVL, ORA_SUBSTR, ...).
// They follow Oracle, not SQLite: empty text is null, positions count characters, and a
// date is a day number that keeps its date nature while it travels as a function result.

#include "sqlite/server_functions.h"

#include "db/module_objects.h"
#include "oracle_format.h"
#include "sqlite/oracle_text.h"
#include "sqlite/password_hash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// The decimal and group characters an NLS_NUMERIC_CHARACTERS setting names in the third
// argument of TO_CHAR and TO_NUMBER ('.,' when it names none).
std::string numericCharacters(sqlite3_value* nls)
{
    const std::string s = sqlite::upperText(textArg(nls).value_or(std::string()));
    constexpr std::string_view key = "NLS_NUMERIC_CHARACTERS";
    std::size_t p = s.find(key);
    if (p == std::string::npos) return ".,";
    p += key.size();
    const auto skipBlanks = [&] {
        while (p < s.size() && s[p] == ' ') ++p;
    };
    skipBlanks();
    if (p >= s.size() || s[p] != '=') return ".,";
    ++p;
    skipBlanks();
    if (p + 3 < s.size() && s[p] == '\'' && s[p + 3] == '\'') return s.substr(p + 1, 2);
    return ".,";
}

// The language an NLS_DATE_LANGUAGE setting names in the third argument of TO_CHAR; the
// sessions' own when it names none, Oracle's error for one without names here.
DateLanguage dateLanguage(sqlite3_value* nls)
{
    const std::string s = sqlite::upperText(textArg(nls).value_or(std::string()));
    constexpr std::string_view key = "NLS_DATE_LANGUAGE";
    std::size_t p = s.find(key);
    if (p == std::string::npos) return DateLanguage::Portuguese;
    p = s.find('=', p + key.size());
    std::string name;
    for (char c : s.substr(p == std::string::npos ? s.size() : p + 1))
        if (c != '\'' && c != '"' && !(c == ' ' && (name.empty() || name.back() == ' '))) name.push_back(c);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "PORTUGUESE" || name == "BRAZILIAN PORTUGUESE") return DateLanguage::Portuguese;
    if (name == "ENGLISH" || name == "AMERICAN") return DateLanguage::English;
    if (name == "SPANISH" || name == "LATIN AMERICAN SPANISH" || name == "MEXICAN SPANISH") return DateLanguage::Spanish;
    oracleError("ORA-12702: invalid NLS parameter string used in SQL function");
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
        // A mask is read element by element; one longer than any result could be is refused
        // before the work starts.
        const bool numberMask = isNumberMask(*mask);
        if (mask->size() > sqlite::kMaxTextBytes)
            oracleError(numberMask ? "ORA-01481: invalid number format model"
                                   : "ORA-01801: date format is too long for internal buffer");
        std::string out;
        if (numberMask) {
            out = formatNumber(*numberArg(x), *mask);
            if (argc > 2) {
                const std::string marks = numericCharacters(argv[2]);
                for (char& c : out)
                    c = c == '.' ? marks[0] : c == ',' ? marks[1] : c;
            }
        } else {
            double day;
            if (sqlite3_value_type(x) == SQLITE_TEXT) day = parseDate(*textArg(x), {});
            else day = sqlite3_value_double(x);
            out = formatDate(day, *mask, argc > 2 ? dateLanguage(argv[2]) : DateLanguage::Portuguese);
        }
        if (out.size() > sqlite::kMaxTextBytes) oracleError(sqlite::kBufferTooSmall);
        resultText(ctx, out);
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
            if (mask->size() > sqlite::kMaxTextBytes) oracleError("ORA-01801: date format is too long for internal buffer");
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
// TRUNC and ROUND read their arguments alike: a date (or a date with a format) or a number
// with a count of digits; only the step taken on the value differs.
template <class OnDate, class OnNumber>
void truncOrRound(sqlite3_context* ctx, int argc, sqlite3_value** argv, OnDate onDate, OnNumber onNumber)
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
            return resultDate(ctx, onDate(day, dateFormat ? std::optional<std::string>(*textArg(argv[1])) : std::nullopt));
        }
        if (argc == 1 && sqlite3_value_type(x) == SQLITE_INTEGER) return sqlite3_result_value(ctx, x);
        const double v = *numberArg(x);
        const double factor = std::pow(10.0, std::trunc(digitsCount));
        // 1.15 * 100 is 114.99999999999999 in binary; its decimal value 115 must not lose a unit.
        const double scaled = sqlite::decimalValue(v * factor);
        resultNumber(ctx, sqlite::decimalValue(onNumber(scaled) / factor));
    });
}

void oraTrunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    truncOrRound(
        ctx, argc, argv,
        [](double day, const std::optional<std::string>& fmt) { return fmt ? truncDate(day, *fmt) : std::floor(day); },
        [](double v) { return std::trunc(v); });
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

// TRIM(side c FROM s) as ORA_TRIM(s, c, side), side 'L', 'T' or 'B': Oracle takes exactly
// one character to trim, where LTRIM and RTRIM take a set.
void oraTrimFrom(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        auto c = textArg(argv[1]);
        auto side = textArg(argv[2]);
        if (c && sqlite::characterOffsets(*c).size() != 2)
            oracleError("ORA-30001: trim set should have only one character");
        if (!s || !c || !side) return sqlite3_result_null(ctx);
        std::size_t b = 0, e = s->size();
        if (*side != "T")
            while (b < e && s->compare(b, c->size(), *c) == 0) b += c->size();
        if (*side != "L")
            while (e >= b + c->size() && s->compare(e - c->size(), c->size(), *c) == 0) e -= c->size();
        resultText(ctx, s->substr(b, e - b));
    });
}

// CAST(x AS VARCHAR2(n)) / CAST(x AS CHAR(n)) as ORA_CAST_TEXT(x, n, padded, inChars): a text
// longer than n (bytes, or characters when inChars) is cut to the whole characters that fit,
// as Oracle's CAST does; a number or a date whose text does not fit is Oracle's ORA-25137. A
// CHAR is filled with blanks to n.
void oraCastText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* x = argv[0];
        const long n = wholeNumber(numberArg(argv[1]).value_or(1));
        const bool padded = sqlite3_value_int(argv[2]) != 0;
        const bool inChars = sqlite3_value_int(argv[3]) != 0;
        if (n > (padded ? 2000 : 4000)) oracleError("ORA-00910: specified length too long for its datatype");
        if (n < 1) oracleError("ORA-01723: zero-length columns are not allowed");
        if (isNull(x)) return sqlite3_result_null(ctx);
        const bool date = isDateValue(x);
        const bool text = !date && sqlite3_value_type(x) != SQLITE_INTEGER && sqlite3_value_type(x) != SQLITE_FLOAT;
        std::string s = date ? formatDate(sqlite3_value_double(x), kDefaultDateFormat) : *textArg(x);
        const auto offs = sqlite::characterOffsets(s);
        std::size_t chars = offs.size() - 1;
        const auto limit = static_cast<std::size_t>(n);
        std::size_t keep = chars; // characters that fit
        if (inChars) keep = std::min(chars, limit);
        else
            while (offs[keep] > limit) --keep;
        if (keep < chars) {
            if (!text) oracleError("ORA-25137: Data value out of range");
            s.resize(offs[keep]);
            chars = keep;
        }
        const std::size_t size = inChars ? chars : s.size();
        if (padded && size < limit) s.append(limit - size, ' ');
        resultText(ctx, s);
    });
}

// LISTAGG(x, sep) WITHIN GROUP (ORDER BY keys) as ORA_LISTAGG(text of x, sep, directions,
// key...): the engine orders no aggregate's input, so the values are kept with their keys and
// put in order at the end. directions has a letter per key: 'A' up and 'D' down, in small
// letters when the nulls go the other way (Oracle puts them last going up).
struct ListaggKey {
    int rank = 0; // 0 a number, 1 a text, 2 null
    double number = 0;
    std::string text;
};
struct ListaggEntry {
    std::string value;
    std::vector<ListaggKey> keys;
};
struct ListaggState {
    std::vector<ListaggEntry> entries;
    std::string separator;
    std::string directions;
    std::size_t bytes = 0;
};

ListaggState*& listaggState(sqlite3_context* ctx)
{
    return *static_cast<ListaggState**>(sqlite3_aggregate_context(ctx, sizeof(ListaggState*)));
}

void oraListaggStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        ListaggState*& st = listaggState(ctx);
        if (!st) {
            st = new ListaggState;
            st->separator = textArg(argv[1]).value_or(std::string());
            st->directions = textArg(argv[2]).value_or(std::string());
        }
        auto v = textArg(argv[0]);
        if (!v) return;
        // Oracle's limit on the whole result, checked as it grows so a large group stops early.
        st->bytes += v->size() + (st->entries.empty() ? 0 : st->separator.size());
        if (st->bytes > sqlite::kMaxTextBytes) oracleError("ORA-01489: result of string concatenation is too long");
        ListaggEntry entry{std::move(*v), {}};
        for (int k = 3; k < argc; ++k) {
            ListaggKey key;
            const int t = sqlite3_value_type(argv[k]);
            if (isNull(argv[k])) key.rank = 2;
            else if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) key.number = sqlite3_value_double(argv[k]);
            else {
                key.rank = 1;
                key.text = *textArg(argv[k]);
            }
            entry.keys.push_back(std::move(key));
        }
        st->entries.push_back(std::move(entry));
    });
}

void oraListaggFinal(sqlite3_context* ctx)
{
    ListaggState* st = listaggState(ctx);
    if (!st) return sqlite3_result_null(ctx);
    guarded(ctx, [&] {
        auto before = [&](const ListaggEntry& a, const ListaggEntry& b) {
            for (std::size_t k = 0; k < a.keys.size() && k < st->directions.size(); ++k) {
                const ListaggKey &x = a.keys[k], &y = b.keys[k];
                const char d = st->directions[k];
                const bool down = d == 'D' || d == 'd';
                const bool nullsFirst = d == 'D' || d == 'a';
                if ((x.rank == 2) != (y.rank == 2)) return (x.rank == 2) == nullsFirst;
                if (x.rank == 2) continue;
                int c = x.rank != y.rank ? x.rank - y.rank
                        : x.rank == 0    ? (x.number < y.number ? -1 : x.number > y.number ? 1 : 0)
                                         : x.text.compare(y.text);
                if (c != 0) return down ? c > 0 : c < 0;
            }
            return false;
        };
        std::stable_sort(st->entries.begin(), st->entries.end(), before);
        std::string out;
        for (std::size_t i = 0; i < st->entries.size(); ++i) {
            if (i) out += st->separator;
            out += st->entries[i].value;
        }
        resultText(ctx, out);
    });
    delete st;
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

// ROUND(date[, fmt]) or ROUND(number[, digits]), told apart as TRUNC does. Numbers round half
// away from zero on their decimal value (2.675 is 2.68, although its binary value is below).
void oraRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    truncOrRound(
        ctx, argc, argv,
        [](double day, const std::optional<std::string>& fmt) { return roundDate(day, fmt ? *fmt : std::string("DD")); },
        [](double v) { return std::round(v); });
}

// MOD(m, n): the sign of the dividend; a divisor of 0 gives m.
void oraMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
            const sqlite3_int64 m = sqlite3_value_int64(argv[0]), n = sqlite3_value_int64(argv[1]);
            if (n == 0) return sqlite3_result_int64(ctx, m);
            if (n == -1) return sqlite3_result_int64(ctx, 0);
            return sqlite3_result_int64(ctx, m % n);
        }
        const double m = *numberArg(argv[0]), n = *numberArg(argv[1]);
        if (n == 0) return resultNumber(ctx, m);
        resultNumber(ctx, sqlite::decimalValue(std::fmod(m, n)));
    });
}

// LPAD / RPAD(s, n[, pad]): s cut or filled with pad (a blank by default) to n characters.
void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        auto n = numberArg(argv[1]);
        std::optional<std::string> filler = std::string(" ");
        if (argc > 2) filler = textArg(argv[2]);
        if (!s || !n || !filler) return sqlite3_result_null(ctx);
        // The width is checked before anything is made: RPAD('a', 1e10) must not try.
        if (!(*n < static_cast<double>(sqlite::kMaxTextBytes) + 1)) {
            if (std::isnan(*n)) return sqlite3_result_null(ctx);
            oracleError(sqlite::kBufferTooSmall);
        }
        const long width = wholeNumber(*n);
        if (width < 1) return sqlite3_result_null(ctx);
        const auto offs = sqlite::characterOffsets(*s);
        const long chars = static_cast<long>(offs.size()) - 1;
        if (chars >= width) return resultText(ctx, s->substr(0, offs[static_cast<std::size_t>(width)]));
        const auto padOffs = sqlite::characterOffsets(*filler);
        const std::size_t padChars = padOffs.size() - 1;
        std::string fill;
        for (long k = 0; k < width - chars; ++k) {
            const std::size_t c = static_cast<std::size_t>(k) % padChars;
            fill.append(*filler, padOffs[c], padOffs[c + 1] - padOffs[c]);
            // Characters of several bytes can pass the limit below the width.
            if (fill.size() + s->size() > sqlite::kMaxTextBytes) oracleError(sqlite::kBufferTooSmall);
        }
        resultText(ctx, left ? fill + *s : *s + fill);
    });
}
void oraLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, true); }
void oraRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, false); }

// LTRIM / RTRIM(s[, set]): the characters of set (a blank by default) taken off one end.
void trimEnd(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        std::optional<std::string> set = std::string(" ");
        if (argc > 1) set = textArg(argv[1]);
        if (!s || !set) return sqlite3_result_null(ctx);
        const auto offs = sqlite::characterOffsets(*s);
        const auto setOffs = sqlite::characterOffsets(*set);
        // Looked up, not searched: a long set over a long text must stay linear.
        bool single[256] = {};
        std::unordered_set<std::string_view> wide;
        for (std::size_t k = 0; k + 1 < setOffs.size(); ++k) {
            const std::string_view c(set->data() + setOffs[k], setOffs[k + 1] - setOffs[k]);
            if (c.size() == 1) single[static_cast<unsigned char>(c[0])] = true;
            else wide.insert(c);
        }
        auto inSet = [&](std::size_t i) {
            const std::string_view c(s->data() + offs[i], offs[i + 1] - offs[i]);
            return c.size() == 1 ? single[static_cast<unsigned char>(c[0])] : wide.count(c) > 0;
        };
        std::size_t b = 0, e = offs.size() - 1;
        if (left)
            while (b < e && inSet(b)) ++b;
        else
            while (e > b && inSet(e - 1)) --e;
        resultText(ctx, s->substr(offs[b], offs[e] - offs[b]));
    });
}
void oraLtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) { trimEnd(ctx, argc, argv, true); }
void oraRtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) { trimEnd(ctx, argc, argv, false); }

// REPLACE(s, search[, replacement]): a null search changes nothing, a null replacement removes.
void oraReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        auto search = textArg(argv[1]);
        if (!search) return resultText(ctx, *s);
        std::string by;
        if (argc > 2)
            if (auto r = textArg(argv[2])) by = *r;
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = s->find(*search, from)) != std::string::npos; from = at + search->size()) {
            out.append(*s, from, at - from).append(by);
            if (out.size() > sqlite::kMaxTextBytes) oracleError(sqlite::kConcatenationTooLong);
        }
        out.append(*s, from, std::string::npos);
        if (out.size() > sqlite::kMaxTextBytes) oracleError(sqlite::kConcatenationTooLong);
        resultText(ctx, out);
    });
}

// TO_NUMBER(text[, mask]). Blanks around the number are allowed; a mask's group separators
// (',') may appear in the text. Anything else that is not a number is ORA-01722.
void oraToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* x = argv[0];
        if (isNull(x) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
        const int type = sqlite3_value_type(x);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_value(ctx, x);
        std::string s = *textArg(x);
        if (argc > 2) {
            const std::string marks = numericCharacters(argv[2]);
            for (char& c : s)
                c = c == marks[0] ? '.' : c == marks[1] ? ',' : c;
        }
        if (argc > 1) std::erase(s, ',');
        double d;
        const bool letters = s.find_first_of("iInNaAfFtTyY") != std::string::npos; // inf, nan
        if (letters || !Value::parseFloat(s, d)) oracleError("ORA-01722: invalid number");
        resultNumber(ctx, d);
    });
}

// GREATEST / LEAST: null when any argument is; compared as numbers when the first argument
// is a number (the others converted), as text otherwise; a date stays a date.
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest)
{
    guarded(ctx, [&] {
        for (int i = 0; i < argc; ++i)
            if (isNull(argv[i])) return sqlite3_result_null(ctx);
        const int type = sqlite3_value_type(argv[0]);
        const bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        int best = 0;
        for (int i = 1; i < argc; ++i) {
            bool better;
            if (numeric) {
                const double a = *numberArg(argv[i]), b = *numberArg(argv[best]);
                better = greatest ? a > b : a < b;
            } else {
                const int c = textArg(argv[i])->compare(*textArg(argv[best]));
                better = greatest ? c > 0 : c < 0;
            }
            if (better) best = i;
        }
        if (numeric && sqlite3_value_type(argv[best]) == SQLITE_TEXT) resultNumber(ctx, *numberArg(argv[best]));
        else sqlite3_result_value(ctx, argv[best]);
        if (isDateValue(argv[0])) sqlite3_result_subtype(ctx, sqlite::kDateSubtype);
    });
}
void oraGreatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, true); }
void oraLeast(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, false); }

double dateArg(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT) return parseDate(*textArg(v), {});
    return sqlite3_value_double(v);
}

// ADD_MONTHS(d, n): the same day n months on (n cut to a whole number); the last day of a
// month, or a day the target month lacks, gives the target month's last day. The time stays.
void oraAddMonths(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
        resultDate(ctx, addMonths(dateArg(argv[0]), *numberArg(argv[1])));
    });
}

void oraMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
        resultNumber(ctx, sqlite::decimalValue(monthsBetween(dateArg(argv[0]), dateArg(argv[1]))));
    });
}

void oraLastDay(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (isNull(argv[0])) return sqlite3_result_null(ctx);
        resultDate(ctx, lastDay(dateArg(argv[0])));
    });
}

void oraInitcap(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        resultText(ctx, sqlite::initcapText(*s));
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
            if (out.size() > sqlite::kMaxTextBytes) oracleError(sqlite::kConcatenationTooLong);
        }
        resultText(ctx, out);
    });
}

// TRANSLATE(s, from, to): each character of `from` becomes the one at its place in `to`, or
// goes when `to` is shorter; the first place of a repeated character counts. An empty (null)
// argument gives null, so `to` cannot be left empty to delete characters.
void oraTranslate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto s = textArg(argv[0]), from = textArg(argv[1]), to = textArg(argv[2]);
        if (!s || !from || !to || s->empty() || from->empty() || to->empty()) return sqlite3_result_null(ctx);
        const auto chars = [](const std::string& t) {
            const std::vector<std::size_t> at = sqlite::characterOffsets(t);
            std::vector<std::string_view> out;
            for (std::size_t i = 0; i + 1 < at.size(); ++i)
                out.push_back(std::string_view(t).substr(at[i], at[i + 1] - at[i]));
            return out;
        };
        const std::vector<std::string_view> source = chars(*from), target = chars(*to);
        std::string out;
        for (std::string_view c : chars(*s)) {
            std::size_t k = 0;
            while (k < source.size() && source[k] != c) ++k;
            if (k == source.size()) out += c;
            else if (k < target.size()) out += target[k];
        }
        resultText(ctx, out);
    });
}

// CHR(n): the character whose bytes in the database's character set (UTF-8) are those of n,
// so CHR(10) is a line feed and CHR(50089) is 'é'. Bytes that make no character (and the NUL
// character, which a text cannot hold on the other engine) give null.
void oraChr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto n = numberArg(argv[0]);
        if (!n || !(*n >= 1 && *n < 4294967296.0)) return sqlite3_result_null(ctx);
        auto v = static_cast<std::uint32_t>(std::trunc(*n));
        std::string bytes;
        for (; v != 0; v >>= 8)
            bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
        const std::vector<std::size_t> at = sqlite::characterOffsets(bytes);
        for (std::size_t i = 0; i + 1 < at.size(); ++i) {
            const auto lead = static_cast<unsigned char>(bytes[at[i]]);
            const std::size_t len = at[i + 1] - at[i];
            // A lone byte of 0x80 or more stands for no character.
            if (len == 1 && lead >= 0x80) return sqlite3_result_null(ctx);
        }
        resultText(ctx, bytes);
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
        const std::string& lookup = moduleObjects().roleHashQuery;
        auto row = lookup.empty() ? std::nullopt : c.queryRowInternal(lookup, {Value(role)});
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
    define(c, "ORA_SYSDATE", 0, SQLITE_INNOCUOUS | kGivesDate, oraSysdate);
    define(c, "ORA_NEXTVAL", 1, 0, oraNextval);
    define(c, "ORA_CURRVAL", 1, 0, oraCurrval);
    define(c, "ORA_NVL", 2, pure | kReadsDate | kGivesDate, oraNvl);
    define(c, "ORA_SUBSTR", 2, pure, oraSubstr);
    define(c, "ORA_SUBSTR", 3, pure, oraSubstr);
    for (int n = 2; n <= 4; ++n) define(c, "ORA_INSTR", n, pure, oraInstr);
    define(c, "ORA_TO_CHAR", 1, pure | kReadsDate, oraToChar);
    define(c, "ORA_TO_CHAR", 2, pure | kReadsDate, oraToChar);
    define(c, "ORA_TO_CHAR", 3, pure | kReadsDate, oraToChar);
    // A mask that leaves the year or month out takes today's: not deterministic.
    define(c, "ORA_TO_DATE", 1, SQLITE_INNOCUOUS | kGivesDate, oraToDate);
    define(c, "ORA_TO_DATE", 2, SQLITE_INNOCUOUS | kGivesDate, oraToDate);
    define(c, "ORA_TRUNC", 1, pure | kReadsDate | kGivesDate, oraTrunc);
    define(c, "ORA_TRUNC", 2, pure | kReadsDate | kGivesDate, oraTrunc);
    define(c, "ORA_UPPER", 1, pure, oraUpper);
    define(c, "ORA_LOWER", 1, pure, oraLower);
    define(c, "ORA_TRIM", 1, pure, oraTrim);
    define(c, "ORA_TRIM", 3, pure, oraTrimFrom);
    define(c, "ORA_CAST_TEXT", 4, pure | kReadsDate, oraCastText);
    const int listagg = sqlite3_create_function_v2(c.handle(), "ORA_LISTAGG", -1, SQLITE_UTF8 | pure, &c, nullptr,
                                                   oraListaggStep, oraListaggFinal, nullptr);
    if (listagg != SQLITE_OK) sqlite::throwError(c.handle(), listagg, "register function ORA_LISTAGG");
    define(c, "ORA_LENGTH", 1, pure, oraLength);
    define(c, "ORA_CONCAT", -1, pure | kReadsDate, oraConcat);
    define(c, "ORA_ROUND", 1, pure | kReadsDate | kGivesDate, oraRound);
    define(c, "ORA_ROUND", 2, pure | kReadsDate | kGivesDate, oraRound);
    define(c, "ORA_MOD", 2, pure, oraMod);
    define(c, "ORA_LPAD", 2, pure, oraLpad);
    define(c, "ORA_LPAD", 3, pure, oraLpad);
    define(c, "ORA_RPAD", 2, pure, oraRpad);
    define(c, "ORA_RPAD", 3, pure, oraRpad);
    define(c, "ORA_LTRIM", 1, pure, oraLtrim);
    define(c, "ORA_LTRIM", 2, pure, oraLtrim);
    define(c, "ORA_RTRIM", 1, pure, oraRtrim);
    define(c, "ORA_RTRIM", 2, pure, oraRtrim);
    define(c, "ORA_REPLACE", 2, pure, oraReplace);
    define(c, "ORA_REPLACE", 3, pure, oraReplace);
    define(c, "ORA_TO_NUMBER", 1, pure, oraToNumber);
    define(c, "ORA_TO_NUMBER", 2, pure, oraToNumber);
    define(c, "ORA_TO_NUMBER", 3, pure, oraToNumber);
    define(c, "ORA_GREATEST", -1, pure | kReadsDate | kGivesDate, oraGreatest);
    define(c, "ORA_LEAST", -1, pure | kReadsDate | kGivesDate, oraLeast);
    define(c, "ORA_ADD_MONTHS", 2, pure | kGivesDate, oraAddMonths);
    define(c, "ORA_MONTHS_BETWEEN", 2, pure, oraMonthsBetween);
    define(c, "ORA_LAST_DAY", 1, pure | kGivesDate, oraLastDay);
    define(c, "ORA_INITCAP", 1, pure, oraInitcap);
    define(c, "ORA_TRANSLATE", 3, pure, oraTranslate);
    define(c, "ORA_CHR", 1, pure, oraChr);
    define(c, "ORA_SET_ROLE", 2, SQLITE_DIRECTONLY, oraSetRole);
}

} // namespace db::server
