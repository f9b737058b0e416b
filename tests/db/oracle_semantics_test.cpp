// Oracle's answers on every engine: the module's statements and the clerks' criteria are
// Oracle SQL, so the same expression must give what Oracle gives whichever engine runs it.
// One table of cases runs on each engine; results are compared as Oracle would display them.

#include "engines.h"

#include "db/admin.h"
#include "db/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::EngineDb;
using testsupport::oracleExec;
using testsupport::oracleRows;

// A number as Oracle writes it: at most 15 significant digits (what both engines keep
// exactly), no trailing zeros, no zero before the decimal point.
std::string oracleNumber(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    if (s == "-0") s = "0";
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

std::string shown(const db::Value& v)
{
    switch (v.kind()) {
    case db::Value::Kind::Null: return "NULL";
    case db::Value::Kind::Integer:
    case db::Value::Kind::Float: return oracleNumber(v.asFloat());
    case db::Value::Kind::DateTime: return db::formatIsoDateTime(v.asDateTime());
    default: return v.asString();
    }
}

// Rows joined by ';', the values of a row by '|'.
std::string shown(const testsupport::Rows& rows)
{
    std::string s;
    for (const auto& r : rows) {
        if (!s.empty()) s += ';';
        for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + shown(r[i]);
    }
    return s;
}

// Names with accents and a null, decimals whose binary sum is not exact, dates with and
// without a time of day and a null one.
void createFixture(EngineDb& e)
{
    db::Connection& a = e.admin();
    if (a.dialect() == db::Dialect::Postgres)
        a.execute("CREATE TABLE orbis_mat.t_oracle (id numeric(10), nome varchar(40), sigla varchar(5), "
                  "valor numeric(15,2), data timestamp(0))",
                  {});
    else
        oracleExec(a, "CREATE TABLE ORBIS_MAT.T_ORACLE (ID NUMBER(10), NOME VARCHAR2(40), SIGLA VARCHAR2(5), "
                      "VALOR NUMBER(15,2), DATA DATE)");
    const char* rows[] = {
        "1, 'João', 'B', 0.1, TO_DATE('15/03/2024 10:30', 'DD/MM/YYYY HH24:MI')",
        "2, 'joana', 'A', 0.2, NULL",
        "3, NULL, NULL, NULL, TO_DATE('01/01/2024', 'DD/MM/YYYY')",
        "4, 'Ávila', 'C', -3, TO_DATE('31/01/2024', 'DD/MM/YYYY')",
    };
    for (const char* r : rows) oracleExec(a, std::string("INSERT INTO ORBIS_MAT.T_ORACLE VALUES (") + r + ")");
}

struct Case {
    const char* what;
    std::string sql; // an expression (selected FROM DUAL) or a whole SELECT
    std::string expected;
    std::vector<db::Value> params = {};
};

std::string statementOf(const std::string& sql)
{
    return sql.rfind("SELECT ", 0) == 0 ? sql : "SELECT " + sql + " FROM DUAL";
}

const std::string kDay = "'DD/MM/YYYY HH24:MI:SS'";
std::string date(const char* ddmmyyyy) { return std::string("TO_DATE('") + ddmmyyyy + "', 'DD/MM/YYYY HH24:MI')"; }
std::string shownDate(const std::string& expr) { return "TO_CHAR(" + expr + ", " + kDay + ")"; }

std::vector<Case> cases()
{
    return {
        // Numbers: exact division, decimals exact to what a NUMBER holds, ROUND and TRUNC.
        {"division of whole numbers", "7 / 2", "3.5"},
        {"division chain and precedence", "2 * 3 - 4 / 8 + 10 / 4 / 5", "6"},
        {"a third", "1 / 3", ".333333333333333"},
        {"decimal sum", "0.1 + 0.2", ".3"},
        {"decimal sum of a column", "SELECT SUM(VALOR) FROM ORBIS_MAT.T_ORACLE WHERE ID IN (1, 2)", ".3"},
        {"subtraction is left to right", "10 - 2.5 - 1", "6.5"},
        {"a column divided", "SELECT VALOR / 4 FROM ORBIS_MAT.T_ORACLE WHERE ID = 4", "-.75"},
        {"ROUND half away from zero on the decimal value", "ROUND(2.675, 2) || ' ' || ROUND(-2.5) || ' ' || ROUND(1234.5678, -2)",
         "2.68 -3 1200"},
        {"TRUNC of numbers", "TRUNC(1.15 * 100) || ' ' || TRUNC(-7.9) || ' ' || TRUNC(15.789, 1)", "115 -7 15.7"},
        {"ABS, SIGN", "ABS(-4.5) || ' ' || SIGN(-3) || ' ' || SIGN(0) || ' ' || SIGN(2.5)", "4.5 -1 0 1"},
        {"MOD keeps the dividend's sign; a divisor of 0 gives the dividend",
         "MOD(-7, 3) || ' ' || MOD(7, -3) || ' ' || MOD(7, 0) || ' ' || MOD(7.5, 2)", "-1 1 7 1.5"},

        // Dates: plus and minus days, date minus date in days, TRUNC, ROUND, month arithmetic.
        {"date plus days", shownDate(date("15/03/2024") + " + 1"), "16/03/2024 00:00:00"},
        {"days plus date", shownDate("1.5 + " + date("15/03/2024")), "16/03/2024 12:00:00"},
        {"date minus a fraction of a day", shownDate(date("15/03/2024") + " - 0.5"), "14/03/2024 12:00:00"},
        {"date minus date in days", date("16/03/2024 18:00") + " - " + date("15/03/2024"), "1.75"},
        {"date column minus date", "SELECT DATA - " + date("01/03/2024") + " FROM ORBIS_MAT.T_ORACLE WHERE ID = 1",
         "14.4375"},
        {"date column plus days",
         "SELECT TO_CHAR(DATA + 30, 'DD/MM/YYYY') FROM ORBIS_MAT.T_ORACLE WHERE DATA IS NOT NULL ORDER BY ID",
         "14/04/2024;31/01/2024;01/03/2024"},
        {"a null date stays null", "SELECT DATA + 1 FROM ORBIS_MAT.T_ORACLE WHERE ID = 2", "NULL"},
        {"date and timestamp literals", shownDate("DATE '2024-01-31' + 1") + " || ' ' || (DATE '2024-03-01' - DATE "
                                        "'2024-02-01') || ' ' || " + shownDate("TIMESTAMP '2024-01-31 08:30:00'"),
         "01/02/2024 00:00:00 29 31/01/2024 08:30:00"},
        {"a date literal in a criterion",
         "SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE DATA >= DATE '2024-03-01'", "1"},
        {"TRUNC of a date", shownDate("TRUNC(" + date("15/03/2024 18:30") + ")") + " || ' ' || TO_CHAR(TRUNC("
                                + date("15/03/2024") + ", 'MM'), 'DD/MM/YYYY')",
         "15/03/2024 00:00:00 01/03/2024"},
        {"ROUND of a date", shownDate("ROUND(" + date("15/03/2024 12:00") + ")") + " || ' ' || TO_CHAR(ROUND("
                                + date("16/03/2024") + ", 'MM'), 'DD/MM/YYYY')",
         "16/03/2024 00:00:00 01/04/2024"},
        {"ADD_MONTHS keeps month ends",
         "TO_CHAR(ADD_MONTHS(" + date("31/01/2024") + ", 1), 'DD/MM/YYYY') || ' ' || TO_CHAR(ADD_MONTHS("
             + date("29/02/2024") + ", 1), 'DD/MM/YYYY') || ' ' || TO_CHAR(ADD_MONTHS(" + date("31/03/2024")
             + ", 1), 'DD/MM/YYYY') || ' ' || TO_CHAR(ADD_MONTHS(" + date("28/02/2023") + ", 12), 'DD/MM/YYYY')",
         "29/02/2024 31/03/2024 30/04/2024 29/02/2024"},
        {"ADD_MONTHS backwards keeps the time", shownDate("ADD_MONTHS(" + date("15/03/2024 10:30") + ", -2)"),
         "15/01/2024 10:30:00"},
        {"MONTHS_BETWEEN", "MONTHS_BETWEEN(" + date("31/03/2024") + ", " + date("29/02/2024") + "), MONTHS_BETWEEN("
                               + date("15/03/2024") + ", " + date("01/02/2024") + "), MONTHS_BETWEEN("
                               + date("15/01/2024") + ", " + date("15/03/2024") + ")",
         "1|1.45161290322581|-2"},
        {"LAST_DAY keeps the time", shownDate("LAST_DAY(" + date("10/02/2024 08:00") + ")"), "29/02/2024 08:00:00"},
        {"TO_CHAR of dates", "TO_CHAR(" + date("05/03/2024 14:07") + ", 'DD/MM/YYYY') || ' ' || TO_CHAR("
                                 + date("05/03/2024 14:07") + ", 'YYYY-MM')",
         "05/03/2024 2024-03"},

        // Empty text is null, and so is what a function would leave empty.
        {"'' IS NULL", "CASE WHEN '' IS NULL THEN 'sim' ELSE 'nao' END", "sim"},
        {"NVL of ''", "NVL('', 'x')", "x"},
        {"bound '' is null", "NVL(:P, 'vazio')", "vazio", {db::Value(std::string())}},
        {"functions that would give '' give null",
         "NVL(SUBSTR('abc', 5), 'n') || NVL(TRIM('   '), 'n') || NVL(LTRIM('xx', 'x'), 'n') || NVL(RPAD('a', 0), 'n') "
         "|| NVL(REPLACE('abc', 'abc'), 'n') || NVL(LOWER(''), 'n')",
         "nnnnnn"},
        {"a trimmed blank text IS NULL", "CASE WHEN TRIM('  ') IS NULL AND LENGTH('') IS NULL THEN 'sim' END", "sim"},
        {"concatenation skips nulls", "NVL('a' || '' || NULL, 'n') || NVL('' || '', 'n')", "an"},

        // Text with accents; LIKE tells capitals from small letters.
        {"UPPER, LOWER, INITCAP of accented text",
         "UPPER('joão água ção') || '|' || LOWER('AÇÚCAR ÉPICO Ñ') || '|' || INITCAP('joão ÁGUA da silva-xavier')",
         "JOÃO ÁGUA ÇÃO|açúcar épico ñ|João Água Da Silva-Xavier"},
        {"LIKE is case-sensitive",
         "SELECT (SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE NOME LIKE 'Jo%') || ' ' || (SELECT COUNT(*) FROM "
         "ORBIS_MAT.T_ORACLE WHERE NOME LIKE 'jo%') || ' ' || (SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE UPPER(NOME) "
         "LIKE 'JO%') || ' ' || (SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE NOME LIKE 'J_ão') || ' ' || (SELECT "
         "COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE NOME LIKE 'á%') FROM DUAL",
         "1 1 2 1 0"},
        {"LENGTH, SUBSTR, INSTR count characters",
         "LENGTH('joão') || ' ' || SUBSTR('joão silva', 2, 3) || ' ' || SUBSTR('abc', -2) || ' ' || INSTR('joão', 'o')"
         " || ' ' || INSTR('banana', 'an', 1, 2) || ' ' || INSTR('banana', 'an', -1) || ' ' || INSTR('banana', 'x')",
         "4 oão bc 2 4 4 0"},
        {"LPAD, RPAD", "LPAD('7', 3, '0') || '|' || LPAD(7, 3, '0') || '|' || RPAD('ab', 5, '*') || '|' || LPAD('abcdef', 3)"
                       " || '|' || LPAD('ção', 5, '.') || '|' || LPAD('x', 3)",
         "007|007|ab***|abc|..ção|  x"},
        {"REPLACE", "REPLACE('banana', 'an', 'AN') || '|' || REPLACE('banana', 'an') || '|' || REPLACE('banana', NULL, 'x')",
         "bANANa|ba|banana"},

        // DECODE, NVL2, COALESCE, CASE, GREATEST, LEAST.
        {"DECODE with a default", "SELECT DECODE(ID, 1, 'um', 2, 'dois', 'outro') FROM ORBIS_MAT.T_ORACLE ORDER BY ID",
         "um;dois;outro;outro"},
        {"DECODE matches null to null",
         "SELECT DECODE(NOME, NULL, 'sem nome', NOME) FROM ORBIS_MAT.T_ORACLE WHERE ID IN (1, 3) ORDER BY ID",
         "João;sem nome"},
        {"DECODE without a match and without a default", "DECODE(3, 1, 'um')", "NULL"},
        {"NVL2", "SELECT NVL2(NOME, 'tem', 'não tem') FROM ORBIS_MAT.T_ORACLE WHERE ID IN (1, 3) ORDER BY ID",
         "tem;não tem"},
        {"COALESCE and CASE", "COALESCE(NULL, NULL, 'c') || CASE WHEN 1 = 2 THEN 'x' WHEN 2 = 2 THEN 'y' END", "cy"},
        {"GREATEST and LEAST", "GREATEST(3, 7, 5) || ' ' || LEAST(3, 7, 5) || ' ' || LEAST('b', 'a', 'c') || ' ' || "
                               "TO_CHAR(GREATEST(" + date("01/02/2024") + ", " + date("15/01/2024") + "), 'DD/MM/YYYY')",
         "7 3 a 01/02/2024"},
        {"GREATEST and LEAST are null when an argument is",
         "NVL(TO_CHAR(GREATEST(1, NULL, 3)), 'n') || NVL(TO_CHAR(LEAST(1, NULL)), 'n')", "nn"},
        {"GREATEST over a column with nulls",
         "SELECT GREATEST(VALOR, 0) FROM ORBIS_MAT.T_ORACLE ORDER BY ID", ".1;.2;NULL;0"},

        // TO_NUMBER and TO_CHAR of numbers (national settings: '.' decimal, ',' groups).
        {"TO_NUMBER", "TO_NUMBER('  12.50 ') + TO_NUMBER('1,234.5', '9G999D9') + TO_NUMBER('-3e2')", "947"},
        {"TO_NUMBER of null", "TO_NUMBER(NULL)", "NULL"},
        {"TO_CHAR of numbers with masks",
         "TO_CHAR(1234567.891, 'FM999G999G990D00') || '|' || TO_CHAR(0.5, '990D00') || '|' || TO_CHAR(42, '000000') || '|' "
         "|| TO_CHAR(-1234.5, 'FM999G990D00') || '|' || TO_CHAR(0, 'FM990D00')",
         "1,234,567.89|   0.50| 000042|-1,234.50|0.00"},
        {"TO_CHAR of numbers without a mask", "TO_CHAR(1234.5) || '|' || TO_CHAR(0.5) || '|' || TO_CHAR(-0.25) || '|' || TO_CHAR(10)",
         "1234.5|.5|-.25|10"},
    };
}

void expectOraclesAnswers(db::Connection& c, const std::vector<Case>& table)
{
    for (const Case& k : table) {
        SCOPED_TRACE(k.what);
        try {
            EXPECT_EQ(shown(oracleRows(c, statementOf(k.sql), k.params)), k.expected) << k.sql;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << k.sql;
        }
    }
}

} // namespace

