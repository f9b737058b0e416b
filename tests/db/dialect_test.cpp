// The Oracle dialect: tokens, parameters, and the statements the module runs as each engine
// receives them. The module's own statements are checked at text level and then prepared
// (and partly run) on a real in-memory SQLite database.

#include "db/dialect.h"
#include "db/error.h"
#include "text_case.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using db::Dialect;
using db::sql::TokenKind;
using db::sql::TranslatedStatement;
using db::sql::parameterNames;
using db::sql::tokenize;
using db::sql::translate;

// Lines as a Query joins them: every line, the last included, ends with CR LF.
std::string lines(std::initializer_list<const char*> ls)
{
    std::string s;
    for (const char* l : ls)
        s += std::string(l) + "\r\n";
    return s;
}

const char* kindName(TokenKind k)
{
    switch (k) {
    case TokenKind::Whitespace: return "ws";
    case TokenKind::LineComment: return "line";
    case TokenKind::BlockComment: return "block";
    case TokenKind::String: return "str";
    case TokenKind::QuotedIdent: return "qid";
    case TokenKind::Identifier: return "id";
    case TokenKind::Number: return "num";
    case TokenKind::Parameter: return "param";
    case TokenKind::Operator: return "op";
    case TokenKind::Punct: return "punct";
    }
    return "?";
}

// "kind[text] kind[text] ..." without the whitespace tokens.
std::string describe(std::string_view text)
{
    std::string s;
    for (const auto& t : tokenize(text)) {
        if (t.kind == TokenKind::Whitespace)
            continue;
        if (!s.empty())
            s += ' ';
        s += std::string(kindName(t.kind)) + "[" + t.text + "]";
    }
    return s;
}

struct Expected {
    Expected(std::string s, std::vector<std::string> p, bool r, std::vector<db::Value> v = {})
        : sql(std::move(s)), params(std::move(p)), returnsRows(r), values(std::move(v))
    {
    }
    std::string sql;
    std::vector<std::string> params;
    bool returnsRows;
    std::vector<db::Value> values; // bound by the translation itself
};

struct Case {
    const char* what;
    std::string oracle;
    std::vector<Expected> expected;
};

void check(const std::vector<Case>& cases, Dialect d)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = translate(c.oracle, d);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sql, c.expected[i].sql);
            EXPECT_EQ(got[i].params, c.expected[i].params);
            EXPECT_EQ(got[i].returnsRows, c.expected[i].returnsRows);
            EXPECT_EQ(got[i].values, c.expected[i].values);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Tokens and parameters

TEST(DialectTokenize, SplitsLiteralsIdentifiersCommentsAndOperators)
{
    struct T {
        std::string text;
        std::string tokens;
    };
    const std::vector<T> cases = {
        {"a||b<=c<>d!=e:=f", "id[a] op[||] id[b] op[<=] id[c] op[<>] id[d] op[!=] id[e] op[:=] id[f]"},
        {"'it''s' \"a\"\"b\" x$1#", "str['it''s'] qid[\"a\"\"b\"] id[x$1#]"},
        {"1 1.5 1.5e3 .5 2E-2", "num[1] num[1.5] num[1.5e3] num[.5] num[2E-2]"},
        {"p.*, s.nextval;", "id[p] punct[.] op[*] punct[,] id[s] punct[.] id[nextval] punct[;]"},
        {"x -- note :p\r\ny", "id[x] line[-- note :p] id[y]"},
        {"x /* :p\r\n */ y", "id[x] block[/* :p\r\n */] id[y]"},
        {":name :1 :NaMe_2 : x", "param[name] param[1] param[NaMe_2] op[:] id[x]"},
        {"'unterminated :p", "str['unterminated :p]"},
        {"\"unterminated :p", "qid[\"unterminated :p]"},
        {"x /* unterminated :p", "id[x] block[/* unterminated :p]"},
        {"razão_social", "id[razão_social]"},
    };
    for (const T& c : cases)
        EXPECT_EQ(describe(c.text), c.tokens) << c.text;
}

TEST(DialectTokenize, OffsetsPointIntoTheSource)
{
    const std::string text = "select :a\r\n from t";
    const auto toks = tokenize(text);
    std::string rebuilt;
    for (const auto& t : toks) {
        EXPECT_EQ(t.offset, rebuilt.size());
        rebuilt += t.kind == TokenKind::Parameter ? ":" + t.text : t.text;
    }
    EXPECT_EQ(rebuilt, text);
}

TEST(DialectParameters, FoundOnlyOutsideLiteralsIdentifiersAndComments)
{
    const std::string text = lines({
        "select :a, ':in_string', \"X:IN_IDENT\", :B -- :in_line_comment",
        " /* :in_block */ from t where v := :A and w = :1 and z = :1||:c",
    });
    // Distinct names in order of first appearance, compared without case.
    EXPECT_EQ(parameterNames(text), (std::vector<std::string>{"a", "B", "1", "c"}));
    // Placeholders: one per occurrence, in order.
    const auto st = translate(text, Dialect::Sqlite);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].params, (std::vector<std::string>{"a", "B", "A", "1", "1", "c"}));
    EXPECT_NE(st[0].sql.find("':in_string', \"X:IN_IDENT\""), std::string::npos);
    EXPECT_NE(st[0].sql.find("-- :in_line_comment\r\n /* :in_block */"), std::string::npos);

    EXPECT_TRUE(parameterNames("select 1 from dual").empty());
}

// ---------------------------------------------------------------------------------------
// The module's statements

