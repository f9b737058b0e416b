// A REAL read from the embedded engine is the decimal number a NUMBER would hold: rounded to
// 15 significant digits. Through a cursor's values and through a list's row store alike, the
// answer is the one the text round trip (testsupport::decimalByText) gives, to the bit.

#include "number_by_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace db;

namespace {

// Bit for bit: the sign of a zero and the last bit of a value count.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string bitsText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A table of REALs, stored by the engine from bound values, read back two ways: a cursor's
// values (every REAL through a Value) and a list (the row store's packed rows).
struct NumberTable {
    testsupport::AttachedDb db;

    explicit NumberTable(const std::vector<double>& values)
    {
        db.conn->execute("CREATE TABLE ORBIS_MAT__NUMEROS (ID INTEGER PRIMARY KEY, VALOR FLOAT)", {});
        db.conn->begin();
        for (std::size_t i = 0; i < values.size(); ++i)
            db.conn->execute("INSERT INTO ORBIS_MAT__NUMEROS VALUES (?, ?)",
                             {Value(static_cast<std::int64_t>(i)), Value(values[i])});
        db.conn->commit();
    }

    std::vector<Value> throughCursor()
    {
        auto cur = db.conn->query("SELECT VALOR FROM ORBIS_MAT__NUMEROS ORDER BY ID", {});
        std::vector<Value> out, row;
        while (cur->fetch(row)) out.push_back(row[0]);
        return out;
    }

    std::vector<Value> throughList()
    {
        Query q("Data_Base");
        q.setSqlText("SELECT VALOR FROM ORBIS_MAT.NUMEROS ORDER BY ID");
        q.open();
        std::vector<Value> out;
        for (; !q.eof(); q.next()) out.push_back(q.field(0).value());
        return out;
    }
};

} // namespace

TEST(NumberReading, TrickyValuesReadAsTheirFifteenDigitDecimal)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double stored;
        double reads;
    };
    const std::vector<Case> cases = {
        {"binary noise of a sum", 0.1 + 0.2, 0.3},
        {"negative noise", -(0.1 + 0.2), -0.3},
        {"noise of a division", 100.0 / 3, 33.3333333333333},
        {"a cent value already exact", 1234.56, 1234.56},
        {"a value whose double lies below its digits", 2.675, 2.675},
        {"sixteen digits", 123456789012345.67, 123456789012346.0},
        {"sixteen digits, negative", -123456789012345.67, -123456789012346.0},
        {"rounding carries to the next power of ten", std::nextafter(10.0, 0.0), 10.0},
        {"rounding carries to one", std::nextafter(1.0, 0.0), 1.0},
        {"rounding carries just under 10^15", 999999999999999.9, 1e15},
        {"just over 10^15", 1e15 + 0.5, 1e15},
        {"a fraction past 10^15", 1234567890123456.5, 1234567890123460.0},
        {"just under a negative power of ten", std::nextafter(0.1, 0.0), 0.1},
        {"just over 10^-8", 1.0000000000000002e-08, 1e-08},
        {"a small value", 1.2345678901234567e-05, 1.23456789012346e-05},
        {"a tie rounds to the even digit, down", 12345678901234.25, 12345678901234.2},
        {"a tie rounds to the even digit, up", 12345678901234.75, 12345678901234.8},
        {"1e-300", 1e-300, 1e-300},
        {"seventeen digits near 1e-300", 1.234567890123456789e-300, 1.23456789012346e-300},
        {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
        {"a subnormal", 1e-310, 1e-310},
        {"an integer stored as REAL", 42.0, 42.0},
        {"a negative integer stored as REAL", -7.0, -7.0},
        {"2^53 stored as REAL", 9007199254740992.0, 9007199254740992.0},
        {"an integer past 64 bits", 1e300, 1e300},
        {"infinity", inf, inf},
        {"minus infinity", -inf, -inf},
    };
    std::vector<double> values;
    values.reserve(std::size(cases) + 1);
    for (const auto& c : cases) values.push_back(c.stored);
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    NumberTable table(values);

    const std::vector<std::vector<Value>> readings = {table.throughCursor(), table.throughList()};
    for (const auto& read : readings) {
        ASSERT_EQ(read.size(), values.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(read[i].kind(), Value::Kind::Float) << cases[i].what;
            EXPECT_TRUE(sameBits(read[i].asFloat(), cases[i].reads))
                << cases[i].what << ": " << bitsText(read[i].asFloat()) << ", not " << bitsText(cases[i].reads);
            EXPECT_TRUE(sameBits(cases[i].reads, testsupport::decimalByText(cases[i].stored))) << cases[i].what;
        }
        // SQLite keeps no NaN: a bound NaN is stored as null.
        EXPECT_TRUE(read.back().isNull());
    }
}

// Every double a file can hold, drawn from random bits, from the magnitudes amounts take
// and from cents, reads as the text round trip reads it.
TEST(NumberReading, RandomDoublesReadAsTheTextRoundTripReadsThem)
{
    std::mt19937_64 random(20231);
    std::uniform_real_distribution<double> exponent(-10.0, 17.0);
    std::vector<double> values;
    while (values.size() < 40000) {
        const double v = std::bit_cast<double>(random());
        if (!std::isnan(v)) values.push_back(v);
    }
    for (int i = 0; i < 40000; ++i) values.push_back((random() & 1 ? -1 : 1) * std::pow(10.0, exponent(random)));
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<double>(random() % 100000000) / 100.0);
    NumberTable table(values);

    const std::vector<std::vector<Value>> readings = {table.throughCursor(), table.throughList()};
    for (const auto& read : readings) {
        ASSERT_EQ(read.size(), values.size());
        int wrong = 0;
        for (std::size_t i = 0; i < read.size() && wrong < 10; ++i) {
            const double expected = testsupport::decimalByText(values[i]);
            if (!sameBits(read[i].asFloat(), expected)) {
                ++wrong;
                ADD_FAILURE() << bitsText(values[i]) << " reads " << bitsText(read[i].asFloat()) << ", not "
                              << bitsText(expected);
            }
        }
    }
}
