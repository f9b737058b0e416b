// Oracle built-ins beyond the module's own statements, which administrators and clerks type:
// CONCAT, TRANSLATE, CHR, TRUNC / ROUND of a date to every unit Oracle names, and the format
// masks of TO_CHAR and TO_DATE (two-digit years, FM, overflow, national settings). One table
// of cases per function family, each with Oracle's answer, on every engine.

#include "engines.h"

#include "db/error.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using testsupport::oracleRows;

struct Case {
    std::string sql; // an expression, selected FROM DUAL, that gives text
    std::string oracle;
};

// The one value of `expr`, or "NULL".
std::string valueOf(db::Connection& c, const std::string& expr)
{
    const auto rows = oracleRows(c, "SELECT " + expr + " FROM DUAL");
    if (rows.size() != 1 || rows[0].size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
    return rows[0][0].isNull() ? "NULL" : rows[0][0].asString();
}

void expectOracleAnswers(const std::vector<Case>& table)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        for (const Case& c : table) {
            SCOPED_TRACE(c.sql);
            try {
                EXPECT_EQ(valueOf(engine->admin(), c.sql), c.oracle);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

// `sql` fails on every engine with Oracle's error `code`.
void expectOracleErrors(const std::vector<Case>& table)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        for (const Case& c : table) {
            SCOPED_TRACE(c.sql);
            try {
                ADD_FAILURE() << "no error, gave " << valueOf(engine->admin(), c.sql);
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find(c.oracle), std::string::npos) << e.what();
            }
        }
    }
}

std::string at(const char* ddmmyyyyhhmiss) { return std::string("TO_DATE('") + ddmmyyyyhhmiss + "', 'DD/MM/YYYY HH24:MI:SS')"; }
std::string shown(const std::string& dateExpr) { return "TO_CHAR(" + dateExpr + ", 'DD/MM/YYYY HH24:MI')"; }
std::string trunc(const char* when, const char* fmt) { return shown("TRUNC(" + at(when) + ", '" + fmt + "')"); }
std::string round(const char* when, const char* fmt) { return shown("ROUND(" + at(when) + ", '" + fmt + "')"); }

} // namespace

TEST(OracleFunctions, ConcatTranslateChr)
{
    expectOracleAnswers({
        // CONCAT: a null argument adds nothing; nothing at all is null ('' is null).
        {"CONCAT('', '')", "NULL"},
        {"CONCAT(NULL, 'a')", "a"},
        {"CONCAT('a', NULL)", "a"},
        {"CONCAT(CONCAT('a', 'b'), 'ç')", "abç"},
        {"CONCAT(12, 3)", "123"},
        {"CONCAT('x', 0.5)", "x.5"},
        {"CONCAT(-1, 'x')", "-1x"},
        // TRANSLATE: by position; characters past the end of the target go; '' is null.
        {"TRANSLATE('1tech23', '123', 'xy')", "xtechy"},
        {"TRANSLATE('João Conceição', 'ãçõ', 'aco')", "Joao Conceicao"},
        {"TRANSLATE('abc', 'a', '')", "NULL"},
        {"TRANSLATE('abc', '', 'x')", "NULL"},
        {"TRANSLATE(NULL, 'a', 'b')", "NULL"},
        {"TRANSLATE('aaa', 'a', 'a')", "aaa"},
        {"TRANSLATE('ab', 'aa', 'xy')", "xb"},
        {"NVL(TRANSLATE('aaa', 'ba', 'b'), 'n')", "n"},
        {"TRANSLATE(12345, '13', 'ab')", "a2b45"},
        // CHR: the character of that code in the database's character set (UTF-8).
        {"CHR(65) || CHR(98)", "Ab"},
        {"LENGTH(CHR(10)) || LENGTH('a' || CHR(13) || CHR(10) || 'b')", "14"},
        {"CHR(50089)", "é"},
        {"CHR(65.9)", "A"},
        {"CHR(NULL)", "NULL"},
        {"REPLACE('a''b', CHR(39), '-')", "a-b"},
    });
}