const std::string kParametroOracle = lines({
    "SELECT * FROM (",
    "SELECT p.*,",
    "e.razao_social",
    "FROM orbis_mat.nota_entrada_parametros P,",
    "orbis_fis.empresa E",
    "WHERE P.codigo_empresa = E.codigo_empresa",
    "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1",
    "ORDER BY P.CODIGO_EMPRESA",
    ")",
});
const std::string kParametroSqlite = lines({
    "SELECT * FROM (",
    "SELECT P.*,",
    "E.RAZAO_SOCIAL",
    "FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS P,",
    "ORBIS_FIS__EMPRESA E",
    "WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA",
    "AND ORBIS__PERMISSAO_EMPRESA(P.CODIGO_EMPRESA) = CAST(1 AS NUMERIC)",
    "ORDER BY P.CODIGO_EMPRESA NULLS LAST",
    ")",
});
std::string withoutFinalLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

const std::vector<std::string> kParametroColumns = {
    "ID_NOTA_ENTRADA_PARAMETROS", "CODIGO_EMPRESA", "TOTAL_NOTA", "ORDEM_COMPRA", "TITULOS",
    "ITENS", "TRIBUTACAO", "RATEIO_FRETE", "ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE",
    "ITEM_VALOR", "PRAZO", "PATRIMONIO", "DOC_REFERENCIADO", "VALOR_COMBINADO",
    "MASCARA_NUMERO_DOCUMENTO", "APROVACAO_EMISSAO", "FORMA_BAIXAR_DIVERGENCIA",
    "PERMITE_VARIAS_ORDENS_COMPRA", "PIS_COFINS", "CONSULTA_CHAVE_ACESSO_SEFAZ",
    "UTILIZA_CONSOLE_DIVERGENCIA"};

// The update object's statements, in Oracle and as the embedded engine receives them.
Case insertCase()
{
    std::string cols, params, qs;
    for (std::size_t i = 0; i < kParametroColumns.size(); ++i) {
        const char* sep = i ? ", " : "";
        cols += sep + kParametroColumns[i];
        params += sep + (":" + kParametroColumns[i]);
        qs += std::string(sep) + "?";
    }
    return {"update object: insert",
            "insert into orbis_mat.nota_entrada_parametros\r\n  (" + cols + ")\r\nvalues\r\n  (" + params + ")\r\n",
            {{"INSERT INTO ORBIS_MAT__NOTA_ENTRADA_PARAMETROS\r\n  (" + cols + ")\r\nVALUES\r\n  (" + qs + ")",
              kParametroColumns, false}}};
}
Case modifyCase()
{
    std::string sets, expected;
    for (std::size_t i = 0; i < kParametroColumns.size(); ++i) {
        const char* sep = i ? ",\r\n  " : "  ";
        sets += sep + kParametroColumns[i] + " = :" + kParametroColumns[i];
        expected += sep + kParametroColumns[i] + " = ?";
    }
    auto params = kParametroColumns;
    params.push_back("OLD_ID_NOTA_ENTRADA_PARAMETROS");
    return {"update object: modify",
            "update orbis_mat.nota_entrada_parametros\r\nset\r\n" + sets
                + "\r\nwhere\r\n  ID_NOTA_ENTRADA_PARAMETROS = :OLD_ID_NOTA_ENTRADA_PARAMETROS\r\n",
            {{"UPDATE ORBIS_MAT__NOTA_ENTRADA_PARAMETROS\r\nSET\r\n" + expected
                  + "\r\nWHERE\r\n  ID_NOTA_ENTRADA_PARAMETROS = ?",
              params, false}}};
}

