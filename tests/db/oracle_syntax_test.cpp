// Oracle syntax that administrators and clerks type, beyond the module's own statements: the
// same text must give Oracle's answer, or Oracle's error, on every engine. Each table holds
// Oracle's answer beside the case.

#include "engines.h"

#include "db/error.h"
#include "db/filter_policy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::EngineDb;
using testsupport::oracleExec;
using testsupport::oracleRows;

// Values as text, '|' between columns and ';' between rows; numbers in at most 15 digits.
std::string rowsText(const testsupport::Rows& rows)
{
    std::string s;
    for (const auto& r : rows) {
        if (!s.empty()) s += ';';
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) s += '|';
            const db::Value& v = r[i];
            if (v.isNull()) {
                s += "NULL";
            } else if (v.kind() == db::Value::Kind::Integer || v.kind() == db::Value::Kind::Float) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.15g", v.asFloat());
                s += buf;
            } else {
                s += v.asString();
            }
        }
    }
    return s;
}

struct Case {
    const char* what;
    std::string sql;
    std::string oracle; // Oracle's rows, or the ORA- code of its error
};

// Runs each case on each engine: the rows must be Oracle's, or the error must carry its code.
void expectOracle(const std::vector<Case>& table, void (*fixture)(EngineDb&) = nullptr)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        if (fixture) fixture(*engine);
        for (const Case& c : table) {
            SCOPED_TRACE(c.what);
            const bool error = c.oracle.rfind("ORA-", 0) == 0;
            try {
                const std::string got = rowsText(oracleRows(engine->admin(), c.sql));
                if (error) ADD_FAILURE() << "no " << c.oracle << " but " << got << "\n" << c.sql;
                else EXPECT_EQ(got, c.oracle) << c.sql;
            } catch (const db::DatabaseError& e) {
                if (!error) ADD_FAILURE() << e.what() << "\n" << c.sql;
                else EXPECT_NE(std::string(e.what()).find(c.oracle), std::string::npos) << e.what();
            }
        }
    }
}

// Names with blanks and padding around them, and a null.
void textFixture(EngineDb& e)
{
    db::Connection& a = e.admin();
    if (a.dialect() == db::Dialect::Postgres)
        a.execute("CREATE TABLE orbis_mat.t_sintaxe (id numeric(10), nome varchar(40), valor numeric(15,2))", {});
    else
        oracleExec(a, "CREATE TABLE ORBIS_MAT.T_SINTAXE (ID NUMBER(10), NOME VARCHAR2(40), VALOR NUMBER(15,2))");
    for (const char* r : {"1, '00120', 12.5", "2, 'xxAnaxx', -3", "3, NULL, NULL", "4, 'Éder', 1234567"})
        oracleExec(a, std::string("INSERT INTO ORBIS_MAT.T_SINTAXE VALUES (") + r + ")");
}

// Each statement must be refused, on each engine, with a message that names `named`.
void expectRefused(const std::vector<std::string>& table, void (*fixture)(EngineDb&), const std::string& named,
                   void (*after)(EngineDb&) = nullptr)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        fixture(*engine);
        for (const std::string& sql : table) {
            SCOPED_TRACE(sql);
            try {
                oracleRows(engine->admin(), sql, {db::Value(2)});
                ADD_FAILURE() << "ran";
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
            }
        }
        if (after) after(*engine);
    }
}

} // namespace

TEST(OracleSyntax, SysDualIsDual)
{
    expectOracle({
        {"SYS.DUAL has one row", "SELECT DUMMY FROM SYS.DUAL", "X"},
        {"in lower case and with an alias", "SELECT d.dummy || 'y' FROM sys.dual d", "Xy"},
        {"in a subquery", "SELECT COUNT(*) FROM DUAL WHERE EXISTS (SELECT 1 FROM SYS.DUAL)", "1"},
    });
}