TEST(OracleSemantics, EveryEngineGivesOraclesAnswer)
{
    const auto table = cases();
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        expectOraclesAnswers(engine->admin(), table);
    }
}

// A bad text for a number and a function nobody knows: an error that says which.
TEST(OracleSemantics, ErrorsNameWhatIsWrong)
{
    struct ErrorCase {
        const char* what;
        std::string sql;
        std::string named; // found in the message, letters in any case
        // PostgreSQL's word where it differs: it takes no number for a date, where the
        // embedded engine reads a number as a day number.
        std::string pgNamed = {};
    };
    const ErrorCase table[] = {
        {"text that is not a number", "TO_NUMBER('12abc')", "ORA-01722"},
        {"Infinity is no Oracle number", "TO_NUMBER('Infinity')", "ORA-01722"},
        {"unknown function", "FOOBAR(1)", "FOOBAR"},
        {"unknown function over a column", "SELECT FOOBAR(CODIGO_EMPRESA) FROM ORBIS_FIS.EMPRESA", "FOOBAR"},
        // Dates past the years Oracle's DATE holds: Oracle's error, never an overflowed year.
        {"a date past 9999 shown", "TO_CHAR(SYSDATE + 1e300, 'DD/MM/YYYY')", "ORA-01841"},
        {"a date before -4712 shown", "TO_CHAR(SYSDATE - 1e300, 'DD/MM/YYYY HH24:MI')", "ORA-01841"},
        {"LAST_DAY of a date past 9999", "LAST_DAY(SYSDATE + 1e300)", "ORA-01841"},
        {"ADD_MONTHS past 9999", "ADD_MONTHS(SYSDATE, 9e18)", "ORA-01841"},
        {"ADD_MONTHS before year 1", "ADD_MONTHS(SYSDATE, -9e18)", "ORA-01841"},
        {"ADD_MONTHS by more months than a whole number holds", "ADD_MONTHS(SYSDATE, 1e300)", "ORA-01841"},
        {"ADD_MONTHS one month past 9999", "ADD_MONTHS(TO_DATE('15/12/9999', 'DD/MM/YYYY'), 1)", "ORA-01841"},
        {"TRUNC to the month of a date before -4712", "TRUNC(SYSDATE - 1e300, 'MM')", "ORA-01841"},
        {"MONTHS_BETWEEN of a date past 9999", "MONTHS_BETWEEN(SYSDATE + 1e300, SYSDATE)", "ORA-01841"},
        {"TO_CHAR of a huge number as a date", "TO_CHAR(1e300, 'DD/MM/YYYY')", "ORA-01841", "DECIMAL POINT"},
        {"LAST_DAY of a huge number", "LAST_DAY(1e300)", "ORA-01841", "LAST_DAY"},
    };
    auto upper = [](std::string s) {
        for (char& ch : s)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return s;
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        for (const ErrorCase& c : table) {
            SCOPED_TRACE(c.what);
            try {
                oracleRows(engine->admin(), statementOf(c.sql));
                ADD_FAILURE() << "no error for " << c.sql;
            } catch (const db::DatabaseError& e) {
                const bool pg = engine->admin().dialect() == db::Dialect::Postgres;
                const std::string& named = pg && !c.pgNamed.empty() ? c.pgNamed : c.named;
                EXPECT_NE(upper(e.what()).find(named), std::string::npos) << e.what();
            }
        }
    }
}