std::vector<Case> moduleStatementsSqlite()
{
    const std::string sortOracle = "SELECT * FROM (" + kParametroOracle + ") X\r\n/* Clausula ORDER BY */\r\n"
        "ORDER BY \"CODIGO_EMPRESA\" ASC /* ORDER ASC */\r\n";
    const std::string sortSqlite = "SELECT * FROM (" + kParametroSqlite + ") X\r\n/* Clausula ORDER BY */\r\n"
        "ORDER BY \"CODIGO_EMPRESA\" ASC NULLS LAST /* ORDER ASC */";
    const std::string filterTail = " where (\"RAZAO_SOCIAL\" like 'ACME%' AND \"CODIGO_EMPRESA\" <> 5)";
    const std::string filterTailSqlite = " WHERE (\"RAZAO_SOCIAL\" LIKE 'ACME%' AND \"CODIGO_EMPRESA\" <> CAST(5 AS NUMERIC))";

    return {
        {"permissions",
         "SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT, NVL(orbis.pkg_orbis.get_NO_UPDATE,0) NO_UPDATE, "
         "NVL(orbis.pkg_orbis.get_NO_DELETE,0) NO_DELETE from DUAL",
         {{"SELECT ORA_NVL(ORBIS__PKG_ORBIS__GET_NO_INSERT(),0) NO_INSERT, ORA_NVL(ORBIS__PKG_ORBIS__GET_NO_UPDATE(),0) "
           "NO_UPDATE, ORA_NVL(ORBIS__PKG_ORBIS__GET_NO_DELETE(),0) NO_DELETE FROM DUAL",
           {}, true}}},
        {"company name",
         "select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa\r\n",
         {{"SELECT RAZAO_SOCIAL NOME FROM ORBIS_FIS__EMPRESA EMPRESA WHERE CODIGO_EMPRESA=?", {"empresa"}, true}}},
        {"company logo, current company inside WHERE",
         lines({"SELECT LOGOTIPO FROM ORBIS_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = ORBIS.PKG_ORBIS.GET_EMPRESA"}),
         {{"SELECT LOGOTIPO FROM ORBIS_FIS__EMPRESA EMPRESA\r\n WHERE CODIGO_EMPRESA = ORBIS__PKG_ORBIS__GET_EMPRESA()", {}, true}}},
        {"configuration",
         "SELECT ATIVA_NOTA_ENTRADA_UNIFICADA FROM ORBIS.CONFIG_ORBIS\r\n",
         {{"SELECT ATIVA_NOTA_ENTRADA_UNIFICADA FROM ORBIS__CONFIG_ORBIS CONFIG_ORBIS", {}, true}}},
        {"current company",
         "select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual\r\n",
         {{"SELECT ORBIS__PKG_ORBIS__GET_EMPRESA() EMPRESA FROM DUAL", {}, true}}},
        {"next sequence value",
         "SELECT orbis_mat.sq_nota_entrada_parametros.NEXTVAL SEQUENCIAL FROM DUAL\r\n",
         {{"SELECT ORA_NEXTVAL('ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS') SEQUENCIAL FROM DUAL", {}, true}}},
        {"server clock, quoted alias kept (its small letters marked)",
         "SELECT SYSDATE \"Data\" FROM DUAL\r\n",
         {{"SELECT ORA_SYSDATE() \"D\x01" "a\x01t\x01" "a\" FROM DUAL", {}, true}}},
        {"handover rows",
         "select * from orbis.orbis_session where name like '*BDE*%' order by n_value\r\n",
         {{"SELECT * FROM ORBIS__ORBIS_SESSION ORBIS_SESSION WHERE NAME LIKE '*BDE*%' ORDER BY N_VALUE NULLS LAST", {}, true}}},
        {"handover delete without FROM",
         "delete orbis.orbis_session where name like '*BDE*%'\r\n",
         {{"DELETE FROM ORBIS__ORBIS_SESSION WHERE NAME LIKE '*BDE*%'", {}, false}}},
        {"role", "SET ROLE ORBIS_USER IDENTIFIED BY Pa55word\r\n",
         {{"SELECT ORA_SET_ROLE(?, ?)", {}, false, {db::Value("ORBIS_USER"), db::Value("Pa55word")}}}},
        {"national settings block", "BEGIN ORBIS.SET_NLS_PARAMETERS; END;\r\n",
         {{"SELECT ORBIS__SET_NLS_PARAMETERS()", {}, false}}},
        {"current company block", "BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;\r\n",
         {{"SELECT ORBIS__PKG_ORBIS__SET_EMPRESA(?)", {"empresa"}, false}}},
        {"error message",
         "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual\r\n",
         {{"SELECT ORBIS__PKG_ERRO__MENSAGEM_ERRO(?) MENSAGEM FROM DUAL", {"1"}, true}}},
        {"inconsistency block",
         "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;\r\n",
         {{"SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()", {}, false}}},
        {"inconsistency reset block with a DELETE",
         "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO;END;\r\n",
         {{"SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA()", {}, false},
          {"DELETE FROM ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO", {}, false}}},
        {"inconsistency list",
         lines({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                "  from orbis_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie"}),
         {{"SELECT I.*,\r\n       ORA_SUBSTR(I.DESCRICAO_ERRO, 1, 250) DESCRICAO\r\n"
           "  FROM ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO I\r\nORDER BY I.DATA NULLS LAST,\r\n         I.ESPECIE NULLS LAST",
           {}, true}}},
        {"parameters list", kParametroOracle, {{withoutFinalLineEnd(kParametroSqlite), {}, true}}},
        {"title-click sort", sortOracle, {{sortSqlite, {}, true}}},
        {"filter result with sort",
         "SELECT * FROM ( " + kParametroOracle + ") X" + filterTail
             + "/* Clausula ORDER BY */ order by \"CODIGO_EMPRESA\" desc, RAZAO_SOCIAL",
         {{"SELECT * FROM ( " + kParametroSqlite + ") X" + filterTailSqlite
               + "/* Clausula ORDER BY */ ORDER BY \"CODIGO_EMPRESA\" DESC NULLS FIRST, RAZAO_SOCIAL NULLS LAST",
           {}, true}}},
        {"filter validation",
         "SELECT * FROM ( " + kParametroOracle + ") X" + filterTail + " and 1 = 0",
         {{"SELECT * FROM ( " + kParametroSqlite + ") X" + filterTailSqlite + " AND 1 = 0", {}, true}}},
        {"filter validation without criterion", "SELECT * FROM ( " + kParametroOracle + ") X where 1 = 0",
         {{"SELECT * FROM ( " + kParametroSqlite + ") X WHERE 1 = 0", {}, true}}},
        {"row refresh",
         "SELECT * FROM ( " + kParametroOracle + " )\r\n WHERE ID_NOTA_ENTRADA_PARAMETROS = :pChaveUnica\r\n",
         {{"SELECT * FROM ( " + kParametroSqlite + " )\r\n WHERE ID_NOTA_ENTRADA_PARAMETROS = ?", {"pChaveUnica"}, true}}},
        {"harmless modify", "UPDATE DUAL SET DUMMY = DUMMY", {{"UPDATE DUAL SET DUMMY = DUMMY", {}, false}}},
        insertCase(),
        modifyCase(),
        {"update object: delete",
         "delete from orbis_mat.nota_entrada_parametros\r\nwhere\r\n  ID_NOTA_ENTRADA_PARAMETROS = :OLD_ID_NOTA_ENTRADA_PARAMETROS\r\n",
         {{"DELETE FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS\r\nWHERE\r\n  ID_NOTA_ENTRADA_PARAMETROS = ?",
           {"OLD_ID_NOTA_ENTRADA_PARAMETROS"}, false}}},
    };
}

TEST(DialectSqlite, ModuleStatements)
{
    check(moduleStatementsSqlite(), Dialect::Sqlite);
}