TEST(OracleFunctions, TruncAndRoundOfDatesToEveryUnit)
{
    // 17/08/2024 was a Saturday; 1 January 2024 a Monday.
    const char* sat = "17/08/2024 15:47:31";
    expectOracleAnswers({
        {trunc(sat, "CC"), "01/01/2001 00:00"},
        {trunc(sat, "SCC"), "01/01/2001 00:00"},
        {trunc(sat, "YYYY"), "01/01/2024 00:00"},
        {trunc(sat, "YEAR"), "01/01/2024 00:00"},
        {trunc(sat, "Y"), "01/01/2024 00:00"},
        {trunc(sat, "Q"), "01/07/2024 00:00"},
        {trunc(sat, "MONTH"), "01/08/2024 00:00"},
        {trunc(sat, "MON"), "01/08/2024 00:00"},
        {trunc(sat, "RM"), "01/08/2024 00:00"},
        {trunc(sat, "WW"), "12/08/2024 00:00"},
        {trunc(sat, "IW"), "12/08/2024 00:00"},
        {trunc(sat, "W"), "15/08/2024 00:00"},
        {trunc(sat, "DDD"), "17/08/2024 00:00"},
        {trunc(sat, "J"), "17/08/2024 00:00"},
        {trunc(sat, "DAY"), "11/08/2024 00:00"},
        {trunc(sat, "DY"), "11/08/2024 00:00"},
        {trunc(sat, "D"), "11/08/2024 00:00"},
        {trunc(sat, "HH"), "17/08/2024 15:00"},
        {trunc(sat, "HH24"), "17/08/2024 15:00"},
        {trunc(sat, "mi"), "17/08/2024 15:47"},
        // Year ends: the ISO week of 1 January 2021 (a Friday) began in 2020; the last
        // WW week of 2024 began on the 30th; 2000 is the last year of the 20th century.
        {trunc("01/01/2021 10:00:00", "IW"), "28/12/2020 00:00"},
        {trunc("31/12/2024 10:00:00", "WW"), "30/12/2024 00:00"},
        {trunc("31/12/2000 10:00:00", "CC"), "01/01/1901 00:00"},

        {round(sat, "CC"), "01/01/2001 00:00"},
        {round(sat, "YYYY"), "01/01/2025 00:00"},
        {round(sat, "Q"), "01/10/2024 00:00"},
        {round(sat, "MM"), "01/09/2024 00:00"},
        {round(sat, "WW"), "19/08/2024 00:00"},
        {round(sat, "IW"), "19/08/2024 00:00"},
        {round(sat, "W"), "15/08/2024 00:00"},
        {round(sat, "DD"), "18/08/2024 00:00"},
        {round(sat, "DAY"), "18/08/2024 00:00"},
        {round(sat, "HH"), "17/08/2024 16:00"},
        {round(sat, "MI"), "17/08/2024 15:48"},
        // Where each unit turns.
        {round("30/06/2024 23:59:59", "YEAR"), "01/01/2024 00:00"},
        {round("01/07/2024 00:00:00", "YEAR"), "01/01/2025 00:00"},
        {round("15/05/2024 23:59:59", "Q"), "01/04/2024 00:00"},
        {round("16/05/2024 00:00:00", "Q"), "01/07/2024 00:00"},
        {round("15/03/2024 23:59:59", "MONTH"), "01/03/2024 00:00"},
        {round("31/12/1950 00:00:00", "CC"), "01/01/1901 00:00"},
        {round("01/01/1951 00:00:00", "CC"), "01/01/2001 00:00"},
        {round("14/08/2024 11:59:59", "D"), "11/08/2024 00:00"},
        {round("14/08/2024 12:00:00", "D"), "18/08/2024 00:00"},
        {round("15/08/2024 11:59:59", "DD"), "15/08/2024 00:00"},
        {round("15/08/2024 12:00:00", "DD"), "16/08/2024 00:00"},
        {round("15/08/2024 10:29:59", "HH"), "15/08/2024 10:00"},
        {round("15/08/2024 10:30:00", "HH12"), "15/08/2024 11:00"},
        {round("31/12/2024 23:59:30", "MI"), "01/01/2025 00:00"},
    });
    expectOracleErrors({
        {trunc(sat, "SS"), "ORA-01899"},
        {round(sat, "SS"), "ORA-01899"},
        {trunc(sat, "XX"), "ORA-01821"},
        {round(sat, "YYYYMM"), "ORA-01898"},
        {round("01/07/9999 00:00:00", "YYYY"), "ORA-01841"},
    });
}

