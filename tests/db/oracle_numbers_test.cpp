// Oracle's number rules on every engine: a division by zero is an error, a text meets a number
// as a number. Each table of cases runs on each engine, with Oracle's answer beside each case.

#include "engines.h"

#include "db/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::EngineDb;
using testsupport::oracleExec;
using testsupport::oracleRows;

// A value as Oracle shows it without a mask (at most 15 significant digits).
std::string shown(const db::Value& v)
{
    if (v.isNull()) return "NULL";
    if (v.kind() != db::Value::Kind::Integer && v.kind() != db::Value::Kind::Float) return v.asString();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v.asFloat());
    std::string s(buf);
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

std::string shown(const testsupport::Rows& rows)
{
    std::string s;
    for (const auto& r : rows) {
        if (!s.empty()) s += ';';
        for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + shown(r[i]);
    }
    return s;
}

// Numbers, a zero among them, texts that are numbers, and decimals, one of them a sum.
void createFixture(EngineDb& e)
{
    e.createTable("CREATE TABLE ORBIS_MAT.T_NUMEROS (ID NUMBER(10) PRIMARY KEY, QTD NUMBER(10), "
                  "TEXTO VARCHAR2(10), VALOR NUMBER(15,2))");
    for (const char* r : {"1, 4, '9', 0.1", "2, 0, '10', 0.2", "3, NULL, '05', 0.3", "4, 2, NULL, NULL"})
        oracleExec(e.admin(), std::string("INSERT INTO ORBIS_MAT.T_NUMEROS VALUES (") + r + ")");
    // A value that shows as 0,3 but was computed.
    oracleExec(e.admin(), "INSERT INTO ORBIS_MAT.T_NUMEROS (ID, VALOR) VALUES (5, 0.1 + 0.2)");
}

std::string statementOf(const std::string& sql)
{
    return sql.rfind("SELECT ", 0) == 0 ? sql : "SELECT " + sql + " FROM DUAL";
}

struct Case {
    const char* what;
    std::string sql;      // an expression (selected FROM DUAL) or a whole SELECT
    std::string expected; // Oracle's rows, or the ORA- code of Oracle's error
    std::vector<db::Value> params = {};
    // PostgreSQL types the operands of a comparison itself and does not yet meet these as
    // Oracle does; they run on the embedded engine only.
    bool embeddedOnly = false;
};

void runCases(const std::vector<Case>& table)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        for (const Case& c : table) {
            if (c.embeddedOnly && engine->admin().dialect() == db::Dialect::Postgres) continue;
            SCOPED_TRACE(c.what);
            const bool error = c.expected.rfind("ORA-", 0) == 0;
            try {
                const std::string got = shown(oracleRows(engine->admin(), statementOf(c.sql), c.params));
                if (error) ADD_FAILURE() << "no error for " << c.sql << ", got " << got;
                else EXPECT_EQ(got, c.expected) << c.sql;
            } catch (const db::DatabaseError& e) {
                if (!error) ADD_FAILURE() << e.what() << "\n" << c.sql;
                else EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what() << "\n" << c.sql;
            }
        }
    }
}

} // namespace

TEST(OracleNumbers, DivisionByZeroIsAnError)
{
    const std::string zeroText = "ORA-01476: divisor is equal to zero";
    runCases({
        {"a literal zero", "1 / 0", zeroText},
        {"a decimal zero", "1.5 / 0.0", zeroText},
        {"a zero column", "SELECT ID / QTD FROM ORBIS_MAT.T_NUMEROS WHERE ID = 2", zeroText},
        {"a zero computed", "SELECT 10 / (QTD - 4) FROM ORBIS_MAT.T_NUMEROS WHERE ID = 1", zeroText},
        {"a zero behind a sign and a call", "7 / -ABS(0)", zeroText},
        {"a zero parameter", "8 / :D", zeroText, {db::Value(0)}},
        {"the second of two divisions", "SELECT 12 / QTD / (QTD - 2) FROM ORBIS_MAT.T_NUMEROS WHERE ID = 4", zeroText},
        {"a zero in a criterion", "SELECT COUNT(*) FROM ORBIS_MAT.T_NUMEROS WHERE 100 / QTD > 1", zeroText},
        // What is not a division by zero stays as it was.
        {"a null divisor gives null", "SELECT ID / QTD FROM ORBIS_MAT.T_NUMEROS WHERE ID = 3", "NULL"},
        {"divisions that divide", "SELECT ID / QTD, -QTD / -(ID * 2), VALOR / 0.5 FROM ORBIS_MAT.T_NUMEROS WHERE ID = 1",
         ".25|2|.2"},
        {"a division in CASE and a nested one", "CASE WHEN 1 = 1 THEN 9 / (6 / 2) END", "3"},
        {"rows without a zero are divided", "SELECT ID / QTD FROM ORBIS_MAT.T_NUMEROS WHERE QTD <> 0 ORDER BY ID",
         ".25;2"},
    });
}