TEST(DialectSqlite, Rewrites)
{
    check({
        // The engine compares names without regard to case: each small letter of a quoted
        // name carries a mark (\x01), so that it finds only the same name.
        {"names upper-cased, alias.column stays qualified, quoted names keep their case",
         "select p.codigo_empresa, \"Data\", \"orbis\".x, e.\"Mixed\", \"CAPS\" from Orbis_Fis.empresa e, t p",
         {{"SELECT P.CODIGO_EMPRESA, \"D\x01" "a\x01t\x01" "a\", \"\x01o\x01r\x01" "b\x01i\x01s\".X, E.\"M\x01i\x01x\x01"
           "e\x01" "d\", \"CAPS\" FROM ORBIS_FIS__EMPRESA E, T P",
           {}, true}}},
        {"a schema table read without an alias can still qualify its columns",
         "select x from orbis_fis.empresa where EMPRESA.A = 1 and exists (select 1 from orbis.t, orbis.u v "
         "join orbis_mat.w on 1=1) order by empresa.b",
         {{"SELECT X FROM ORBIS_FIS__EMPRESA EMPRESA WHERE EMPRESA.A = CAST(1 AS NUMERIC) AND EXISTS (SELECT 1 FROM ORBIS__T T, "
           "ORBIS__U V JOIN ORBIS_MAT__W W ON 1=1) ORDER BY EMPRESA.B NULLS LAST",
           {}, true}}},
        {"only the three schemas are flattened",
         "select other.t.c, ORBIS_MAT.t.c from other.t",
         {{"SELECT OTHER.T.C, ORBIS_MAT__T__C() FROM OTHER.T", {}, true}}},
        {"package function with arguments",
         "select orbis.pkg.f(1, :a) from dual",
         {{"SELECT ORBIS__PKG__F(1, ?) FROM DUAL", {"a"}, true}}},
        {"functions only when called; LENGTH as a column stays",
         "select length, length(x), nvl (a, 0), substr(a,1), instr(a,'b'), to_char(d,'YYYY'), "
         "to_date(:d,'DD-MM-YYYY'), trunc(d), upper(a), lower(a), trim(a), decode(a,1,2) from t",
         {{"SELECT LENGTH, ORA_LENGTH(X), ORA_NVL (A, 0), ORA_SUBSTR(A,1), ORA_INSTR(A,'b'), ORA_TO_CHAR(D,'YYYY'), "
           "ORA_TO_DATE(?,'DD-MM-YYYY'), ORA_TRUNC(D), ORA_UPPER(A), ORA_LOWER(A), ORA_TRIM(A), (CASE WHEN A IS CAST(1 AS NUMERIC) THEN 2 END ) FROM T",
           {"d"}, true}}},
        {"sysdate, sequences",
         "select sysdate, trunc(sysdate), sq.nextval, sq.currval, orbis.sq.currval from dual",
         {{"SELECT ORA_SYSDATE(), ORA_TRUNC(ORA_SYSDATE()), ORA_NEXTVAL('SQ'), ORA_CURRVAL('SQ'), "
           "ORA_CURRVAL('ORBIS.SQ') FROM DUAL",
           {}, true}}},
        {"empty literal is null, other literals untouched",
         "select '', '''', ' ', 'a''b' from dual where x = ''",
         {{"SELECT NULL, '''', ' ', 'a''b' FROM DUAL WHERE X = NULL", {}, true}}},
        {"MINUS", "select a from t minus select a from u",
         {{"SELECT A FROM T EXCEPT SELECT A FROM U", {}, true}}},
        {"DELETE with FROM stays", "delete from t where a = 1", {{"DELETE FROM T WHERE A = CAST(1 AS NUMERIC)", {}, false}}},
        {"nothing inside literals or comments changes",
         "select 'nvl(x) || :p sysdate orbis.a.b' -- nvl(:q) || sysdate orbis.a.b ''\r\n"
         "from dual /* nvl(:r) minus '' */",
         {{"SELECT 'nvl(x) || :p sysdate orbis.a.b' -- nvl(:q) || sysdate orbis.a.b ''\r\n"
           "FROM DUAL /* nvl(:r) minus '' */",
           {}, true}}},
        {"trailing semicolon and comments", "/* lead */ select 1 from dual ; -- trail\r\n",
         {{"/* lead */ SELECT 1 FROM DUAL", {}, true}}},
        {"WITH and parenthesised queries return rows",
         "with q as (select 1 a from dual) select a from q",
         {{"WITH Q AS (SELECT 1 A FROM DUAL) SELECT A FROM Q", {}, true}}},
        {"parenthesised query", "(select 1 from dual)", {{"(SELECT 1 FROM DUAL)", {}, true}}},
        {"empty text", " \r\n -- nothing\r\n", {}},
    }, Dialect::Sqlite);
}

// Oracle's arithmetic and sort order, written so that each engine gives Oracle's answer
// (the answers themselves are checked on the engines in oracle_semantics_test).
TEST(DialectOracleSemantics, DivisionSubtractionNullOrderAndDecode)
{
    check({{"division is never a whole-number division, and its divisor is checked for zero",
            "select a / b, a*b/c from t",
            {{"SELECT A * 1.0 / ORA_DIVISOR(B), A*B * 1.0 /ORA_DIVISOR(C) FROM T", {}, true}}},
           {"sort items get Oracle's null order unless they name one; windows too",
            "select a from t order by a, b desc, c asc, d desc nulls last, row_number() over (order by e desc) "
            "fetch first 1 rows only",
            {{"SELECT A FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, C ASC NULLS LAST, D DESC NULLS LAST, "
              "ROW_NUMBER() OVER (ORDER BY E DESC NULLS FIRST) NULLS LAST FETCH FIRST 1 ROWS ONLY",
              {}, true}}},
           {"DECODE with a default and NVL2 become CASE, nested ones too",
            "select decode(a, null, 'n', 1, decode(b, 2, 'x'), 'z'), nvl2(a, a + 1, 0) from t",
            {{"SELECT (CASE WHEN A IS NULL THEN 'n' WHEN A IS CAST(1 AS NUMERIC) THEN ((CASE WHEN B IS CAST(2 AS NUMERIC) THEN 'x' END )) "
              "ELSE 'z' END ), (CASE WHEN A IS NOT NULL THEN (A + 1) ELSE 0 END ) FROM T",
              {}, true}}}},
          Dialect::Sqlite);
    check({{"binary minus is the date-aware operator, each in parentheses; unary minus stays",
            "select a - b - c, -a + b, sysdate - 1, a * 2 - b / 4, f(x) - INTERVAL '1' DAY from t where d > :p - 30",
            {{"select ((a -~ b) -~ c), -a + b, (LOCALTIMESTAMP(0) -~ 1), (a * 2 -~ b * 1.0 / 4), "
              "(f(x) -~ INTERVAL '1' DAY) from t where d > ($1 -~ 30)",
              {"p"}, true}}},
           {"a parameter right after a name stays a parameter of its own",
            "select a:b, f(:c)d from t",
            {{"select a $1, f($2)d from t", {"b", "c"}, true}}},
           {"minus next to concatenation keeps Oracle's left-to-right order",
            "select a || b - c from t",
            {{"select (ora_concat(ora_to_char(a), ora_to_char(b)) -~ c) from t", {}, true}}},
           {"DECODE compares null-safely; ORDER BY is left to PostgreSQL's own null order",
            "select decode(a, 1, 'um', 'outro') from t order by a",
            {{"select (CASE WHEN a IS NOT DISTINCT FROM 1 THEN 'um' ELSE 'outro' END ) from t order by a", {}, true}}},
           {"the Oracle built-ins PostgreSQL lacks or reads differently",
            "select round(d), mod(a, b), lpad(a, 5, '0'), replace(a, 'x'), to_number(a), greatest(a, b), "
            "add_months(d, 1), months_between(d, e), last_day(d), initcap(a), lower(a), ltrim(a), nvl(a, 0) from t",
            {{"select ora_round(d), ora_mod(a, b), ora_lpad(a, 5, '0'), ora_replace(a, 'x'), ora_to_number(a), "
              "ora_greatest(a, b), ora_add_months(d, 1), ora_months_between(d, e), ora_last_day(d), "
              "ora_initcap(a), ora_lower(a), ora_ltrim(a), COALESCE(a, 0) from t",
              {}, true}}}},
          Dialect::Postgres);
}

