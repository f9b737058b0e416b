#include "postgres/pg_values.h"

#include "row_store.h"
#include "text_case.h"
#include "text_util.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace db::pg {

std::string oracleName(std::string_view pgName)
{
    // The inverse of the statements' names (plainName): folded names come back in capitals,
    // names in capitals only were Oracle's quoted small letters, and mixed ones are as written.
    if (!text::hasUpperLetter(pgName))
        return text::foldLetters(pgName, true);
    return text::hasLowerLetter(pgName) ? std::string(pgName) : text::foldLetters(pgName, false);
}

Bound::Bound(const std::vector<Value>& params, bool textForUnknown)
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

void packValue(std::string& out, const PGresult* r, int row, int col, Oid type)
{
    if (PQgetisnull(r, row, col)) return RowStore::putNull(out);
    const char* p = PQgetvalue(r, row, col);
    const auto n = static_cast<std::size_t>(PQgetlength(r, row, col));
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8: {
        std::int64_t v;
        auto res = std::from_chars(p, p + n, v);
        if (res.ec == std::errc() && res.ptr == p + n) return RowStore::putInt(out, v);
        break;
    }
    case kFloat8:
    case kNumeric: {
        double v;
        auto res = std::from_chars(p, p + n, v);
        if (res.ec == std::errc() && res.ptr == p + n) return RowStore::putFloat(out, v);
        break;
    }
    case kText:
    case kVarchar:
    case kBpchar:
        // Oracle has no empty text.
        if (n == 0) return RowStore::putNull(out);
        return RowStore::putBytes(out, RowStore::Text, p, n);
    default:
        break;
    }
    RowStore::putValue(out, readValue(r, row, col, type));
}

ColumnInfo describeColumn(const PGresult* r, int col)
{
    ColumnInfo info;
    info.name = oracleName(PQfname(r, col));
    // Oracle has no integer expressions: a count, a literal, a length or a sequence's value
    // is a NUMBER, reported as a Float as the embedded engine reports it. Only a column
    // declared with an integer type (which the server names by its table) is an integer.
    const bool expression = PQftable(r, col) == InvalidOid;
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kOid:
        info.type = expression ? FieldType::Float : FieldType::Integer;
        break;
    case kInt8:
        info.type = expression ? FieldType::Float : FieldType::LargeInt;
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

} // namespace db::pg