TEST(OracleSyntax, TrimWithASideOrACharacter)
{
    expectOracle(
        {
            {"LEADING", "SELECT TRIM(LEADING '0' FROM '00120') FROM DUAL", "120"},
            {"TRAILING", "SELECT TRIM(TRAILING '0' FROM '00120') FROM DUAL", "0012"},
            {"BOTH", "SELECT TRIM(BOTH 'x' FROM 'xxAnaxx') FROM DUAL", "Ana"},
            {"a character without a side trims both", "SELECT TRIM('x' FROM 'xxAnaxx') FROM DUAL", "Ana"},
            {"a side without a character trims blanks", "SELECT '[' || TRIM(LEADING FROM '  a  ') || ']' FROM DUAL",
             "[a  ]"},
            {"an accented character", "SELECT TRIM('É' FROM 'ÉderÉ') FROM DUAL", "der"},
            {"nothing left is null", "SELECT NVL(TRIM('x' FROM 'xxx'), 'nulo') FROM DUAL", "nulo"},
            {"a null character gives null", "SELECT NVL(TRIM(NULL FROM 'abc'), 'nulo') FROM DUAL", "nulo"},
            {"over a column, nested", "SELECT TRIM(LEADING '0' FROM TRIM(TRAILING '0' FROM NOME)) FROM ORBIS_MAT.T_SINTAXE "
                                      "WHERE ID IN (1, 3) ORDER BY ID",
             "12;NULL"},
            {"in a criterion", "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE TRIM(BOTH 'x' FROM NOME) = 'Ana'", "2"},
            {"the one-argument form is unchanged", "SELECT TRIM('  a b  ') || '|' FROM DUAL", "a b|"},
            {"more than one character", "SELECT TRIM('xy' FROM 'xyaxy') FROM DUAL", "ORA-30001"},
        },
        textFixture);
}

TEST(OracleSyntax, CastToTextOfALength)
{
    expectOracle(
        {
            {"VARCHAR2 that fits", "SELECT CAST('abc' AS VARCHAR2(3)) FROM DUAL", "abc"},
            {"a text is cut to the length", "SELECT CAST('abcd' AS VARCHAR2(3)) FROM DUAL", "abc"},
            {"a number as text", "SELECT CAST(12.5 AS VARCHAR2(10)) || '|' || CAST(0.5 AS VARCHAR2(2)) FROM DUAL",
             "12.5|.5"},
            {"a number too long", "SELECT CAST(1234567 AS VARCHAR2(3)) FROM DUAL", "ORA-25137"},
            {"CHAR is blank-padded", "SELECT '[' || CAST('ab' AS CHAR(4)) || ']' FROM DUAL", "[ab  ]"},
            {"CHAR without a length is one character", "SELECT CAST('a' AS CHAR) FROM DUAL", "a"},
            {"CHAR cuts too", "SELECT CAST('ab' AS CHAR) FROM DUAL", "a"},
            {"lengths count bytes, cut at a whole character", "SELECT CAST('Éder' AS VARCHAR2(4)) || '|' || "
                                                                "CAST('ÉÉ' AS VARCHAR2(3)) FROM DUAL",
             "Éde|É"},
            {"unless CHAR is said", "SELECT CAST('Éder' AS VARCHAR2(4 CHAR)) FROM DUAL", "Éder"},
            {"null stays null", "SELECT NVL(CAST(NULL AS VARCHAR2(3)), 'nulo') FROM DUAL", "nulo"},
            {"over a column", "SELECT CAST(VALOR AS VARCHAR2(12)) FROM ORBIS_MAT.T_SINTAXE ORDER BY ID",
             "12.5;-3;NULL;1234567"},
            {"a column longer than it", "SELECT CAST(NOME AS VARCHAR2(3)) FROM ORBIS_MAT.T_SINTAXE ORDER BY ID",
             "001;xxA;NULL;Éd"},
            {"a number column too long for it", "SELECT CAST(VALOR AS VARCHAR2(3)) FROM ORBIS_MAT.T_SINTAXE", "ORA-25137"},
            {"a date as text", "SELECT CAST(DATE '2024-01-31' AS VARCHAR2(10)) FROM DUAL", "31/01/2024"},
            {"a date too long for it", "SELECT CAST(DATE '2024-01-31' AS VARCHAR2(5)) FROM DUAL", "ORA-25137"},
            {"in a criterion", "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE CAST(ID AS CHAR(2)) = '4 '", "4"},
            {"a length past VARCHAR2's", "SELECT CAST('a' AS VARCHAR2(4001)) FROM DUAL", "ORA-00910"},
            {"a length past CHAR's", "SELECT CAST('a' AS CHAR(2001)) FROM DUAL", "ORA-00910"},
        },
        textFixture);
}