TEST(DialectSqlite, ConcatenationBecomesAFunction)
{
    check({
        {"names, literals, placeholders",
         "select a || ' - ' || :b || p.c x from t p",
         {{"SELECT ORA_CONCAT(A, ' - ', ?, P.C) X FROM T P", {"b"}, true}}},
        {"calls, parentheses and CASE are single operands; chains inside them too",
         "select nvl(a, b) || (c || d) || case when e = 1 then f || g else 'h' end || orbis.pkg.f from dual",
         {{"SELECT ORA_CONCAT(ORA_NVL(A, B), (ORA_CONCAT(C, D)), CASE WHEN E = CAST(1 AS NUMERIC) THEN ORA_CONCAT(F, G) ELSE 'h' END, "
           "ORBIS__PKG__F()) FROM DUAL",
           {}, true}}},
        {"chain inside an argument list, separate chains per select item",
         "select upper(a || b), c || d, e from t",
         {{"SELECT ORA_UPPER(ORA_CONCAT(A, B)), ORA_CONCAT(C, D), E FROM T", {}, true}}},
        {"* and / bind tighter; + and - share the level, left to right",
         "select 'n' || q * -2, a + b || c, a || b + c, -1 || x from t",
         {{"SELECT ORA_CONCAT('n', Q * -2), ORA_CONCAT(A + B, C), ORA_CONCAT(A, B) + C, ORA_CONCAT(-1, X) FROM T",
           {}, true}}},
        {"chain bounded by keywords and comparisons",
         "select a from t where x = 'a' || y and z || '%' like w || v order by a || b",
         {{"SELECT A FROM T WHERE X = ORA_CONCAT('a', Y) AND ORA_CONCAT(Z, '%') LIKE ORA_CONCAT(W, V) ORDER BY ORA_CONCAT(A, B) NULLS LAST",
           {}, true}}},
        {"keyword before a parenthesis is not an operand",
         "select (a) || b from t where (c) || d = e",
         {{"SELECT ORA_CONCAT((A), B) FROM T WHERE ORA_CONCAT((C), D) = E", {}, true}}},
        {"empty literal operand", "select a || '' || b from t", {{"SELECT ORA_CONCAT(A, NULL, B) FROM T", {}, true}}},
    }, Dialect::Sqlite);
}

TEST(DialectSqlite, BlocksBecomeTheirStatements)
{
    check({
        {"calls with and without arguments, DML, NULL, label, ; inside literal and parentheses",
         lines({"BEGIN", "  NULL;", "  proc;", "  pkg.proc(1, 'a;b');", "  orbis.pkg.p(:x);",
                "  update t set a = '' where b = :b;", "  insert into t (a) values (nvl(:c, 0));", "END blk;"}),
         {{"SELECT PROC()", {}, false},
          {"SELECT PKG.PROC(1, 'a;b')", {}, false},
          {"SELECT ORBIS__PKG__P(?)", {"x"}, false},
          {"UPDATE T SET A = NULL WHERE B = ?", {"b"}, false},
          {"INSERT INTO T (A) VALUES (ORA_NVL(?, 0))", {"c"}, false}}},
        {"a block of nothing", "begin null; end;", {}},
        {"a query inside a block", "BEGIN select 1 from dual; END;", {{"SELECT 1 FROM DUAL", {}, true}}},
    }, Dialect::Sqlite);
}

// Role and password are bound, never written into the statement: its text is what an error
// carries and what a log of statements keeps.
TEST(DialectSqlite, SetRoleBindsRoleAndPassword)
{
    check({
        {"quoted role and password keep their case",
         "SET ROLE \"Role\" IDENTIFIED BY \"Se\"\"cret\"",
         {{"SELECT ORA_SET_ROLE(?, ?)", {}, false, {db::Value("Role"), db::Value("Se\"cret")}}}},
        {"password that is not one word, with a quote",
         "set role orbis_user identified by p@ss'w0rd!",
         {{"SELECT ORA_SET_ROLE(?, ?)", {}, false, {db::Value("ORBIS_USER"), db::Value("p@ss'w0rd!")}}}},
        {"no password", "SET ROLE orbis_user",
         {{"SELECT ORA_SET_ROLE(?, ?)", {}, false, {db::Value("ORBIS_USER"), db::Value()}}}},
    }, Dialect::Sqlite);
}