TEST(OracleFunctions, FormatMasks)
{
    // Two-digit years as Oracle reads them in a year of 2000 to 2049: YY in the current
    // century, RR in the century nearest to now, a year written in full as it is.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    const int year = t.tm_year + 1900;
    if (year % 100 >= 50) GTEST_SKIP() << "the RR cases below hold in the first half of a century";
    const std::string century = std::to_string(year / 100);
    auto yearOf = [](const char* text, const char* mask) {
        return std::string("TO_CHAR(TO_DATE('") + text + "', '" + mask + "'), 'DD/MM/YYYY')";
    };
    expectOracleAnswers({
        {yearOf("15/03/45", "DD/MM/RR"), "15/03/" + century + "45"},
        {yearOf("15/03/95", "DD/MM/RR"), "15/03/" + std::to_string(year / 100 - 1) + "95"},
        {yearOf("15/03/95", "DD/MM/YY"), "15/03/" + century + "95"},
        {yearOf("15/03/05", "dd/mm/yy"), "15/03/" + century + "05"},
        {yearOf("150395", "DDMMYY"), "15/03/" + century + "95"},
        {yearOf("950315", "YYMMDD"), "15/03/" + century + "95"},
        {yearOf("950315", "RRMMDD"), "15/03/" + std::to_string(year / 100 - 1) + "95"},
        {yearOf("15/03/95", "DD/MM/RRRR"), "15/03/" + std::to_string(year / 100 - 1) + "95"},
        {yearOf("15/03/1995", "DD/MM/YY"), "15/03/1995"},
        {yearOf("15/03/2060", "DD/MM/RR"), "15/03/2060"},
        {yearOf("15/03/95 10:30", "DD/MM/YY HH24:MI"), "15/03/" + century + "95"},
        {"TO_CHAR(TO_DATE('05/03/2024', 'DD/MM/YYYY'), 'RR-RRRR')", "24-2024"},
        // FM switches fill mode for the rest of the mask; a second FM switches it back.
        {"TO_CHAR(TO_DATE('05/03/2024 14:07', 'DD/MM/YYYY HH24:MI'), 'FMDD/MM/YYYY HH24:MI')", "5/3/2024 14:7"},
        {"TO_CHAR(TO_DATE('05/03/2024', 'DD/MM/YYYY'), 'FMDD/FMMM/YYYY')", "5/03/2024"},
        {"TO_CHAR(TO_DATE('05/03/2024', 'DD/MM/YYYY'), 'DD/MM/YYYY')", "05/03/2024"},
        // A number too wide for its mask: '#' in every position and in the sign's.
        {"TO_CHAR(12345, '999')", "####"},
        {"TO_CHAR(-12345, '999')", "####"},
        {"TO_CHAR(1234.5, '99D99')", "######"},
        {"TO_CHAR(12345, '9G999')", "######"},
        {"TO_CHAR(999, '999')", " 999"},
        // National settings in a third argument.
        {"TO_CHAR(1234.5, '9G999D99', 'NLS_NUMERIC_CHARACTERS = '',.''')", " 1.234,50"},
        {"TO_CHAR(-1234567.891, 'FM999G999G990D00', 'nls_numeric_characters='',.''')", "-1.234.567,89"},
        {"TO_CHAR(1234.5, '9G999D99', 'NLS_DATE_LANGUAGE = ENGLISH')", " 1,234.50"},
        {"TO_CHAR(TO_NUMBER('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS = '',.'''))", "1234.5"},
        {"TO_CHAR(TO_NUMBER('1,234.5', '9G999D9', 'NLS_NUMERIC_CHARACTERS = ''.,'''))", "1234.5"},
        {"TO_CHAR(TO_DATE('05/03/2024', 'DD/MM/YYYY'), 'DD/MM/YYYY', 'NLS_DATE_LANGUAGE = PORTUGUESE')", "05/03/2024"},
        // Names of months and days: the sessions' Portuguese, or the language named.
        {"TO_CHAR(" + at("06/03/2024 00:00:00") + ", 'DD-MON-YYYY Dy Month')", "06-MAR-2024 Qua Março    "},
        {"TO_CHAR(" + at("06/03/2024 00:00:00") + ", 'FMDay, DD \"de\" month')", "Quarta-feira, 6 de março"},
        {"TO_CHAR(" + at("06/03/2024 00:00:00") + ", 'DAY;MONTH;DY', 'NLS_DATE_LANGUAGE = ENGLISH')",
         "WEDNESDAY;MARCH    ;WED"},
        {"TO_CHAR(" + at("06/09/2024 00:00:00") + ", 'FMDay DD Month', 'NLS_DATE_LANGUAGE = ''AMERICAN''')",
         "Friday 6 September"},
        {"TO_CHAR(" + at("06/03/2024 00:00:00") + ", 'Day;Month;Mon;Dy', 'NLS_DATE_LANGUAGE = SPANISH')",
         "Miércoles;Marzo     ;Mar;Mié"},
        {"TO_CHAR(" + at("02/03/2024 00:00:00") + ", 'FMDay DD \"de\" Month', 'NLS_DATE_LANGUAGE = ''BRAZILIAN PORTUGUESE''')",
         "Sábado 2 de Março"},
    });
    expectOracleErrors({
        {"TO_CHAR(SYSDATE, 'Month', 'NLS_DATE_LANGUAGE = KLINGON')", "ORA-12702"},
    });
}
