// Oracle converts between text and numbers wherever an operation wants the other kind: a
// number given to LIKE or to a text function is read as its text, text in arithmetic as a
// number, and GREATEST / LEAST compare in the type of their first argument. The same table
// runs on every engine, with Oracle's answer beside each case.

#include "engines.h"

#include "db/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::EngineDb;
using testsupport::oracleExec;
using testsupport::oracleRows;

// A value as Oracle's SQL*Plus would show it, enough for these cases: numbers without
// trailing zeros, text as it is.
std::string shown(const db::Value& v)
{
    switch (v.kind()) {
    case db::Value::Kind::Null: return "NULL";
    case db::Value::Kind::Integer:
    case db::Value::Kind::Float: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v.asFloat());
        return buf;
    }
    default: return v.asString();
    }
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

// A numeric column as the company code is, and a text column holding numbers.
void createFixture(EngineDb& e)
{
    e.createTable("CREATE TABLE ORBIS_MAT.T_CONVERSAO (CODIGO NUMBER(6), TEXTO VARCHAR2(10))");
    for (const char* values : {"1, '3'", "12, '10'", "21, '0.5'", "305, NULL"})
        oracleExec(e.admin(), std::string("INSERT INTO ORBIS_MAT.T_CONVERSAO (CODIGO, TEXTO) VALUES (") + values + ")");
}

struct Case {
    const char* what;
    std::string sql;      // an expression (selected from DUAL) or a whole statement
    std::string expected; // Oracle's answer
};

std::string statementOf(const std::string& sql)
{
    return sql.rfind("SELECT ", 0) == 0 ? sql : "SELECT " + sql + " FROM DUAL";
}

const std::string kFrom = " FROM ORBIS_MAT.T_CONVERSAO ";

const Case kCases[] = {
    // The examples Oracle's documentation gives for implicit conversion.
    {"LENGTH of a number", "LENGTH(12345)", "5"},
    {"|| of numbers, then arithmetic", "(1||2)+1", "13"},
    {"arithmetic on numeric text", "'3'*'4'", "12"},
    {"GREATEST compares as text after a text", "GREATEST('10', 9)", "9"},
    // A number read as text: LIKE, the case functions, SUBSTR, LPAD and ||.
    {"LIKE on a numeric column, Iniciado por", "SELECT CODIGO" + kFrom + "WHERE CODIGO like '1%' ORDER BY 1", "1;12"},
    {"LIKE on a numeric column, Contendo", "SELECT CODIGO" + kFrom + "WHERE ( \"CODIGO\" like '%0%') ORDER BY 1", "305"},
    {"LIKE on a numeric column, Finalizado por", "SELECT CODIGO" + kFrom + "WHERE CODIGO LIKE '%1' ORDER BY 1", "1;21"},
    {"NOT LIKE on a numeric column", "SELECT CODIGO" + kFrom + "WHERE CODIGO NOT LIKE '1%' ORDER BY 1", "21;305"},
    {"Upper of a numeric column, as the search dialogs write it",
     "SELECT CODIGO" + kFrom + "WHERE Upper(\"CODIGO\") LIKE '%2%' ORDER BY 1", "12;21"},
    {"Lower of a numeric column", "SELECT CODIGO" + kFrom + "WHERE Lower(CODIGO) LIKE '3%'", "305"},
    {"Upper of a numeric column, _ in the pattern", "SELECT CODIGO" + kFrom + "WHERE UPPER(CODIGO) LIKE '%0_' ORDER BY 1", "305"},
    {"a decimal as text: no zero before the point", "UPPER(0.5) || '|' || LOWER(-1.25)", ".5|-1.25"},
    {"LENGTH of a numeric column", "SELECT LENGTH(CODIGO)" + kFrom + "ORDER BY CODIGO", "1;2;2;3"},
    {"SUBSTR of a number", "SUBSTR(12345, 2, 3) || '|' || SUBSTR(12345, -2)", "234|45"},
    {"LPAD of a number", "LPAD(42, 5, '0')", "00042"},
    {"|| of a numeric column", "SELECT CODIGO || '-' || TEXTO" + kFrom + "ORDER BY CODIGO", "1-3;12-10;21-0.5;305-"},
    // Text read as a number.
    {"numeric text minus numeric text", "'7' - '2'", "5"},
    {"numeric text divided", "'9' / '3'", "3"},
    {"a text column in arithmetic", "SELECT TEXTO * 2 + 1" + kFrom + "ORDER BY CODIGO", "7;21;2;NULL"},
    {"a number plus a text column", "SELECT CODIGO + TEXTO" + kFrom + "WHERE TEXTO IS NOT NULL ORDER BY CODIGO", "4;22;21.5"},
    {"a text column minus a number", "SELECT TEXTO - 1" + kFrom + "WHERE CODIGO = 12", "9"},
    // GREATEST and LEAST in the type of the first argument.
    {"LEAST compares as text after a text", "LEAST('10', 9)", "10"},
    {"GREATEST compares as numbers after a number", "GREATEST(10, '9')", "10"},
    {"LEAST after a number", "LEAST(5, '30', '7')", "5"},
    {"GREATEST of texts", "GREATEST('10', '9', '100')", "9"},
    {"GREATEST with a null", "GREATEST('10', NULL)", "NULL"},
    {"GREATEST of a text column and a number", "SELECT GREATEST(TEXTO, 2)" + kFrom + "WHERE CODIGO = 12", "2"},
    {"GREATEST of a numeric column and a text column",
     "SELECT GREATEST(CODIGO, TEXTO)" + kFrom + "WHERE TEXTO IS NOT NULL ORDER BY CODIGO", "3;12;21"},
};

} // namespace

TEST(ImplicitConversion, EveryEngineConvertsAsOracleDoes)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            try {
                EXPECT_EQ(shown(oracleRows(engine->admin(), statementOf(c.sql))), c.expected) << c.sql;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n" << c.sql;
            }
        }
    }
}

// Text that is not a number, where a number is wanted: Oracle's invalid number.
TEST(ImplicitConversion, TextThatIsNoNumberIsOraclesInvalidNumber)
{
    const std::string table[] = {
        "GREATEST(1, 'abc')",
        "LEAST(1, '2', 'x')",
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        for (const std::string& sql : table) {
            SCOPED_TRACE(sql);
            try {
                oracleRows(engine->admin(), statementOf(sql));
                ADD_FAILURE() << "no error";
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << e.what();
            }
        }
    }
}