TEST(DialectOracle, TextUnchangedParametersByOccurrence)
{
    const std::string block = "BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;\r\n";
    check({
        {"statement", "select a from t where b = :b and c = :B -- :d\r\n",
         {{"select a from t where b = :b and c = :B -- :d\r\n", {"b", "B"}, true}}},
        {"block stays one unit", block, {{block, {"empresa"}, false}}},
        {"update", "update t set a = :a", {{"update t set a = :a", {"a"}, false}}},
    }, Dialect::Oracle);
}

TEST(DialectPostgres, ModuleStatements)
{
    const std::string parametroPg = lines({
        "SELECT * FROM (",
        "SELECT p.*,",
        "e.razao_social",
        "FROM orbis_mat.nota_entrada_parametros P,",
        "orbis_fis.empresa E",
        "WHERE P.codigo_empresa = E.codigo_empresa",
        "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1",
        "ORDER BY P.CODIGO_EMPRESA",
        ") ora_view_1",
    });
    check({
        {"permissions",
         "SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT from DUAL",
         {{"SELECT COALESCE(orbis.pkg_orbis__get_no_insert(),0) NO_INSERT from DUAL", {}, true}}},
        {"company name", "select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {{"select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=$1", {"empresa"}, true}}},
        {"sequence and clock",
         "SELECT orbis_mat.sq_nota_entrada_parametros.NEXTVAL SEQUENCIAL, SYSDATE \"Data\", s.currval FROM DUAL",
         {{"SELECT nextval('orbis_mat.sq_nota_entrada_parametros') SEQUENCIAL, LOCALTIMESTAMP(0) \"Data\", "
           "currval('s') FROM DUAL",
           {}, true}}},
        {"blocks", "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;",
         {{"SELECT ORBIS.SET_NLS_PARAMETERS()", {}, false},
          {"SELECT orbis.pkg_orbis__set_empresa($1)", {"empresa"}, false}}},
        {"role", "SET ROLE ORBIS_USER IDENTIFIED BY Pa55",
         {{"SELECT ora_set_role($1, $2)", {}, false, {db::Value("ORBIS_USER"), db::Value("Pa55")}}}},
        {"functions, literals, concatenation, placeholders by occurrence",
         "select substr(a,1) || '' || :p, instr(a,'b'), to_char(d), to_date(:p), trunc(d), upper(a) "
         "from t where x = :p minus select 1, 2, 3, 4, 5, 6 from dual",
         {{"select ora_concat(ora_to_char(ora_substr(a,1)), NULL, ora_to_char($1)), ora_instr(a,'b'), ora_to_char(d), ora_to_date($2), ora_trunc(d), "
           "ora_upper(a) from t where x = $3 EXCEPT select 1, 2, 3, 4, 5, 6 from dual",
           {"p", "p", "p"}, true}}},
        {"delete without FROM", "delete orbis.orbis_session where name like '*BDE*%'",
         {{"delete FROM orbis.orbis_session where name like '*BDE*%'", {}, false}}},
        {"inline views get an alias; names Oracle folds are folded the other way",
         "SELECT * FROM ( " + kParametroOracle + ") X where (\"RAZAO_SOCIAL\" like 'A%')"
             "/* Clausula ORDER BY */ order by \"CODIGO_EMPRESA\" desc, \"Data\"",
         {{"SELECT * FROM ( " + parametroPg + ") X where (\"razao_social\" like 'A%')"
           "/* Clausula ORDER BY */ order by \"codigo_empresa\" desc, \"Data\"",
           {}, true}}},
        {"row refresh, views in a FROM list; subqueries elsewhere untouched",
         "SELECT * FROM ( select a from t, (select 1 b from dual), (select 2 c from dual) q "
         "where a in (select b from u) ) WHERE a = :k",
         {{"SELECT * FROM ( select a from t, (select 1 b from dual) ora_view_1, (select 2 c from dual) q "
           "where a in (select b from u) ) ora_view_2 WHERE a = $1",
           {"k"}, true}}},
    }, Dialect::Postgres);
}

// ---------------------------------------------------------------------------------------
// The embedded engine accepts what the translation produces.

class SqliteDb {
public:
    SqliteDb()
    {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // A double-quoted name that matches no column must be an error, not a string.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    ~SqliteDb() { sqlite3_close(db_); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* get() const { return db_; }
    void exec(const std::string& sql)
    {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
    }

private:
    sqlite3* db_ = nullptr;
};

// Stand-ins for the server objects: the test checks names, arity is the backend's business.
void returnOne(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }

void prepareSchema(SqliteDb& db)
{
    std::string cols;
    for (const auto& c : kParametroColumns)
        cols += (cols.empty() ? "" : ", ") + c;
    db.exec("CREATE TABLE ORBIS_MAT__NOTA_ENTRADA_PARAMETROS (" + cols + ")");
    db.exec("CREATE TABLE ORBIS_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO)");
    db.exec("CREATE TABLE ORBIS__ORBIS_SESSION (NAME, C_VALUE, N_VALUE)");
    db.exec("CREATE TABLE ORBIS__CONFIG_ORBIS (ATIVA_NOTA_ENTRADA_UNIFICADA)");
    db.exec("CREATE TABLE ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO "
            "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)");
    db.exec("CREATE TABLE DUAL (DUMMY); INSERT INTO DUAL VALUES ('X')");
    for (const char* fn :
         {"ORA_SYSDATE", "ORA_NEXTVAL", "ORA_CURRVAL", "ORA_NVL", "ORA_SUBSTR", "ORA_INSTR", "ORA_TO_CHAR",
          "ORA_TO_DATE", "ORA_TRUNC", "ORA_UPPER", "ORA_LOWER", "ORA_TRIM", "ORA_LENGTH", "ORA_CONCAT",
          "ORA_SET_ROLE", "ORBIS__SET_NLS_PARAMETERS", "ORBIS__PKG_ORBIS__SET_EMPRESA",
          "ORBIS__PKG_ORBIS__GET_EMPRESA", "ORBIS__PKG_ORBIS__GET_NO_INSERT", "ORBIS__PKG_ORBIS__GET_NO_UPDATE",
          "ORBIS__PKG_ORBIS__GET_NO_DELETE", "ORBIS__PERMISSAO_EMPRESA", "ORBIS__PKG_ERRO__MENSAGEM_ERRO",
          "ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA",
          "ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA"})
        ASSERT_EQ(sqlite3_create_function_v2(db.get(), fn, -1, SQLITE_UTF8, nullptr, returnOne, nullptr, nullptr,
                                             nullptr),
                  SQLITE_OK);
}

// Result column names as the engine reports them.
std::vector<std::string> columnNames(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    std::vector<std::string> names;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, &tail);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql;
    EXPECT_TRUE(tail == nullptr || std::string_view(tail).find_first_not_of(" \r\n\t") == std::string_view::npos)
        << "unprepared tail: " << tail;
    if (st)
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            names.emplace_back(db::text::withoutSmallLetterMarks(sqlite3_column_name(st, i))); // as the cursor reads them
    sqlite3_finalize(st);
    return names;
}

TEST(DialectSqliteEngine, ModuleStatementsPrepare)
{
    SqliteDb db;
    prepareSchema(db);
    for (const Case& c : moduleStatementsSqlite()) {
        SCOPED_TRACE(c.what);
        for (const auto& st : translate(c.oracle, Dialect::Sqlite))
            columnNames(db.get(), st.sql);
    }
}

TEST(DialectSqliteEngine, ResultColumnsCarryOracleNames)
{
    SqliteDb db;
    prepareSchema(db);
    struct T {
        std::string oracle;
        std::vector<std::string> names;
    };
    const std::vector<T> cases = {
        {"select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa", {"NOME"}},
        {"SELECT SYSDATE \"Data\" FROM DUAL", {"Data"}},
        {"select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual", {"EMPRESA"}},
        {"SELECT orbis_mat.sq_nota_entrada_parametros.NEXTVAL SEQUENCIAL FROM DUAL", {"SEQUENCIAL"}},
        {"select codigo_empresa, e.razao_social from orbis_fis.empresa e", {"CODIGO_EMPRESA", "RAZAO_SOCIAL"}},
    };
    for (const T& c : cases) {
        const auto st = translate(c.oracle, Dialect::Sqlite);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(columnNames(db.get(), st[0].sql), c.names) << c.oracle;
    }
    auto list = columnNames(db.get(), translate(kParametroOracle, Dialect::Sqlite)[0].sql);
    ASSERT_EQ(list.size(), kParametroColumns.size() + 1);
    EXPECT_EQ(list.front(), "ID_NOTA_ENTRADA_PARAMETROS");
    EXPECT_EQ(list.back(), "RAZAO_SOCIAL");
}

// The list statement wrapped by a filter and a sort runs and sorts by the quoted column.
TEST(DialectSqliteEngine, FilteredAndSortedListRuns)
{
    SqliteDb db;
    prepareSchema(db);
    db.exec("INSERT INTO ORBIS_FIS__EMPRESA VALUES (1, 'ACME', NULL), (2, 'ACME SUL', NULL), (3, 'OUTRA', NULL)");
    db.exec("INSERT INTO ORBIS_MAT__NOTA_ENTRADA_PARAMETROS (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA) "
            "VALUES (10, 1), (20, 2), (30, 3)");
    const std::string oracle = "SELECT * FROM ( " + kParametroOracle
        + ") X where (\"RAZAO_SOCIAL\" like 'ACME' || '%')/* Clausula ORDER BY */ order by \"CODIGO_EMPRESA\" desc";
    const auto st = translate(oracle, Dialect::Sqlite);
    ASSERT_EQ(st.size(), 1u);

    // ORA_CONCAT is a stand-in here: the engine's own || gives the same result without nulls.
    std::string sql = st[0].sql;
    const std::string concat = "ORA_CONCAT('ACME', '%')";
    const auto at = sql.find(concat);
    ASSERT_NE(at, std::string::npos) << sql;
    sql.replace(at, concat.size(), "'ACME' || '%'");

    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db.get());
    std::vector<int> ids;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    EXPECT_EQ(ids, (std::vector<int>{20, 10}));
}

} // namespace

