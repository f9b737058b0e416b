#pragma once
// A dynamic value as the database layer hands it around: null, integer, float, text,
// date-time or binary. Date-times are day numbers counted from 1899-12-30 with the time of
// day as the fraction, so that "three hours" is simply 0.125.

#include "db/export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// Field types with the integer codes the rest of the system stores (the filter dialog saves
// these numbers with a query's parameters, so they must never be renumbered).
enum class FieldType : int {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    FixedChar = 23,
    WideString = 24,
    LargeInt = 25,
};

DB_EXPORT bool isBlobType(FieldType t);
DB_EXPORT bool isNumericType(FieldType t);
DB_EXPORT bool isDateTimeType(FieldType t);
DB_EXPORT bool isTextType(FieldType t);
DB_EXPORT const char* fieldTypeName(FieldType t);

using Bytes = std::vector<std::uint8_t>;

class DB_EXPORT Value {
public:
    enum class Kind { Null, Integer, Float, Text, DateTime, Blob };

    Value() = default;
    Value(std::int64_t v) : data_(v) {}
    Value(int v) : data_(static_cast<std::int64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v ? v : "")) {}
    Value(bool) = delete; // a bool would silently turn into an integer; say what you mean
    static Value dateTime(double dayNumber);
    static Value blob(Bytes bytes);

    Kind kind() const;

    // Reuses the text buffer this value already holds: reading many rows into the same
    // values then allocates nothing once the buffers are big enough.
    void setText(std::string_view text);
    // The text or bytes held, without a copy; null for other kinds.
    const std::string* textPtr() const { return std::get_if<std::string>(&data_); }
    const Bytes* bytesPtr() const { return std::get_if<Bytes>(&data_); }
    bool isNull() const { return std::holds_alternative<std::monostate>(data_); }

    // Conversions. A null converts to the default (empty text, 0, 0.0); text that does not
    // hold a number converts to the default as well.
    std::string asString() const;
    std::int64_t asInt(std::int64_t def = 0) const;
    double asFloat(double def = 0.0) const;
    double asDateTime(double def = 0.0) const;
    Bytes asBytes() const;

    // Strict number parse used by the conversions above: whole text must be a number.
    static bool parseInt(std::string_view text, std::int64_t& out);
    static bool parseFloat(std::string_view text, double& out);

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    struct DateTimeBox {
        double day;
        bool operator==(const DateTimeBox& o) const { return day == o.day; }
    };
    std::variant<std::monostate, std::int64_t, double, std::string, DateTimeBox, Bytes> data_;
};

// Day-number helpers (proleptic Gregorian, local wall-clock time; no time zones involved).
DB_EXPORT double encodeDate(int year, int month, int day);
DB_EXPORT double encodeDateTime(int year, int month, int day, int hour, int minute, double second);
// A day number no date holds (before -4712-01-01 or from 10000-01-01 on, or not finite) is
// read as the nearest end of that range: callers that must refuse it ask dayNumberIsDate.
DB_EXPORT void decodeDateTime(double dayNumber, int& year, int& month, int& day, int& hour,
                              int& minute, int& second);
// True when the day number falls between -4712-01-01 and 9999-12-31 23:59:59, the dates
// Oracle's DATE holds.
DB_EXPORT bool dayNumberIsDate(double dayNumber);
// "YYYY-MM-DD HH:MM:SS"
DB_EXPORT std::string formatIsoDateTime(double dayNumber);
// The local clock as a day number.
DB_EXPORT double nowDayNumber();

} // namespace db