TEST(OracleNumbers, TextMeetsNumberAsNumber)
{
    const std::string invalid = "ORA-01722";
    auto yes = [](const std::string& cond) { return "CASE WHEN " + cond + " THEN 'sim' ELSE 'nao' END"; };
    runCases({
        {"numeric text below a number", yes("'9' < 10"), "sim"},
        {"number above numeric text", yes("10 > '9'"), "sim"},
        {"leading zeros and blanks do not count", yes("'010' = 10") + " || " + yes("' 5 ' = 5"), "simsim"},
        {"negative and decimal", yes("-1 < '-0.5'") + " || " + yes("'2.50' = 2.5"), "simsim", {}, true},
        {"a text that is not a number", yes("'abc' = 1"), invalid},
        {"a bound text", yes(":P < 10"), "sim", {db::Value(std::string("9"))}},
        {"a text expression", yes("SUBSTR('a10', 2) = 10"), "sim", {}, true},
        {"a text column meets a number",
         "SELECT ID FROM ORBIS_MAT.T_NUMEROS WHERE TEXTO = 5 OR TEXTO > 9 ORDER BY ID", "2;3", {}, true},
        {"a number column meets a text", "SELECT ID FROM ORBIS_MAT.T_NUMEROS WHERE QTD = '4' OR '0' = QTD ORDER BY ID",
         "1;2"},
        {"a number column meets a number", "SELECT ID FROM ORBIS_MAT.T_NUMEROS WHERE ID = 3 OR QTD >= 2 ORDER BY ID",
         "1;3;4"},
        {"DECODE converts the subject to its first search value's type",
         "DECODE('1', 1, 'um', 'outro') || DECODE(5, '5', 'cinco') || NVL(DECODE(5, '05', 'x'), 'n')", "umcincon", {}, true},
        {"DECODE of a text column with number search values",
         "SELECT DECODE(TEXTO, 10, 'dez', 5, 'cinco', 'outro') FROM ORBIS_MAT.T_NUMEROS WHERE ID IN (2, 3) ORDER BY ID",
         "dez;cinco", {}, true},
        {"DECODE of a text that is not a number", "DECODE('x', 1, 'um')", invalid},
    });
}

// A NUMBER is decimal in Oracle: what shows as 0,3 is 0.3, in a criterion as when read back.
TEST(OracleNumbers, DecimalsCompareAsTheyShow)
{
    auto yes = [](const std::string& cond) { return "CASE WHEN " + cond + " THEN 'sim' ELSE 'nao' END"; };
    const std::string valor = "SELECT ID FROM ORBIS_MAT.T_NUMEROS WHERE ";
    runCases({
        {"a sum of decimals", yes("0.1 + 0.2 = 0.3") + " || " + yes("0.1 * 3 <> 0.3") + " || " + yes("1 - 0.9 = 0.1"),
         "simnaosim"},
        {"order against a decimal", yes("0.1 + 0.2 > 0.3") + " || " + yes("0.1 + 0.2 <= 0.3") + " || "
                                        + yes("0.1 + 0.2 >= 0.3") + " || " + yes("0.1 + 0.2 < 0.3"),
         "naosimsimnao"},
        {"negative decimals", yes("-0.1 - 0.2 = -0.3") + " || " + yes("-0.1 - 0.2 < -0.3"), "simnao"},
        {"a sum in a criterion", "SELECT COUNT(*) FROM DUAL WHERE 0.1 + 0.2 = 0.3", "1"},
        {"DECODE of a sum", "DECODE(0.1 + 0.2, 0.3, 'sim', 'nao')", "sim"},
        {"a decimal the clerk sees", valor + "VALOR + 0.2 = 0.3 OR -VALOR - 0.1 = -0.4 ORDER BY ID", "1;3;5"},
        {"a column of sums equal to what it shows", valor + "VALOR = 0.3 ORDER BY ID", "3;5"},
        {"and not equal", valor + "VALOR <> 0.3 ORDER BY ID", "1;2"},
        {"below and from", valor + "VALOR < 0.3 ORDER BY ID", "1;2"},
        {"from", valor + "VALOR >= 0.3 ORDER BY ID", "3;5"},
        {"whole numbers of 16 to 19 digits keep them", "TO_CHAR(1234567890123456789) || ' ' || TO_CHAR(-9007199254740993)",
         "1234567890123456789 -9007199254740993"},
    });
}