// UPPER and LOWER as Oracle maps letters: plain ASCII text and accented text (which take
// different roads on PostgreSQL), letters whose capitals lie outside Latin-1, ß (which has
// no single capital and stays), and the empty text being null. On PostgreSQL the functions
// must also reach the plan as plain expressions: a search over a large table that calls a
// function per row is many times slower than the built-in.
TEST(OracleSemantics, CaseFunctionsGiveOraclesLetters)
{
    const std::vector<Case> table = {
        {"ASCII text", "UPPER('abc xyz 09-Z') || '|' || LOWER('ABC XYZ 09-z')", "ABC XYZ 09-Z|abc xyz 09-z"},
        {"accented Portuguese", "UPPER('joão ação água é') || '|' || LOWER('JOÃO AÇÃO ÁGUA É')",
         "JOÃO AÇÃO ÁGUA É|joão ação água é"},
        {"capitals beyond Latin-1", "UPPER('ÿ œ ĳ ł ž') || '|' || LOWER('Ÿ Œ Ĳ Ł Ž')", "Ÿ Œ Ĳ Ł Ž|ÿ œ ĳ ł ž"},
        {"ß has no single capital", "UPPER('straße')", "STRAßE"},
        {"ASCII next to one accented letter", "UPPER('fornecedor comercial ltda ç')", "FORNECEDOR COMERCIAL LTDA Ç"},
        {"the empty text is null", "NVL(UPPER(''), 'n') || NVL(LOWER(''), 'n') || NVL(UPPER(NULL), 'n')", "nnn"},
        {"over a column", "SELECT UPPER(NOME) || '|' || LOWER(NOME) FROM ORBIS_MAT.T_ORACLE ORDER BY ID",
         "JOÃO|joão;JOANA|joana;|;ÁVILA|ávila"},
        {"in a search", "SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE WHERE UPPER(NOME) LIKE 'JO%' OR LOWER(NOME) = 'ávila'", "3"},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        expectOraclesAnswers(engine->admin(), table);
        if (engine->admin().dialect() != db::Dialect::Postgres) continue;
        std::string plan;
        auto cur = engine->admin().query("EXPLAIN VERBOSE SELECT * FROM orbis_mat.t_oracle "
                                         "WHERE ora_upper(nome) LIKE '%X%' OR ora_lower(nome) = 'x'",
                                         {});
        std::vector<db::Value> row;
        while (cur->fetch(row)) plan += row[0].asString() + "\n";
        EXPECT_EQ(plan.find("ora_"), std::string::npos) << plan;
    }
}

