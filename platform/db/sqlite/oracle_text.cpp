#include "sqlite/oracle_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace db::sqlite {

std::string oracleIntegerText(std::int64_t v) { return std::to_string(v); }

std::string oracleNumberText(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "~" : "-~";
    if (v == std::trunc(v) && std::fabs(v) < 9.2e18) return std::to_string(static_cast<std::int64_t>(v));
    char buf[64];
    // Oracle keeps up to 38 digits; a double holds 15 reliably, and more would show binary noise.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    if (s.find('e') != std::string::npos) {
        std::snprintf(buf, sizeof buf, "%.15f", v);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kDigits = 15;
// The largest power of ten a double holds exactly.
constexpr int kExactPowers = 22;

constexpr std::uint64_t kLowest15 = 100000000000000ULL; // 10^14
constexpr std::uint64_t kPastHighest15 = 10 * kLowest15;

struct Powers {
    Wide whole[kExactPowers + 1];
    double real[kExactPowers + 1];
};

constexpr Powers makePowers()
{
    Powers p{};
    Wide w = 1;
    double d = 1;
    for (int k = 0; k <= kExactPowers; ++k) {
        p.whole[k] = w;
        p.real[k] = d;
        w *= 10;
        d *= 10;
    }
    return p;
}
constexpr Powers kPowers = makePowers();

// The rounding by formatting and parsing: what every value outside the reach of the integer
// rounding below goes through.
double decimalValueByText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, kDigits);
    double d = v;
    std::from_chars(buf, r.ptr, d);
    return d;
}

} // namespace

// Every REAL read goes through here, so formatting and parsing each one cost a third of a
// long read. The value is M * 2^-s with M the 53-bit significand; scaled by 10^k so that 15
// digits stand before the point, M * 10^k fits 128 bits, and its quotient by 2^s is the
// digits, rounded half to even on the remainder as the formatting does. Dividing those
// digits by 10^k, both exact doubles, rounds once to the nearest double, as parsing the text
// would. That reaches every magnitude from 10^-8 to 10^15, which holds what a NUMBER column
// keeps; the rest (tiny, subnormal and 16-digit values) takes the text round trip.
double decimalValue(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return v; // infinite or NaN
    if (biased == 0) return v == 0 ? v : decimalValueByText(v); // zero, or subnormal
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased; // v = significand * 2^-shift
    if (shift <= 0) return v; // an integer
    if (shift <= 52 && (significand & ((std::uint64_t{1} << shift) - 1)) == 0) return v;

    // floor(log10 |v|) is floor(e * log10 2) or one more, e the binary exponent; starting
    // from the smaller, k is right or one too large, which the digits' count tells.
    const int binaryExponent = biased - 1023;
    int k = kDigits - 1 - ((binaryExponent * 1233) >> 12);
    if (k > kExactPowers || k < 0) return decimalValueByText(v);
    Wide scaled = Wide{significand} * kPowers.whole[k];
    auto digits = static_cast<std::uint64_t>(scaled >> shift);
    if (digits >= kPastHighest15) {
        if (--k < 0) return decimalValueByText(v);
        scaled = Wide{significand} * kPowers.whole[k];
        digits = static_cast<std::uint64_t>(scaled >> shift);
    }
    if (digits < kLowest15 || digits >= kPastHighest15) return decimalValueByText(v);
    const Wide rest = scaled & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (digits & 1))) ++digits; // 10^15 when the rounding carries
    const double magnitude = static_cast<double>(digits) / kPowers.real[k];
    return (bits >> 63) ? -magnitude : magnitude;
}

namespace {
// Length of a valid UTF-8 sequence starting at s[i], or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

char32_t decode(std::string_view s, std::size_t i, std::size_t n)
{
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

void encode(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Latin Extended-A: pairs upper/lower on even/odd code points, except where the block
// shifts by one (U+0139..U+0148 and U+0179..U+017E) and a few letters without a partner.
bool extendedAShifted(char32_t cp) { return (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E); }
bool extendedAPaired(char32_t cp) { return cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F && cp != 0x178; }

char32_t toUpper(char32_t cp)
{
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
    if (cp == 0xFF) return 0x178;
    if (extendedAPaired(cp)) {
        if (extendedAShifted(cp)) return (cp % 2 == 0) ? cp - 1 : cp;
        return (cp % 2 == 1) ? cp - 1 : cp;
    }
    return cp;
}

char32_t toLower(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if (cp == 0x178) return 0xFF;
    if (extendedAPaired(cp)) {
        if (extendedAShifted(cp)) return (cp % 2 == 1) ? cp + 1 : cp;
        return (cp % 2 == 0) ? cp + 1 : cp;
    }
    return cp;
}

template <class Map>
std::string mapText(std::string_view s, Map map)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        encode(map(decode(s, i, n)), out);
        i += n;
    }
    return out;
}
} // namespace

std::vector<std::size_t> characterOffsets(std::string_view s)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size();) {
        offsets.push_back(i);
        const std::size_t n = sequenceLength(s, i);
        i += n ? n : 1;
    }
    offsets.push_back(s.size());
    return offsets;
}

std::string upperText(std::string_view s) { return mapText(s, toUpper); }
std::string lowerText(std::string_view s) { return mapText(s, toLower); }

std::string initcapText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    bool inWord = false;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) {
            out.push_back(s[i++]);
            inWord = false;
            continue;
        }
        const char32_t cp = decode(s, i, n);
        encode(inWord ? toLower(cp) : toUpper(cp), out);
        inWord = (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')
            || (cp >= 0xC0 && cp != 0xD7 && cp != 0xF7);
        i += n;
    }
    return out;
}

} // namespace db::sqlite
