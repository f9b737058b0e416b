#include "oracle_format.h"

#include "sqlite/server_functions.h"
#include "sqlite/oracle_text.h"
#include "text_case.h"

#include "db/value.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace db::server {

namespace {

enum class Tok {
    Literal, Separator, FillMode,
    YYYY, YYY, YY, Y, RRRR, RR, Q,
    Month, Mon, MM,
    DDD, DD, D, Day, Dy,
    HH24, HH12, MI, SSSSS, SS, AmPm, AmPmDots,
};

struct MaskToken {
    Tok kind;
    std::string text; // literal text, or the token as written (its case shapes names)
};

constexpr std::array<std::pair<std::string_view, Tok>, 27> kTokens = {{
    {"SSSSS", Tok::SSSSS}, {"YYYY", Tok::YYYY}, {"RRRR", Tok::RRRR}, {"MONTH", Tok::Month},
    {"HH24", Tok::HH24}, {"HH12", Tok::HH12}, {"A.M.", Tok::AmPmDots}, {"P.M.", Tok::AmPmDots},
    {"YYY", Tok::YYY}, {"MON", Tok::Mon}, {"DDD", Tok::DDD}, {"DAY", Tok::Day},
    {"YY", Tok::YY}, {"RR", Tok::RR}, {"MM", Tok::MM}, {"DD", Tok::DD}, {"DY", Tok::Dy},
    {"HH", Tok::HH12}, {"MI", Tok::MI}, {"SS", Tok::SS}, {"AM", Tok::AmPm}, {"PM", Tok::AmPm},
    {"FM", Tok::FillMode}, {"Y", Tok::Y}, {"D", Tok::D}, {"Q", Tok::Q}, {"J", Tok::Literal},
}};

const std::array<std::string_view, 12> kMonths = {"JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO",
                                                   "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const std::array<std::string_view, 12> kMonthsShort = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                                       "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
// Read as well, for texts written with English names.
const std::array<std::string_view, 12> kMonthsEnglish = {"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE",
                                                         "JULY", "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const std::array<std::string_view, 12> kMonthsEnglishShort = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const std::array<std::string_view, 7> kDays = {"DOMINGO", "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                                               "QUINTA-FEIRA", "SEXTA-FEIRA", "SÁBADO"};
const std::array<std::string_view, 7> kDaysShort = {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"};
// The names TO_CHAR writes in each date language, and the width MONTH and DAY pad to (the
// longest name, in characters).
struct DateNames {
    std::array<std::string_view, 12> months, monthsShort;
    std::array<std::string_view, 7> days, daysShort;
    std::size_t monthWidth, dayWidth;
};
const DateNames kPortugueseNames = {kMonths, kMonthsShort, kDays, kDaysShort, 9, 13};
const DateNames kEnglishNames = {
    kMonthsEnglish, kMonthsEnglishShort,
    {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"},
    {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}, 9, 9};
const DateNames kSpanishNames = {
    {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO", "JULIO", "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE",
     "DICIEMBRE"},
    {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"},
    {"DOMINGO", "LUNES", "MARTES", "MIÉRCOLES", "JUEVES", "VIERNES", "SÁBADO"},
    {"DOM", "LUN", "MAR", "MIÉ", "JUE", "VIE", "SÁB"}, 10, 9};

const DateNames& namesOf(DateLanguage language)
{
    switch (language) {
    case DateLanguage::English: return kEnglishNames;
    case DateLanguage::Spanish: return kSpanishNames;
    case DateLanguage::Portuguese: break;
    }
    return kPortugueseNames;
}

using text::upper;
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}

bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view what)
{
    if (s.size() - pos < what.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (upper(s[pos + i]) != what[i]) return false;
    return true;
}

std::vector<MaskToken> tokenizeMask(std::string_view mask)
{
    std::vector<MaskToken> out;
    for (std::size_t i = 0; i < mask.size();) {
        const char c = mask[i];
        if (c == '"') {
            const auto end = mask.find('"', i + 1);
            const auto stop = end == std::string_view::npos ? mask.size() : end;
            out.push_back({Tok::Literal, std::string(mask.substr(i + 1, stop - i - 1))});
            i = stop + 1;
            continue;
        }
        if (std::string_view(" -/,.;:").find(c) != std::string_view::npos) {
            out.push_back({Tok::Separator, std::string(1, c)});
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& [name, kind] : kTokens) {
            if (kind == Tok::Literal) continue; // 'J' (Julian days) is not supported
            if (startsWithNoCase(mask, i, name)) {
                out.push_back({kind, std::string(mask.substr(i, name.size()))});
                i += name.size();
                matched = true;
                break;
            }
        }
        if (!matched) oracleError("ORA-01821: date format not recognized");
    }
    return out;
}

std::string padNumber(long n, int width, bool fill)
{
    char buf[32];
    if (fill) std::snprintf(buf, sizeof buf, "%ld", n);
    else std::snprintf(buf, sizeof buf, "%0*ld", width, n);
    return buf;
}

// The case of a name follows the token: MONTH gives MARÇO, Month gives Março, month março.
std::string shapedName(std::string_view upperName, const std::string& token, std::size_t width)
{
    std::string s;
    const bool firstUpper = !token.empty() && token[0] >= 'A' && token[0] <= 'Z';
    const bool secondUpper = token.size() > 1 && token[1] >= 'A' && token[1] <= 'Z';
    if (firstUpper && secondUpper) {
        s = std::string(upperName);
    } else if (firstUpper) {
        const auto offs = sqlite::characterOffsets(upperName);
        s = std::string(upperName.substr(0, offs[1])) + sqlite::lowerText(upperName.substr(offs[1]));
    } else {
        s = sqlite::lowerText(upperName);
    }
    const std::size_t chars = sqlite::characterOffsets(s).size() - 1;
    if (chars < width) s.append(width - chars, ' ');
    return s;
}

struct Civil {
    int y, mo, d, h, mi, s;
    long dayNumber; // the date without its time
};

[[noreturn]] void yearOutOfRange()
{
    oracleError("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
}

// A day number outside the dates Oracle's DATE holds (SYSDATE + 1e300) is refused, as Oracle
// refuses it, before any calendar arithmetic could overflow on it.
Civil civil(double day)
{
    if (!dayNumberIsDate(day)) yearOutOfRange();
    Civil c{};
    decodeDateTime(day, c.y, c.mo, c.d, c.h, c.mi, c.s);
    c.dayNumber = static_cast<long>(encodeDate(c.y, c.mo, c.d));
    return c;
}

// 0 = Sunday; day 0 (1899-12-30) was a Saturday.
int weekday(long dayNumber) { return static_cast<int>(((dayNumber % 7) + 7 + 6) % 7); }

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

void currentYearMonth(int& y, int& m)
{
    const std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    y = lt.tm_year + 1900;
    m = lt.tm_mon + 1;
}

} // namespace

std::string formatDate(double day, std::string_view mask, DateLanguage language)
{
    const DateNames& names = namesOf(language);
    const Civil c = civil(day);
    const int h12 = c.h % 12 == 0 ? 12 : c.h % 12;
    const int dow = weekday(c.dayNumber);
    bool fill = false;
    std::string out;
    for (const MaskToken& t : tokenizeMask(mask)) {
        switch (t.kind) {
        case Tok::Literal:
        case Tok::Separator: out += t.text; break;
        case Tok::FillMode: fill = !fill; break;
        case Tok::YYYY:
        case Tok::RRRR: out += padNumber(c.y, 4, fill); break;
        case Tok::YYY: out += padNumber(c.y % 1000, 3, fill); break;
        case Tok::YY:
        case Tok::RR: out += padNumber(c.y % 100, 2, fill); break;
        case Tok::Y: out += padNumber(c.y % 10, 1, fill); break;
        case Tok::Q: out += padNumber((c.mo - 1) / 3 + 1, 1, fill); break;
        case Tok::MM: out += padNumber(c.mo, 2, fill); break;
        case Tok::Month: out += shapedName(names.months[c.mo - 1], t.text, fill ? 0 : names.monthWidth); break;
        case Tok::Mon: out += shapedName(names.monthsShort[c.mo - 1], t.text, 0); break;
        case Tok::DDD: out += padNumber(c.dayNumber - static_cast<long>(encodeDate(c.y, 1, 1)) + 1, 3, fill); break;
        case Tok::DD: out += padNumber(c.d, 2, fill); break;
        case Tok::D: out += padNumber(dow + 1, 1, fill); break;
        case Tok::Day: out += shapedName(names.days[dow], t.text, fill ? 0 : names.dayWidth); break;
        case Tok::Dy: out += shapedName(names.daysShort[dow], t.text, 0); break;
        case Tok::HH24: out += padNumber(c.h, 2, fill); break;
        case Tok::HH12: out += padNumber(h12, 2, fill); break;
        case Tok::MI: out += padNumber(c.mi, 2, fill); break;
        case Tok::SS: out += padNumber(c.s, 2, fill); break;
        case Tok::SSSSS: out += padNumber(c.h * 3600L + c.mi * 60L + c.s, 5, fill); break;
        case Tok::AmPm: out += shapedName(c.h < 12 ? "AM" : "PM", t.text, 0); break;
        case Tok::AmPmDots: out += shapedName(c.h < 12 ? "A.M." : "P.M.", t.text, 0); break;
        }
    }
    return out;
}

namespace {
std::optional<int> matchName(std::string_view text, std::size_t& pos,
                             std::initializer_list<const std::string_view*> lists, std::size_t count)
{
    const std::string rest = sqlite::upperText(text.substr(pos));
    std::size_t bestLen = 0;
    int best = -1;
    for (const std::string_view* list : lists)
        for (std::size_t i = 0; i < count; ++i)
            if (list[i].size() > bestLen && rest.compare(0, list[i].size(), list[i]) == 0) {
                bestLen = list[i].size();
                best = static_cast<int>(i);
            }
    if (best < 0) return std::nullopt;
    pos += bestLen;
    return best;
}

double parseWith(std::string_view text, std::string_view mask)
{
    int curYear, curMonth;
    currentYearMonth(curYear, curMonth);
    std::optional<int> year, month, dayOfMonth, dayOfYear, hour24, hour12, minute, second, secondsOfDay;
    std::optional<bool> pm;
    int yearDigits = 4;
    bool rrYear = false;
    std::size_t pos = 0;

    auto readNumber = [&](std::size_t maxDigits) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::size_t n = 0;
        long v = 0;
        while (pos < text.size() && n < maxDigits && isDigit(text[pos])) {
            v = v * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        if (n == 0) oracleError("ORA-01858: a non-numeric character was found where a numeric was expected");
        return std::make_pair(static_cast<int>(v), n);
    };

    const std::vector<MaskToken> tokens = tokenizeMask(mask);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const MaskToken& t = tokens[k];
        if (t.kind == Tok::FillMode) continue;
        if (pos >= text.size()) break; // what the text leaves out keeps its default
        // YY and RR take a year written in full too, where nothing but a separator follows
        // them in the mask; between other elements they are two digits wide.
        const bool delimited = k + 1 == tokens.size() || tokens[k + 1].kind == Tok::Separator;
        switch (t.kind) {
        case Tok::Literal:
            if (!startsWithNoCase(sqlite::upperText(text), pos, sqlite::upperText(t.text)))
                oracleError("ORA-01861: literal does not match format string");
            pos += t.text.size();
            break;
        case Tok::Separator:
            // Oracle takes any punctuation for any separator ('15/03/2024' with 'DD-MM-YYYY').
            while (pos < text.size() && !isAlnum(text[pos])) ++pos;
            break;
        case Tok::YYYY:
        case Tok::RRRR: {
            auto [v, n] = readNumber(4);
            year = v;
            yearDigits = t.kind == Tok::RRRR && n <= 2 ? 2 : 4;
            rrYear = t.kind == Tok::RRRR && n <= 2;
            break;
        }
        case Tok::YYY: year = readNumber(3).first; yearDigits = 3; break;
        case Tok::YY:
        case Tok::RR: {
            auto [v, n] = readNumber(delimited ? 4 : 2);
            year = v;
            yearDigits = n <= 2 ? 2 : 4;
            rrYear = t.kind == Tok::RR && n <= 2;
            break;
        }
        case Tok::Y: year = readNumber(1).first; yearDigits = 1; break;
        case Tok::Q: readNumber(1); break;
        case Tok::MM: month = readNumber(2).first; break;
        case Tok::Month:
        case Tok::Mon: {
            auto m = matchName(text, pos, {kMonths.data(), kMonthsEnglish.data(), kMonthsShort.data(),
                                           kMonthsEnglishShort.data()}, 12);
            if (!m) oracleError("ORA-01843: not a valid month");
            month = *m + 1;
            break;
        }
        case Tok::DDD: dayOfYear = readNumber(3).first; break;
        case Tok::DD: dayOfMonth = readNumber(2).first; break;
        case Tok::D: readNumber(1); break;
        case Tok::Day:
        case Tok::Dy:
            if (!matchName(text, pos, {kDays.data(), kDaysShort.data()}, 7))
                oracleError("ORA-01846: not a valid day of the week");
            break;
        case Tok::HH24: hour24 = readNumber(2).first; break;
        case Tok::HH12: hour12 = readNumber(2).first; break;
        case Tok::MI: minute = readNumber(2).first; break;
        case Tok::SS: second = readNumber(2).first; break;
        case Tok::SSSSS: secondsOfDay = readNumber(5).first; break;
        case Tok::AmPm:
        case Tok::AmPmDots: {
            std::size_t p = pos;
            if (startsWithNoCase(text, p, "A.M.") || startsWithNoCase(text, p, "P.M.")) {
                pm = upper(text[p]) == 'P';
                pos += 4;
            } else if (startsWithNoCase(text, p, "AM") || startsWithNoCase(text, p, "PM")) {
                pm = upper(text[p]) == 'P';
                pos += 2;
            } else {
                oracleError("ORA-01855: AM/A.M. or PM/P.M. required");
            }
            break;
        }
        case Tok::FillMode: break;
        }
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size())
        oracleError("ORA-01830: date format picture ends before converting entire input string");

    int y = curYear;
    if (year) {
        y = *year;
        if (yearDigits == 2 && rrYear) {
            const int century = curYear / 100 * 100, cur = curYear % 100;
            y = century + y;
            if (*year < 50 && cur >= 50) y += 100;
            else if (*year >= 50 && cur < 50) y -= 100;
        } else if (yearDigits < 4) {
            int mod = yearDigits == 1 ? 10 : yearDigits == 2 ? 100 : 1000;
            y = curYear / mod * mod + y;
        }
    }
    if (y == 0 || y > 9999) oracleError("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    int mo = month.value_or(curMonth);
    if (mo < 1 || mo > 12) oracleError("ORA-01843: not a valid month");
    int d = dayOfMonth.value_or(1);
    if (d < 1 || d > daysInMonth(y, mo)) oracleError("ORA-01847: day of month must be between 1 and last day of month");
    int h = 0, mi = minute.value_or(0), s = second.value_or(0);
    if (hour12) {
        if (*hour12 < 1 || *hour12 > 12) oracleError("ORA-01849: hour must be between 1 and 12");
        h = *hour12 % 12 + (pm.value_or(false) ? 12 : 0);
    } else if (hour24) {
        h = *hour24;
        if (h > 23) oracleError("ORA-01850: hour must be between 0 and 23");
    }
    if (mi > 59) oracleError("ORA-01851: minutes must be between 0 and 59");
    if (s > 59) oracleError("ORA-01852: seconds must be between 0 and 59");
    if (secondsOfDay) {
        if (*secondsOfDay > 86399) oracleError("ORA-01853: seconds in day must be between 0 and 86399");
        h = *secondsOfDay / 3600;
        mi = *secondsOfDay / 60 % 60;
        s = *secondsOfDay % 60;
    }
    double date = encodeDate(y, mo, d);
    if (dayOfYear) {
        if (*dayOfYear < 1 || *dayOfYear > (isLeap(y) ? 366 : 365))
            oracleError("ORA-01848: day of year must be between 1 and 365 (366 for leap year)");
        date = encodeDate(y, 1, 1) + *dayOfYear - 1;
    }
    return date + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}
} // namespace

double parseDate(std::string_view text, std::string_view mask)
{
    if (!mask.empty()) return parseWith(text, mask);
    std::size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    const bool iso = text.size() >= b + 5 && isDigit(text[b]) && isDigit(text[b + 1]) && isDigit(text[b + 2])
        && isDigit(text[b + 3]) && text[b + 4] == '-';
    return parseWith(text, iso ? "YYYY-MM-DD HH24:MI:SS" : "DD/MM/YYYY HH24:MI:SS");
}

namespace {

// The units TRUNC and ROUND take a date to. Weeks of DAY/DY/D start on Sunday (the sessions'
// territory); WW weeks on the weekday of 1 January, W weeks on that of the month's first day.
enum class DateUnit { Century, Year, Quarter, Month, YearWeek, IsoWeek, MonthWeek, Day, Week, Hour, Minute };

DateUnit dateUnit(std::string_view fmtText)
{
    std::string fmt;
    for (char c : fmtText)
        if (c != ' ') fmt.push_back(upper(c));
    static const std::pair<std::string_view, DateUnit> units[] = {
        {"CC", DateUnit::Century},    {"SCC", DateUnit::Century},    {"SYYYY", DateUnit::Year},
        {"YYYY", DateUnit::Year},     {"YEAR", DateUnit::Year},      {"SYEAR", DateUnit::Year},
        {"YYY", DateUnit::Year},      {"YY", DateUnit::Year},        {"Y", DateUnit::Year},
        {"RRRR", DateUnit::Year},     {"RR", DateUnit::Year},        {"Q", DateUnit::Quarter},
        {"MONTH", DateUnit::Month},   {"MON", DateUnit::Month},      {"MM", DateUnit::Month},
        {"RM", DateUnit::Month},      {"WW", DateUnit::YearWeek},    {"IW", DateUnit::IsoWeek},
        {"W", DateUnit::MonthWeek},   {"DDD", DateUnit::Day},        {"DD", DateUnit::Day},
        {"J", DateUnit::Day},         {"DAY", DateUnit::Week},       {"DY", DateUnit::Week},
        {"D", DateUnit::Week},        {"HH", DateUnit::Hour},        {"HH12", DateUnit::Hour},
        {"HH24", DateUnit::Hour},     {"MI", DateUnit::Minute}};
    for (const auto& [name, unit] : units)
        if (fmt == name) return unit;
    // Elements of a date format that are no unit to cut a date to.
    static const std::unordered_set<std::string_view> finer = {"SS", "SSSSS", "AM", "PM", "A.M.", "P.M.", "AD", "BC",
                                                               "A.D.", "B.C.", "FF", "TZH", "TZM", "TZR", "TZD"};
    if (finer.count(fmt)) oracleError("ORA-01899: bad precision specifier");
    // Two units at once ('YYYYMM', 'DD/MM'): read the text as units and separators.
    std::size_t i = 0, found = 0;
    while (i < fmt.size()) {
        if (std::string_view("-/,.;:").find(fmt[i]) != std::string_view::npos) {
            ++i;
            continue;
        }
        std::size_t best = 0;
        for (const auto& [name, unit] : units)
            if (name.size() > best && fmt.compare(i, name.size(), name) == 0) best = name.size();
        for (std::string_view name : finer)
            if (name.size() > best && fmt.compare(i, name.size(), name) == 0) best = name.size();
        if (best == 0) break;
        i += best;
        ++found;
    }
    if (i == fmt.size() && found > 1) oracleError("ORA-01898: too many precision specifiers");
    oracleError("ORA-01821: date format not recognized");
}

// The first moment of the unit that holds `day`, and the first moment of the next one.
std::pair<double, double> unitBounds(double day, DateUnit unit)
{
    const Civil c = civil(day);
    const double date = static_cast<double>(c.dayNumber);
    const auto weekFrom = [&](double origin) {
        const double start = origin + std::floor((date - origin) / 7) * 7;
        return std::pair{start, start + 7};
    };
    switch (unit) {
    case DateUnit::Century: {
        const int first = (c.y - 1) / 100 * 100 + 1;
        return {encodeDate(first, 1, 1), first + 100 > 9999 ? encodeDate(9999, 12, 31) + 1 : encodeDate(first + 100, 1, 1)};
    }
    case DateUnit::Year:
        return {encodeDate(c.y, 1, 1), c.y == 9999 ? encodeDate(9999, 12, 31) + 1 : encodeDate(c.y + 1, 1, 1)};
    case DateUnit::Quarter: {
        const double start = encodeDate(c.y, (c.mo - 1) / 3 * 3 + 1, 1);
        return {start, addMonths(start, 3)};
    }
    case DateUnit::Month: {
        const double start = encodeDate(c.y, c.mo, 1);
        return {start, start + daysInMonth(c.y, c.mo)};
    }
    case DateUnit::YearWeek: return weekFrom(encodeDate(c.y, 1, 1));
    case DateUnit::IsoWeek: return weekFrom(date - (weekday(c.dayNumber) + 6) % 7);
    case DateUnit::MonthWeek: return weekFrom(encodeDate(c.y, c.mo, 1));
    case DateUnit::Day: return {date, date + 1};
    case DateUnit::Week: return weekFrom(date - weekday(c.dayNumber));
    case DateUnit::Hour: return {date + c.h / 24.0, date + (c.h + 1) / 24.0};
    case DateUnit::Minute: break;
    }
    return {date + (c.h * 60 + c.mi) / 1440.0, date + (c.h * 60 + c.mi + 1) / 1440.0};
}

} // namespace

double truncDate(double day, std::string_view fmtText)
{
    return unitBounds(day, dateUnit(fmtText)).first;
}

double roundDate(double day, std::string_view fmtText)
{
    const DateUnit unit = dateUnit(fmtText);
    const auto [start, next] = unitBounds(day, unit);
    const Civil c = civil(day);
    bool up = false;
    switch (unit) {
    // Calendar units go up from a fixed point inside them, not from their middle.
    case DateUnit::Century: up = (c.y - 1) % 100 >= 50; break;
    case DateUnit::Year: up = c.mo >= 7; break;
    case DateUnit::Quarter: up = (c.mo - 1) % 3 > 1 || ((c.mo - 1) % 3 == 1 && c.d >= 16); break;
    case DateUnit::Month: up = c.d >= 16; break;
    case DateUnit::Hour:
    case DateUnit::Minute:
    case DateUnit::Day:
        // Counted in seconds: half a unit of day numbers is not exact in binary.
        up = std::llround((day - start) * 86400) * 2 >= std::llround((next - start) * 86400);
        break;
    default: up = (day - start) * 2 >= next - start; break;
    }
    if (!up) return start;
    if (next > encodeDate(9999, 12, 31) + 1 - 1e-9 && unit != DateUnit::Hour && unit != DateUnit::Minute
        && unit != DateUnit::Day)
        yearOutOfRange();
    return next;
}

double addMonths(double day, double months)
{
    const Civil c = civil(day);
    const double time = day - static_cast<double>(c.dayNumber);
    // Counted in a double: ADD_MONTHS(d, 9e18) passes every whole-number type; any month
    // count that lands in a year Oracle holds is exact there.
    const double index = std::floor(c.y * 12.0 + (c.mo - 1) + std::trunc(months));
    const double year = std::floor(index / 12);
    if (!(year >= 1 && year <= 9999)) yearOutOfRange();
    const int y = static_cast<int>(year);
    const int mo = static_cast<int>(index - year * 12) + 1;
    int d = c.d;
    if (d == daysInMonth(c.y, c.mo) || d > daysInMonth(y, mo)) d = daysInMonth(y, mo);
    return encodeDate(y, mo, d) + time;
}

double monthsBetween(double later, double earlier)
{
    const Civil a = civil(later), b = civil(earlier);
    const double months = (a.y - b.y) * 12.0 + (a.mo - b.mo);
    if (a.d == b.d || (a.d == daysInMonth(a.y, a.mo) && b.d == daysInMonth(b.y, b.mo))) return months;
    const double timeA = later - static_cast<double>(a.dayNumber), timeB = earlier - static_cast<double>(b.dayNumber);
    return months + ((a.d + timeA) - (b.d + timeB)) / 31.0;
}

double lastDay(double day)
{
    const Civil c = civil(day);
    return encodeDate(c.y, c.mo, daysInMonth(c.y, c.mo)) + (day - static_cast<double>(c.dayNumber));
}

bool isNumberMask(std::string_view mask)
{
    return mask.find_first_of("90") != std::string_view::npos;
}

std::string formatNumber(double v, std::string_view maskText)
{
    std::string mask(maskText);
    bool fill = false;
    if (mask.size() >= 2 && upper(mask[0]) == 'F' && upper(mask[1]) == 'M') {
        fill = true;
        mask.erase(0, 2);
    }
    std::string intMask, fracMask;
    bool hasPoint = false;
    for (char c : mask) {
        const char u = upper(c);
        if (u == '.' || u == 'D') {
            if (hasPoint) oracleError("ORA-01481: invalid number format model");
            hasPoint = true;
        } else if (u == '9' || u == '0') {
            (hasPoint ? fracMask : intMask).push_back(u);
        } else if ((u == ',' || u == 'G') && !hasPoint) {
            intMask.push_back(',');
        } else {
            oracleError("ORA-01481: invalid number format model");
        }
    }
    if (!std::isfinite(v)) return std::string(mask.size() + 1, '#');

    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(fracMask.size()), std::fabs(v));
    std::string digits(buf);
    std::string intDigits = digits.substr(0, digits.find('.'));
    std::string fracDigits = hasPoint && !fracMask.empty() ? digits.substr(digits.find('.') + 1) : std::string();
    const bool zero = intDigits.find_first_not_of('0') == std::string::npos
        && fracDigits.find_first_not_of('0') == std::string::npos;
    const bool negative = v < 0 && !zero;
    if (intDigits == "0") intDigits.clear();
    if (intDigits.empty() && fracMask.empty()) intDigits = "0";

    std::size_t positions = 0;
    for (char c : intMask)
        if (c != ',') ++positions;
    if (intDigits.size() > positions) return std::string(mask.size() + 1, '#');

    const std::size_t leftmostZero = intMask.find('0');
    std::string body(intMask.size(), ' ');
    std::size_t next = intDigits.size();
    for (std::size_t k = intMask.size(); k-- > 0;) {
        if (intMask[k] == ',') continue;
        if (next > 0) body[k] = intDigits[--next];
        else if (leftmostZero != std::string::npos && k >= leftmostZero) body[k] = '0';
    }
    for (std::size_t k = 0; k < intMask.size(); ++k) {
        if (intMask[k] != ',') continue;
        bool digitBefore = false;
        for (std::size_t j = 0; j < k; ++j)
            if (intMask[j] != ',' && body[j] != ' ') digitBefore = true;
        body[k] = digitBefore ? ',' : ' ';
    }
    if (hasPoint) {
        if (fill) {
            // FM drops the trailing zeros that 9 positions would show.
            while (!fracDigits.empty() && fracMask[fracDigits.size() - 1] == '9' && fracDigits.back() == '0')
                fracDigits.pop_back();
        }
        body += '.';
        body += fracDigits;
    }
    if (fill) {
        const auto b = body.find_first_not_of(' ');
        body = b == std::string::npos ? std::string() : body.substr(b);
        return (negative ? "-" : "") + body;
    }
    const std::size_t lead = std::min(body.find_first_not_of(' '), body.size());
    return body.substr(0, lead) + (negative ? '-' : ' ') + body.substr(lead);
}

} // namespace db::server