TEST(OracleSyntax, ListaggWithinGroup)
{
    expectOracle(
        {
            {"ordered by the value", "SELECT LISTAGG(NOME, ', ') WITHIN GROUP (ORDER BY NOME) FROM ORBIS_MAT.T_SINTAXE "
                                     "WHERE ID < 4",
             "00120, xxAnaxx"},
            {"ordered by another column, down",
             "SELECT LISTAGG(ID, '-') WITHIN GROUP (ORDER BY VALOR DESC) FROM ORBIS_MAT.T_SINTAXE", "3-4-1-2"},
            {"nulls last going up, unless told",
             "SELECT LISTAGG(ID, '') WITHIN GROUP (ORDER BY VALOR) || ' ' || LISTAGG(ID) WITHIN GROUP (ORDER BY VALOR "
             "NULLS FIRST) FROM ORBIS_MAT.T_SINTAXE",
             "2143 3214"},
            {"two keys", "SELECT LISTAGG(ID, ',') WITHIN GROUP (ORDER BY MOD(ID, 2), ID DESC) FROM ORBIS_MAT.T_SINTAXE",
             "4,2,3,1"},
            {"numbers as Oracle writes them",
             "SELECT LISTAGG(VALOR, ';') WITHIN GROUP (ORDER BY ID) FROM ORBIS_MAT.T_SINTAXE", "12.5;-3;1234567"},
            {"per group", "SELECT MOD(ID, 2), LISTAGG(ID, '+') WITHIN GROUP (ORDER BY ID) FROM ORBIS_MAT.T_SINTAXE "
                          "GROUP BY MOD(ID, 2) ORDER BY 1",
             "0|2+4;1|1+3"},
            {"only nulls give null", "SELECT NVL(LISTAGG(NOME, ',') WITHIN GROUP (ORDER BY ID), 'nulo') FROM "
                                     "ORBIS_MAT.T_SINTAXE WHERE ID = 3",
             "nulo"},
            {"no rows give null", "SELECT NVL(LISTAGG(NOME, ',') WITHIN GROUP (ORDER BY ID), 'nulo') FROM "
                                  "ORBIS_MAT.T_SINTAXE WHERE ID > 9",
             "nulo"},
            {"past 4000 bytes", "SELECT LISTAGG(RPAD('x', 3000, 'x'), ',') WITHIN GROUP (ORDER BY ID) FROM ORBIS_MAT.T_SINTAXE",
             "ORA-01489"},
        },
        textFixture);
}

// Forms that are not translated are refused with a message that names them, never run as
// something else.
TEST(OracleSyntax, UntranslatedFormsAreRefused)
{
    expectRefused(
        {
            "SELECT LISTAGG(ID, ',') WITHIN GROUP (ORDER BY ID) OVER (PARTITION BY NOME) FROM ORBIS_MAT.T_SINTAXE",
            "SELECT LISTAGG(DISTINCT ID, ',') WITHIN GROUP (ORDER BY ID) FROM ORBIS_MAT.T_SINTAXE",
        },
        textFixture, "LISTAGG");
}

TEST(OracleSyntax, RownumTakesTheFirstRows)
{
    expectOracle(
        {
            {"ROWNUM <= n over an ordered subquery",
             "SELECT ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY VALOR DESC) WHERE ROWNUM <= 2", "3;4"},
            {"ROWNUM < n over an ordered subquery, with an alias",
             "SELECT X.ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY ID DESC) X WHERE ROWNUM < 4", "4;3;2"},
            {"ROWNUM = 1", "SELECT ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY ID) WHERE ROWNUM = 1", "1"},
            {"ROWNUM = 2 finds nothing", "SELECT COUNT(*) FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM = 2)", "0"},
            {"ANDed to other terms, either side",
             "SELECT ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY ID) WHERE ID > 1 AND ROWNUM <= 2 AND ID "
             "BETWEEN 1 AND 9",
             "2;3"},
            {"the number first", "SELECT ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY ID) WHERE 3 > ROWNUM", "1;2"},
            {"how many rows at most", "SELECT COUNT(*) FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 3)", "3"},
            {"ROWNUM > 0 is every row", "SELECT COUNT(*) FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM > 0)", "4"},
            {"ROWNUM <= 0 is none", "SELECT COUNT(*) FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 0)", "0"},
            {"ROWNUM as a column numbers the sorted rows of a subquery",
             "SELECT ROWNUM, ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE ORDER BY ID DESC) WHERE ROWNUM <= 2",
             "1|4;2|3"},
            {"in a subquery of a criterion",
             "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ID IN (SELECT ID FROM (SELECT ID FROM ORBIS_MAT.T_SINTAXE "
             "ORDER BY VALOR) WHERE ROWNUM = 1)",
             "2"},
        },
        textFixture);
}