// The error window asks the server for the user's message of an error's text. Texts from
// either engine and from Oracle, each asked of both engines: the same text gives the same
// message whichever engine answers.
TEST(OracleSemantics, ErrorMessageIsTheSameOnEveryEngine)
{
    const std::string verifique = "\nVerifique os valores informados.";
    const struct {
        const char* text;
        std::string message;
    } table[] = {
        {"", "Ocorreu um erro não identificado no banco de dados."},
        {"O registro foi alterado ou excluído por outro usuário.",
         "O registro foi alterado ou excluído por outro usuário.\nFeche a tela e abra-a novamente para ver os dados atuais."},
        {"duplicate key value violates unique constraint \"empresa_pkey\"\nDETAIL:  Key (codigo_empresa)=(1) already exists.",
         "Já existe um registro com estes dados (empresa_pkey)." + verifique},
        {"UNIQUE constraint failed: ORBIS_FIS__EMPRESA.CODIGO_EMPRESA", "Já existe um registro com estes dados." + verifique},
        {"ORA-00001: unique constraint (ORBIS_MAT.NOTA_ENTRADA_PARAMETROS_EMPRESA_UK) violated",
         "Já existe um registro de parâmetros de nota de entrada para esta empresa.\n"
         "Altere o registro existente em vez de incluir outro."},
        {"update or delete on table \"empresa\" violates foreign key constraint \"nota_entrada_parametros_empresa_fk\" "
         "on table \"nota_entrada_parametros\"",
         "O registro não pode ser excluído ou alterado porque há outros registros ligados a ele "
         "(nota_entrada_parametros_empresa_fk)."},
        {"ORA-02291: integrity constraint (ORBIS_MAT.NOTA_ENTRADA_PARAMETROS_EMPRESA_FK) violated - parent key not found",
         "O valor informado não existe no cadastro relacionado." + verifique},
        {"FOREIGN KEY constraint failed",
         "O registro está relacionado a outro cadastro e a operação não pode ser concluída.\n"
         "Verifique se o registro referenciado existe ou se há registros que dependem deste."},
        {"null value in column \"razao_social\" of relation \"empresa\" violates not-null constraint",
         "O campo RAZAO_SOCIAL é de preenchimento obrigatório."},
        {"NOT NULL constraint failed: ORBIS_FIS__EMPRESA.RAZAO_SOCIAL", "O campo RAZAO_SOCIAL é de preenchimento obrigatório."},
        {"ORA-01400: cannot insert NULL into (\"ORBIS_MAT\".\"NOTA_ENTRADA_PARAMETROS\".\"CODIGO_EMPRESA\")",
         "O campo CODIGO_EMPRESA é de preenchimento obrigatório."},
        {"CHECK constraint failed: PRAZO_CK", "O valor informado para o campo PRAZO não é permitido."},
        {"CHECK constraint failed: MASCARA_NUMERO_DOCUMENTO_LEN",
         "O valor informado é maior que o permitido para o campo MASCARA_NUMERO_DOCUMENTO."},
        {"new row for relation \"nota_entrada_parametros\" violates check constraint \"nota_entrada_parametros_prazo_check\"",
         "Um dos valores informados não é permitido (nota_entrada_parametros_prazo_check)." + verifique},
        {"ORA-02290: check constraint (ORBIS_MAT.PRAZO_CK) violated", "O valor informado para o campo PRAZO não é permitido."},
        {"value too long for type character varying(1)", "Um dos valores informados é maior do que o campo permite." + verifique},
        {"ORA-12899: value too large for column \"ORBIS_MAT\".\"T\".\"C\" (actual: 5, maximum: 1)",
         "Um dos valores informados é maior do que o campo permite." + verifique},
        {"canceling statement due to lock timeout",
         "O registro está em uso por outro usuário.\nAguarde alguns instantes e tente novamente."},
        {"database is locked", "O registro está em uso por outro usuário.\nAguarde alguns instantes e tente novamente."},
        {"database or disk is full", "Não há espaço disponível no banco de dados.\nAvise o administrador do sistema."},
        {"server closed the connection unexpectedly", "A conexão com o banco de dados foi perdida.\nFeche o sistema e entre novamente."},
        {"disk I/O error", "A conexão com o banco de dados foi perdida.\nFeche o sistema e entre novamente."},
        {"permission denied for table empresa", "Você não tem permissão para realizar esta operação."},
        {"ORA-01031: insufficient privileges", "Você não tem permissão para realizar esta operação."},
        {"  something odd.\nmore",
         "Ocorreu um erro no banco de dados:\nsomething odd\nUse \"Copiar informações técnicas\" e envie o texto ao suporte."},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        for (const auto& k : table) {
            SCOPED_TRACE(k.text);
            try {
                const auto rows = oracleRows(engine->admin(), "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual",
                                             {db::Value(std::string(k.text))});
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_EQ(rows[0][0].asString(), k.message);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

std::string columnNames(db::Connection& c, const std::string& oracleText)
{
    const auto st = db::sql::translate(oracleText, c.dialect());
    auto cur = c.query(st.back().sql, st.back().values);
    std::string names;
    for (const auto& col : cur->columns()) names += (names.empty() ? "" : "|") + col.name;
    return names;
}

// The accounting review's list: "i.*" is the table's columns as the embedded engine has
// them, whatever keeps the server's sessions apart. A database made before that keeps its
// rows when its schema is brought up to date.
TEST(OracleSemantics, AccountingReviewListsTheSameColumnsOnEveryEngine)
{
    const struct {
        const char* sql;
        const char* columns;
    } table[] = {
        {"select i.*,\r\n       substr(i.descricao_erro, 1, 250) descricao\r\n"
         "  from orbis_fis.inconsistencia_contabilizacao i\r\norder by i.data,\r\n         i.especie",
         "CODIGO_EMPRESA|DATA|CHAVE|ESPECIE|DOCUMENTO|DESCRICAO_ERRO|DESCRICAO"},
        {"SELECT * FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO", "CODIGO_EMPRESA|DATA|CHAVE|ESPECIE|DOCUMENTO|DESCRICAO_ERRO"},
    };
    const std::string insert = "INSERT INTO ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                               "DOCUMENTO, DESCRICAO_ERRO) VALUES (1, TO_DATE('02/05/2024', 'DD/MM/YYYY'), 'CH1', 'NFE', "
                               "'1001', 'Conta contábil não encontrada')";
    const std::string count = "SELECT COUNT(*) FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE CHAVE = 'CH1'";
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        db::Connection& c = engine->admin();
        for (const auto& k : table) EXPECT_EQ(columnNames(c, k.sql), k.columns) << k.sql;
        oracleExec(c, insert);
        EXPECT_EQ(shown(oracleRows(c, count)), "1");
        oracleExec(c, "DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO");
        EXPECT_EQ(shown(oracleRows(c, count)), "0");
        if (c.dialect() != db::Dialect::Postgres) continue;
        // The layout of before: the sessions' table under the screens' name, holding a row.
        c.execute("DROP VIEW orbis_fis.inconsistencia_contabilizacao", {});
        c.execute("ALTER TABLE orbis_fis.inconsistencia_contabilizacao_sessao RENAME TO inconsistencia_contabilizacao", {});
        oracleExec(c, insert);
        db::admin::createSchema(c);
        EXPECT_EQ(columnNames(c, table[0].sql), table[0].columns);
        EXPECT_EQ(shown(oracleRows(c, count)), "1") << "the row of before is kept";
    }
}

// The field type a screen sees for a value. Oracle reports every number, column or
// expression, as a NUMBER (a Float to the screens); dates as DATE; texts as VARCHAR2. The
// server's integer results of counts, literals, lengths and sequences are no exception.
TEST(OracleSemantics, FieldTypesAreTheSameOnEveryEngine)
{
    struct TypeCase {
        const char* sql;
        db::FieldType type; // Oracle: NUMBER, DATE or VARCHAR2 as the layer reports it
    };
    const TypeCase table[] = {
        {"SELECT COUNT(*) FROM ORBIS_MAT.T_ORACLE", db::FieldType::Float},
        {"SELECT 1 FROM DUAL", db::FieldType::Float},
        {"SELECT 1.5 FROM DUAL", db::FieldType::Float},
        {"SELECT LENGTH('abc') FROM DUAL", db::FieldType::Float},
        {"SELECT ID FROM ORBIS_MAT.T_ORACLE", db::FieldType::Float},
        {"SELECT ID + 1 FROM ORBIS_MAT.T_ORACLE", db::FieldType::Float},
        {"SELECT VALOR * 2 FROM ORBIS_MAT.T_ORACLE", db::FieldType::Float},
        {"SELECT MAX(ID) FROM ORBIS_MAT.T_ORACLE", db::FieldType::Float},
        {"SELECT ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS.NEXTVAL FROM DUAL", db::FieldType::Float},
        {"SELECT X.ID FROM (SELECT ID FROM ORBIS_MAT.T_ORACLE) X", db::FieldType::Float},
        {"SELECT DATA FROM ORBIS_MAT.T_ORACLE", db::FieldType::DateTime},
        {"SELECT NOME FROM ORBIS_MAT.T_ORACLE", db::FieldType::String},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        db::Connection& c = engine->admin();
        for (const TypeCase& k : table) {
            SCOPED_TRACE(k.sql);
            try {
                const auto st = db::sql::translate(k.sql, c.dialect());
                ASSERT_EQ(st.size(), 1u);
                auto cur = c.query(st[0].sql, st[0].values);
                ASSERT_EQ(cur->columns().size(), 1u);
                EXPECT_STREQ(db::fieldTypeName(cur->columns()[0].type), db::fieldTypeName(k.type));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

// Sorting by a column title, as the list screen writes it: nulls last going up and first
// going down, the same on every engine.
TEST(OracleSemantics, TitleClickSortPutsNullsWhereOracleDoes)
{
    struct SortCase {
        const char* column;
        const char* ascending;  // the IDs in order
        const char* descending;
    };
    const SortCase table[] = {
        {"VALOR", "4;1;2;3", "3;2;1;4"},
        {"DATA", "3;4;1;2", "2;1;4;3"},
        {"SIGLA", "2;1;4;3", "3;4;1;2"},
    };
    const std::string base = "SELECT * FROM (SELECT ID, SIGLA, VALOR, DATA FROM ORBIS_MAT.T_ORACLE) X\r\n"
                             "/* Clausula ORDER BY */\r\nORDER BY \"";
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        for (const SortCase& c : table) {
            SCOPED_TRACE(c.column);
            auto ids = [&](const std::string& direction) {
                std::string s;
                for (const auto& r : oracleRows(engine->admin(), base + c.column + "\" " + direction))
                    s += (s.empty() ? "" : ";") + shown(r[0]);
                return s;
            };
            EXPECT_EQ(ids("ASC /* ORDER ASC */"), c.ascending);
            EXPECT_EQ(ids("DESC"), c.descending);
            EXPECT_EQ(ids(""), c.ascending);
        }
    }
}

// Oracle converts between text and numbers wherever an operation wants the other kind: a
// number given to LIKE or to a text function is read as its text, text in arithmetic as a
// number, and GREATEST / LEAST compare in the type of their first argument.
namespace {

// A numeric column as the company code is, and a text column holding numbers.
void createConversionFixture(EngineDb& e)
{
    e.createTable("CREATE TABLE ORBIS_MAT.T_CONVERSAO (CODIGO NUMBER(6), TEXTO VARCHAR2(10))");
    for (const char* values : {"1, '3'", "12, '10'", "21, '0.5'", "305, NULL"})
        oracleExec(e.admin(), std::string("INSERT INTO ORBIS_MAT.T_CONVERSAO (CODIGO, TEXTO) VALUES (") + values + ")");
}

const std::string kFrom = " FROM ORBIS_MAT.T_CONVERSAO ";

const Case kConversions[] = {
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
    // A comparison of text with a number compares numbers.
    {"a text column equal to a number", "SELECT CODIGO" + kFrom + "WHERE TEXTO = 10", "12"},
    {"a text column in a list of numbers", "SELECT CODIGO" + kFrom + "WHERE TEXTO IN (3, 10) ORDER BY 1", "1;12"},
    {"a text column different from a number", "SELECT CODIGO" + kFrom + "WHERE TEXTO <> 3 ORDER BY 1", "12;21"},
    {"a numeric column against a text column", "SELECT CODIGO" + kFrom + "WHERE CODIGO > TEXTO ORDER BY 1", "12;21"},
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
        createConversionFixture(*engine);
        for (const Case& c : kConversions) {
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
        createConversionFixture(*engine);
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

// Names: bare ones fold to capitals, quoted ones are exact. A quoted name with small letters
// is another name than the folded one, and finds nothing where only the folded one exists.
TEST(OracleSemantics, QuotedNamesAreExact)
{
    const Case found[] = {
        {"a quoted name in capitals is the bare one", "SELECT \"NOME\" FROM ORBIS_MAT.T_ORACLE WHERE \"ID\" = 1", "João"},
        {"bare names fold whatever their case", "SELECT nome FROM orbis_mat.t_oracle WHERE Id = 1", "João"},
        {"a quoted schema and table", "SELECT \"T_ORACLE\".\"NOME\" FROM \"ORBIS_MAT\".\"T_ORACLE\" WHERE ID = 2", "joana"},
        {"a quoted schema, a bare table", "SELECT COUNT(*) FROM \"ORBIS_FIS\".EMPRESA WHERE CODIGO_EMPRESA = 1", "1"},
        {"a quoted alias with small letters, named again",
         "SELECT x.\"total\" + x.\"Total\" FROM (SELECT 5 \"total\", 2 \"Total\" FROM DUAL) x", "7"},
    };
    struct Refused {
        const char* what;
        std::string sql;
        std::string oracle; // Oracle's message
    };
    const Refused refused[] = {
        {"small letters do not find the folded column", "SELECT \"codigo_empresa\" FROM ORBIS_FIS.EMPRESA",
         "ORA-00904: \"codigo_empresa\": invalid identifier"},
        {"nor do mixed ones", "SELECT \"Nome\" FROM ORBIS_MAT.T_ORACLE", "ORA-00904: \"Nome\": invalid identifier"},
        {"qualified by an alias", "SELECT E.\"codigo_empresa\" FROM ORBIS_FIS.EMPRESA E",
         "ORA-00904: \"E\".\"codigo_empresa\": invalid identifier"},
        {"in a criterion", "SELECT 1 FROM ORBIS_MAT.T_ORACLE WHERE \"id\" = 1", "ORA-00904: \"id\": invalid identifier"},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        db::Connection& a = engine->admin();
        for (const Case& c : found) {
            SCOPED_TRACE(c.what);
            try {
                EXPECT_EQ(shown(oracleRows(a, c.sql)), c.expected) << c.sql;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n" << c.sql;
            }
        }
        for (const Refused& c : refused) {
            SCOPED_TRACE(c.what);
            try {
                oracleRows(a, c.sql);
                ADD_FAILURE() << "no error for " << c.sql;
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find(c.oracle), std::string::npos) << e.what();
            }
        }
        // A column is named as the statement wrote it: folded when bare, exact when quoted.
        const auto st = db::sql::translate("SELECT 1 \"total\", 2 \"Total\", 3 total, 4 \"a b\" FROM DUAL", a.dialect());
        auto cur = a.query(st.at(0).sql, {});
        std::string names;
        for (const auto& col : cur->columns()) names += (names.empty() ? "" : "|") + col.name;
        EXPECT_EQ(names, "total|Total|TOTAL|a b");
    }
}

// A sequence is drawn once per row: every NEXTVAL of the row, and its CURRVAL, gives that
// value, whichever comes first; the next row, and the next statement, draw anew.
TEST(OracleSemantics, ARowDrawsFromASequenceOnce)
{
    struct SeqCase {
        const char* what;
        std::string sql;
        std::size_t rows;
    };
    const std::string s = "ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS";
    const SeqCase table[] = {
        // Oracle: one value per row, the same in every column.
        {"two NEXTVAL", "SELECT " + s + ".NEXTVAL, " + s + ".NEXTVAL FROM DUAL", 1},
        {"NEXTVAL then CURRVAL", "SELECT " + s + ".NEXTVAL, " + s + ".CURRVAL, " + s + ".NEXTVAL FROM DUAL", 1},
        {"CURRVAL before NEXTVAL", "SELECT " + s + ".CURRVAL, " + s + ".NEXTVAL FROM DUAL", 1},
        {"names in any case", "SELECT orbis_mat.sq_nota_entrada_parametros.nextval, " + s + ".NEXTVAL FROM DUAL", 1},
        {"in an expression", "SELECT " + s + ".NEXTVAL, " + s + ".NEXTVAL * 1 FROM DUAL", 1},
        {"every row of a table draws its own", "SELECT " + s + ".NEXTVAL, " + s + ".NEXTVAL FROM ORBIS_MAT.T_ORACLE", 4},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        createFixture(*engine);
        db::Connection& a = engine->admin();
        double last = oracleRows(a, "SELECT " + s + ".NEXTVAL FROM DUAL").at(0).at(0).asFloat();
        for (const SeqCase& c : table) {
            SCOPED_TRACE(c.what);
            const auto rows = oracleRows(a, c.sql);
            ASSERT_EQ(rows.size(), c.rows) << shown(rows);
            for (const auto& r : rows) {
                const double v = r.at(0).asFloat();
                for (const auto& other : r) EXPECT_EQ(other.asFloat(), v) << shown(rows);
                EXPECT_GT(v, last) << shown(rows); // a new value, never one drawn before
                last = v;
            }
        }
        // An insert's row too: its key and a copy of it get the one value.
        oracleExec(a, "INSERT INTO ORBIS_MAT.T_ORACLE (ID, VALOR) VALUES (" + s + ".NEXTVAL, " + s + ".NEXTVAL)");
        const std::string drawn = shown(oracleRows(a, "SELECT " + s + ".CURRVAL FROM DUAL"));
        EXPECT_EQ(shown(oracleRows(a, "SELECT ID, VALOR FROM ORBIS_MAT.T_ORACLE WHERE ID > 4")), drawn + "|" + drawn);
    }
}