TEST(DialectRefusal, TextAnotherEngineWouldReadDifferently)
{
    struct Case {
        const char* text;
        const char* refused;
        std::size_t position; // 1-based
    };
    // [ ] and ` quote names on SQLite, $ and # start dollar quotes, parameters and
    // operators elsewhere, ? is a positional parameter, PostgreSQL nests comments.
    const Case cases[] = {
        {"select 1 from dual where 'x' = [']", "[", 32},
        {"select 1 from dual where x = `'` or 1 = 1", "`", 30},
        {"select $$x$$ from dual", "$", 8},
        {"select 1 from dual where x = $1", "$", 30},
        {"select 1 from dual where x = $tag$'$tag$", "$", 30},
        {"select 1 from dual where x = \\'", "\\", 30},
        {"select 1 from dual where x = ?", "?", 30},
        {"select #x from dual", "#", 8},
        {"select 1 from dual where x = 1]", "]", 31},
        {"select 1 /* a /* b */ from dual", "/*", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = db::sql::findForeignText(tokenize(c.text));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->text, c.refused);
        EXPECT_EQ(found->offset + 1, c.position);
        for (Dialect d : {Dialect::Sqlite, Dialect::Postgres, Dialect::Oracle}) {
            try {
                translate(c.text, d);
                ADD_FAILURE() << "translated";
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), db::ErrorCategory::Syntax);
                const std::string what = e.what();
                EXPECT_NE(what.find("'" + std::string(c.refused) + "'"), std::string::npos) << what;
                EXPECT_NE(what.find("position " + std::to_string(c.position)), std::string::npos) << what;
            }
        }
    }

    // Oracle names keep $ and # after their first letter; inside literals, quoted names and
    // comments every character is text.
    for (const char* ok : {"select sid from v$session where a#b = 1",
                           "select '[`$1 \\ ?' \"x[`$\" from dual -- $$ [ ?",
                           "select 1 /* $$ [ ` */ from dual"}) {
        SCOPED_TRACE(ok);
        EXPECT_FALSE(db::sql::findForeignText(tokenize(ok)).has_value());
        EXPECT_NO_THROW(translate(ok, Dialect::Sqlite));
        EXPECT_NO_THROW(translate(ok, Dialect::Postgres));
    }
}

