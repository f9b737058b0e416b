#include "db/value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace db {

bool isBlobType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic
        || t == FieldType::FmtMemo;
}

bool isNumericType(FieldType t)
{
    switch (t) {
    case FieldType::Smallint: case FieldType::Integer: case FieldType::Word:
    case FieldType::Float: case FieldType::Currency: case FieldType::BCD:
    case FieldType::AutoInc: case FieldType::LargeInt:
        return true;
    default:
        return false;
    }
}

bool isDateTimeType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString;
}

const char* fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Unknown: return "Unknown";
    case FieldType::String: return "String";
    case FieldType::Smallint: return "Smallint";
    case FieldType::Integer: return "Integer";
    case FieldType::Word: return "Word";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Float: return "Float";
    case FieldType::Currency: return "Currency";
    case FieldType::BCD: return "BCD";
    case FieldType::Date: return "Date";
    case FieldType::Time: return "Time";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Bytes: return "Bytes";
    case FieldType::VarBytes: return "VarBytes";
    case FieldType::AutoInc: return "AutoInc";
    case FieldType::Blob: return "Blob";
    case FieldType::Memo: return "Memo";
    case FieldType::Graphic: return "Graphic";
    case FieldType::FmtMemo: return "FmtMemo";
    case FieldType::FixedChar: return "FixedChar";
    case FieldType::WideString: return "WideString";
    case FieldType::LargeInt: return "LargeInt";
    }
    return "Unknown";
}

Value Value::dateTime(double dayNumber)
{
    Value v;
    v.data_ = DateTimeBox{dayNumber};
    return v;
}

Value Value::blob(Bytes bytes)
{
    Value v;
    v.data_ = std::move(bytes);
    return v;
}

void Value::setText(std::string_view text)
{
    if (auto* s = std::get_if<std::string>(&data_)) s->assign(text.data(), text.size());
    else data_ = std::string(text);
}

Value::Kind Value::kind() const
{
    switch (data_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Integer;
    case 2: return Kind::Float;
    case 3: return Kind::Text;
    case 4: return Kind::DateTime;
    default: return Kind::Blob;
    }
}

namespace {
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string formatFloat(double d)
{
    // Shortest text that reads back as the same number, without an exponent for the
    // magnitudes a business screen shows.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, r.ptr);
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}
} // namespace

bool Value::parseInt(std::string_view text, std::int64_t& out)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool Value::parseFloat(std::string_view text, double& out)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string Value::asString() const
{
    switch (data_.index()) {
    case 0: return {};
    case 1: return std::to_string(std::get<1>(data_));
    case 2: return formatFloat(std::get<2>(data_));
    case 3: return std::get<3>(data_);
    case 4: return formatIsoDateTime(std::get<4>(data_).day);
    default: {
        const Bytes& b = std::get<5>(data_);
        return std::string(b.begin(), b.end());
    }
    }
}

std::int64_t Value::asInt(std::int64_t def) const
{
    switch (data_.index()) {
    case 1: return std::get<1>(data_);
    case 2: {
        double d = std::get<2>(data_);
        if (!std::isfinite(d) || std::fabs(d) >= 0x1p63) return def;
        return static_cast<std::int64_t>(std::llround(d));
    }
    case 3: {
        std::int64_t i;
        if (parseInt(std::get<3>(data_), i)) return i;
        double d;
        // Past +-2^63 (1e300 written as text) no whole number holds it.
        if (parseFloat(std::get<3>(data_), d) && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 0x1p63)
            return static_cast<std::int64_t>(d);
        return def;
    }
    case 4: {
        const double day = std::floor(std::get<4>(data_).day);
        return std::isfinite(day) && std::fabs(day) < 0x1p63 ? static_cast<std::int64_t>(day) : def;
    }
    default: return def;
    }
}

double Value::asFloat(double def) const
{
    switch (data_.index()) {
    case 1: return static_cast<double>(std::get<1>(data_));
    case 2: return std::get<2>(data_);
    case 3: {
        double d;
        return parseFloat(std::get<3>(data_), d) ? d : def;
    }
    case 4: return std::get<4>(data_).day;
    default: return def;
    }
}

double Value::asDateTime(double def) const
{
    if (data_.index() == 3) {
        // ISO text "YYYY-MM-DD[ HH:MM[:SS]]"
        const std::string& s = std::get<3>(data_);
        int y, mo, d, h = 0, mi = 0;
        double sec = 0;
        if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &sec) >= 3)
            return encodeDateTime(y, mo, d, h, mi, sec);
        return asFloat(def);
    }
    return asFloat(def);
}

Bytes Value::asBytes() const
{
    if (data_.index() == 5) return std::get<5>(data_);
    std::string s = asString();
    return Bytes(s.begin(), s.end());
}

bool Value::operator==(const Value& o) const { return data_ == o.data_; }

// Day numbers: civil-from-days arithmetic (Howard Hinnant's algorithm), with day 0 at
// 1899-12-30, which is 25569 days before 1970-01-01.
namespace {
constexpr long kUnixEpochDay = 25569;

constexpr long daysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
} // namespace

double encodeDate(int year, int month, int day)
{
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDay);
}

double encodeDateTime(int year, int month, int day, int hour, int minute, double second)
{
    return encodeDate(year, month, day) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

namespace {
// -4712-01-01 and 10000-01-01 as day numbers.
constexpr double kFirstDay = static_cast<double>(daysFromCivil(-4712, 1, 1) + kUnixEpochDay);
constexpr double kEndDay = static_cast<double>(daysFromCivil(10000, 1, 1) + kUnixEpochDay);
} // namespace

bool dayNumberIsDate(double dayNumber)
{
    return std::isfinite(dayNumber) && dayNumber >= kFirstDay && dayNumber < kEndDay;
}

void decodeDateTime(double dayNumber, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    // Outside that range the arithmetic below would overflow its integers.
    if (std::isnan(dayNumber) || dayNumber < kFirstDay)
        dayNumber = kFirstDay;
    else if (dayNumber >= kEndDay)
        dayNumber = kEndDay - 1.0 / 86400.0;
    // Round to the second first so 0.9999999 of a day does not show as 23:59:59 of the
    // previous day.
    const double totalSeconds = std::round(dayNumber * 86400.0);
    const double days = std::floor(totalSeconds / 86400.0);
    long secs = static_cast<long>(totalSeconds - days * 86400.0);
    civilFromDays(static_cast<long>(days) - kUnixEpochDay, year, month, day);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>((secs % 3600) / 60);
    second = static_cast<int>(secs % 60);
}

std::string formatIsoDateTime(double dayNumber)
{
    int y, mo, d, h, mi, s;
    decodeDateTime(dayNumber, y, mo, d, h, mi, s);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

double nowDayNumber()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const double frac = static_cast<double>(ms) / 1000.0;
    return encodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec + frac);
}

} // namespace db