// ROWNUM is numbered before ORDER BY, GROUP BY and DISTINCT are applied; a LIMIT comes after
// them, so these are refused rather than answered otherwise than Oracle would.
TEST(OracleSyntax, RownumFormsThatAreNotTranslatedAreRefused)
{
    expectRefused(
        {
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 2 ORDER BY VALOR",
            "SELECT COUNT(*) FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 2",
            "SELECT DISTINCT NOME FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 2",
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 2 OR ID = 4",
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE (ROWNUM <= 2)",
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= ID",
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= :N",
            "UPDATE ORBIS_MAT.T_SINTAXE SET NOME = 'x' WHERE ROWNUM = 1",
            "SELECT ID FROM ORBIS_MAT.T_SINTAXE WHERE ROWNUM <= 2 UNION SELECT 9 FROM DUAL",
        },
        textFixture, "ROWNUM", [](EngineDb& e) {
            // Nothing was changed by the refused UPDATE.
            EXPECT_EQ(rowsText(oracleRows(e.admin(), "SELECT COUNT(*) FROM ORBIS_MAT.T_SINTAXE WHERE NOME = 'x'")), "0");
        });
}

// A filter's criterion is checked on its Oracle text and again, as an untrusted statement, on
// what the engine runs: the new forms pass both as reads where they are allowed built-ins,
// and are refused where they are not (LISTAGG is no criterion function; ROWNUM inside the
// filter's parenthesis is not translated).
TEST(OracleSyntax, FilterCriteriaWithTheNewFormsAreStillChecked)
{
    const std::string base = "SELECT * FROM (SELECT ID, NOME FROM ORBIS_MAT.T_SINTAXE) X where (";
    struct CriterionCase {
        const char* criterion;
        bool allowed;
        const char* rows; // when allowed: the IDs found
    };
    const CriterionCase table[] = {
        {"TRIM(LEADING '0' FROM NOME) = '120'", true, "1"},
        {"CAST(NOME AS VARCHAR2(40)) LIKE 'xx%'", true, "2"},
        {"(SELECT LISTAGG(NOME, ',') WITHIN GROUP (ORDER BY ID) FROM SYS.DUAL) IS NOT NULL", false, ""},
        {"ROWNUM <= 2", false, ""},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        textFixture(*engine);
        for (const CriterionCase& c : table) {
            SCOPED_TRACE(c.criterion);
            const std::string sql = base + c.criterion + ") ORDER BY ID";
            EXPECT_EQ(!db::sql::findDisallowedFunction(db::sql::tokenize(c.criterion)).has_value()
                          && std::string(c.criterion).find("ROWNUM") == std::string::npos,
                      c.allowed);
            try {
                db::QueryOptions untrusted;
                untrusted.untrusted = true;
                testsupport::Rows rows;
                for (const auto& st : db::sql::translate(sql, engine->admin().dialect())) {
                    auto cur = engine->admin().query(st.sql, {}, untrusted);
                    std::vector<db::Value> r;
                    while (cur->fetch(r)) rows.push_back({r[0]});
                }
                EXPECT_TRUE(c.allowed) << "ran";
                EXPECT_EQ(rowsText(rows), c.rows);
            } catch (const db::DatabaseError& e) {
                EXPECT_FALSE(c.allowed) << e.what();
            }
        }
    }
}

// Items of some of the fixture's rows (none for 3 and 4), and the names of their kinds.
static void joinFixture(EngineDb& e)
{
    textFixture(e);
    db::Connection& a = e.admin();
    if (a.dialect() == db::Dialect::Postgres) {
        a.execute("CREATE TABLE orbis_mat.t_sintaxe_item (id_pai numeric(10), item varchar(10), tipo varchar(1))", {});
        a.execute("CREATE TABLE orbis_mat.t_sintaxe_tipo (tipo varchar(1), descr varchar(10))", {});
    } else {
        oracleExec(a, "CREATE TABLE ORBIS_MAT.T_SINTAXE_ITEM (ID_PAI NUMBER(10), ITEM VARCHAR2(10), TIPO VARCHAR2(1))");
        oracleExec(a, "CREATE TABLE ORBIS_MAT.T_SINTAXE_TIPO (TIPO VARCHAR2(1), DESCR VARCHAR2(10))");
    }
    for (const char* r : {"1, 'a', 'A'", "1, 'b', 'B'", "2, 'c', 'A'"})
        oracleExec(a, std::string("INSERT INTO ORBIS_MAT.T_SINTAXE_ITEM VALUES (") + r + ")");
    oracleExec(a, "INSERT INTO ORBIS_MAT.T_SINTAXE_TIPO VALUES ('A', 'Alfa')");
}