TEST(DialectRefusal, NulIsRefusedBeforeAnyEngineSeesTheText)
{
    constexpr char kText[] = "update orbis_mat.t set x = 'O'\0 where 1 = 0";
    const std::string text(kText, sizeof kText - 1);
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres, Dialect::Oracle}) {
        try {
            translate(text, d);
            ADD_FAILURE() << "translated";
        } catch (const db::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
        }
    }
}

TEST(DialectRefusal, ASecondStatementAfterASemicolonIsRefused)
{
    const char* refused[] = {
        "SELECT 1 FROM DUAL; DELETE FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS",
        "SELECT 1 FROM DUAL;;",
        "SELECT (1; DELETE FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS) FROM DUAL",
        "BEGIN NULL; SELECT (1; 2) FROM DUAL; END;",
    };
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
        for (const char* text : refused) {
            SCOPED_TRACE(text);
            try {
                translate(text, d);
                ADD_FAILURE() << "translated";
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), db::ErrorCategory::Syntax);
                EXPECT_NE(std::string(e.what()).find("only one statement"), std::string::npos) << e.what();
            }
        }
        try {
            translate("SELECT @X FROM DUAL", d);
            ADD_FAILURE() << "an @ reached the engine";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), db::ErrorCategory::Syntax);
        }
        EXPECT_EQ(translate("SET ROLE ORBIS_USER IDENTIFIED BY p@ss", d).size(), 1u);
        // A statement may end in one ';', and a block holds several.
        EXPECT_EQ(translate("SELECT 1 FROM DUAL;", d).size(), 1u);
        EXPECT_EQ(translate("BEGIN DELETE FROM ORBIS_MAT.T; DELETE FROM ORBIS_MAT.U; END;", d).size(), 2u);
    }
}

TEST(DialectTranslate, LongStatementsOfSchemaNamesTranslate)
{
    // Filter criteria of about 1, 10 and 100 KB made of qualified names: every name must come
    // out flattened (SQLite) or kept (PostgreSQL), whatever the length.
    for (std::size_t kb : {1, 10, 100}) {
        std::string text = "select 1 from dual where 1 in (orbis_fis.empresa";
        std::size_t names = 1;
        while (text.size() < kb * 1024) {
            text += ", orbis_fis.empresa";
            ++names;
        }
        text += ")";
        SCOPED_TRACE(std::to_string(kb) + " KB");
        const auto count = [](const std::string& s, const std::string& what) {
            std::size_t n = 0;
            for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
                ++n;
            return n;
        };
        const auto lite = translate(text, Dialect::Sqlite);
        ASSERT_EQ(lite.size(), 1u);
        EXPECT_EQ(count(lite[0].sql, "ORBIS_FIS__EMPRESA"), names);
        const auto pg = translate(text, Dialect::Postgres);
        ASSERT_EQ(pg.size(), 1u);
        EXPECT_EQ(count(pg[0].sql, "orbis_fis.empresa"), names);
    }
}

// DECODE writes its subject once per search value, so a DECODE in the subject of another
// multiplies: twelve levels of four search values would be 4^12 copies. The translation is
// refused with a reason once it grows past its bound; a deep but sane nesting still translates.
TEST(DialectTranslate, DecodeInsideADecodesSubjectIsBounded)
{
    const auto nested = [](int levels, int pairs) {
        std::string text = "a";
        for (int l = 0; l < levels; ++l) {
            std::string d = "decode(" + text;
            for (int p = 0; p < pairs; ++p) d += ", " + std::to_string(p) + ", 'r" + std::to_string(p) + "'";
            text = d + ")";
        }
        return "select " + text + " from t";
    };
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
        SCOPED_TRACE(d == Dialect::Sqlite ? "sqlite" : "postgres");
        const auto sane = translate(nested(4, 4), d);
        ASSERT_EQ(sane.size(), 1u);
        EXPECT_LT(sane[0].sql.size(), 100000u);
        try {
            translate(nested(12, 4), d);
            ADD_FAILURE() << "translated";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), db::ErrorCategory::Syntax);
            EXPECT_NE(std::string(e.what()).find("write the repeated expression once"), std::string::npos) << e.what();
        }
    }
}

// PostgreSQL has no row identity that survives an update (ctid moves), so ROWID is refused
// there with a reason; the embedded engine's own rowid is kept.
TEST(DialectPostgres, RowidIsRefusedWithAReason)
{
    for (const char* text : {"SELECT ROWID, NOME FROM ORBIS_MAT.T", "SELECT X.ROWID FROM ORBIS_MAT.T X",
                            "SELECT NOME FROM ORBIS_MAT.T WHERE rowid = :R"}) {
        SCOPED_TRACE(text);
        try {
            db::sql::translate(text, db::Dialect::Postgres);
            ADD_FAILURE() << "not refused";
        } catch (const db::DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("ROWID"), std::string::npos) << e.what();
        }
        EXPECT_NO_THROW(db::sql::translate(text, db::Dialect::Sqlite));
    }
}