TEST(OracleSyntax, OuterJoinsWithPlus)
{
    const std::string from = "FROM ORBIS_MAT.T_SINTAXE S, ORBIS_MAT.T_SINTAXE_ITEM I WHERE ";
    expectOracle(
        {
            {"two tables", "SELECT S.ID, I.ITEM " + from + "S.ID = I.ID_PAI (+) ORDER BY S.ID, I.ITEM",
             "1|a;1|b;2|c;3|NULL;4|NULL"},
            {"the mark on the left", "SELECT S.ID, I.ITEM " + from + "I.ID_PAI(+) = S.ID ORDER BY S.ID, I.ITEM",
             "1|a;1|b;2|c;3|NULL;4|NULL"},
            {"a constant on the optional table joins with it",
             "SELECT S.ID, I.ITEM " + from + "S.ID = I.ID_PAI(+) AND I.TIPO(+) = 'A' ORDER BY S.ID",
             "1|a;2|c;3|NULL;4|NULL"},
            {"a term without the mark filters after the join",
             "SELECT S.ID, I.ITEM " + from + "S.ID = I.ID_PAI(+) AND I.TIPO = 'A' ORDER BY S.ID", "1|a;2|c"},
            {"other terms stay", "SELECT S.ID, I.ITEM " + from + "S.ID < 3 AND S.ID = I.ID_PAI(+) ORDER BY S.ID, I.ITEM",
             "1|a;1|b;2|c"},
            {"three tables in a chain",
             "SELECT S.ID, I.ITEM, T.DESCR FROM ORBIS_MAT.T_SINTAXE S, ORBIS_MAT.T_SINTAXE_ITEM I, "
             "ORBIS_MAT.T_SINTAXE_TIPO T WHERE S.ID = I.ID_PAI(+) AND I.TIPO = T.TIPO(+) ORDER BY S.ID, I.ITEM",
             "1|a|Alfa;1|b|NULL;2|c|Alfa;3|NULL|NULL;4|NULL|NULL"},
            {"the optional table listed first",
             "SELECT COUNT(*), COUNT(I.ITEM) FROM ORBIS_MAT.T_SINTAXE_ITEM I, ORBIS_MAT.T_SINTAXE S WHERE "
             "S.ID = I.ID_PAI(+)",
             "5|3"},
            {"tables without aliases",
             "SELECT COUNT(*) FROM ORBIS_MAT.T_SINTAXE, ORBIS_MAT.T_SINTAXE_ITEM WHERE T_SINTAXE.ID = "
             "T_SINTAXE_ITEM.ID_PAI(+)",
             "5"},
            {"in a subquery", "SELECT COUNT(*) FROM (SELECT S.ID " + from + "S.ID = I.ID_PAI(+))", "5"},
        },
        joinFixture);
}

TEST(OracleSyntax, OuterJoinFormsThatAreNotTranslatedAreRefused)
{
    const std::string from = "SELECT S.ID FROM ORBIS_MAT.T_SINTAXE S, ORBIS_MAT.T_SINTAXE_ITEM I WHERE ";
    expectRefused(
        {
            from + "S.ID = I.ID_PAI(+) OR S.ID = 4",
            from + "(S.ID = I.ID_PAI(+))",
            from + "S.ID + 0 = I.ID_PAI(+)",
            from + "S.ID > I.ID_PAI(+)",
            from + "S.ID = I.ID_PAI(+) AND I.TIPO(+) = S.NOME(+)",
            from + "S.ID = I.ID_PAI(+) AND I.TIPO = S.NOME(+)",
            from + "I.TIPO(+) = 'A'",
            from + "ID_PAI(+) = S.ID",
            "SELECT S.ID FROM ORBIS_MAT.T_SINTAXE S JOIN ORBIS_MAT.T_SINTAXE_ITEM I ON 1 = 1, ORBIS_MAT.T_SINTAXE_TIPO T "
            "WHERE I.TIPO = T.TIPO(+)",
        },
        joinFixture, "(+)");
}
