// What a filter typed by a user may call: every spelling an engine resolves to one routine
// comes to the same canonical name, and only the listed ones pass.

#include "db/dialect.h"
#include "db/filter_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using db::sql::canonicalFunctionName;
using db::sql::findDisallowedFunction;
using db::sql::functionCalls;
using db::sql::isAllowedFilterFunction;
using db::sql::tokenize;

TEST(FilterPolicy, SpellingsComeToOneNameAndOnlyListedNamesPass)
{
    struct Case {
        const char* spelled;
        const char* canonical;
        bool allowed;
    };
    const Case cases[] = {
        // Built-ins the dialect translates, in any case, quoted or not.
        {"NVL", "NVL", true},
        {"to_char", "TO_CHAR", true},
        {"\"trunc\"", "TRUNC", true},
        {"SYSDATE", "SYSDATE", true},
        {"Coalesce", "COALESCE", true},
        // Schema-qualified built-ins are other names: nothing a filter needs.
        {"pg_catalog.upper", "PG_CATALOG.UPPER", false},
        {"main.upper", "MAIN.UPPER", false},
        {"SYS.NVL", "SYS.NVL", false},
        // The server's readers, as written in Oracle and as each engine spells them.
        {"ORBIS.PKG_ORBIS.GET_EMPRESA", "ORBIS.PKG_ORBIS.GET_EMPRESA", true},
        {"ORBIS__PKG_ORBIS__GET_EMPRESA", "ORBIS.PKG_ORBIS.GET_EMPRESA", true},
        {"orbis.pkg_orbis__get_empresa", "ORBIS.PKG_ORBIS.GET_EMPRESA", true},
        {"ORBIS . \"PKG_ORBIS\" . get_empresa", "ORBIS.PKG_ORBIS.GET_EMPRESA", true},
        {"orbis.pkg_orbis__get_no_delete", "ORBIS.PKG_ORBIS.GET_NO_DELETE", true},
        {"ORBIS.PERMISSAO_EMPRESA", "ORBIS.PERMISSAO_EMPRESA", true},
        {"ORBIS__PERMISSAO_EMPRESA", "ORBIS.PERMISSAO_EMPRESA", true},
        {"ORBIS.PKG_ERRO.MENSAGEM_ERRO", "ORBIS.PKG_ERRO.MENSAGEM_ERRO", true},
        // The session's company setter under every spelling.
        {"ORBIS.PKG_ORBIS.SET_EMPRESA", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"ORBIS.PKG_ORBIS__SET_EMPRESA", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"orbis.pkg_orbis__set_empresa", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"ORBIS__PKG_ORBIS__SET_EMPRESA", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"ORBIS.PKG_ORBIS.\"SET_EMPRESA\"", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"\"orbis\".\"pkg_orbis__set_empresa\"", "ORBIS.PKG_ORBIS.SET_EMPRESA", false},
        {"ORBIS.SET_NLS_PARAMETERS", "ORBIS.SET_NLS_PARAMETERS", false},
        // The inconsistency bookkeeping, even its reader: the module's statements never call it.
        {"ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA",
         "ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", false},
        {"orbis_fis.pkg_inconsistencia_contabil__zera_inconsistencia",
         "ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", false},
        {"ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES_EXISTEM",
         "ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES_EXISTEM", false},
        // The engines' own routines: sequences, session settings, large objects, locks, files.
        {"ORA_NEXTVAL", "ORA_NEXTVAL", false},
        {"nextval", "NEXTVAL", false},
        {"\"nextval\"", "NEXTVAL", false},
        {"setval", "SETVAL", false},
        {"\"set_config\"", "SET_CONFIG", false},
        {"pg_catalog.set_config", "PG_CATALOG.SET_CONFIG", false},
        {"lo_create", "LO_CREATE", false},
        {"lo_import", "LO_IMPORT", false},
        {"pg_advisory_lock", "PG_ADVISORY_LOCK", false},
        {"pg_sleep", "PG_SLEEP", false},
        {"randomblob", "RANDOMBLOB", false},
        {"zeroblob", "ZEROBLOB", false},
        {"load_extension", "LOAD_EXTENSION", false},
        {"sqlite_version", "SQLITE_VERSION", false},
        {"ORA_SET_ROLE", "ORA_SET_ROLE", false},
        // What the dialect makes of a built-in is not for the user to write.
        {"ORA_TO_CHAR", "ORA_TO_CHAR", false},
        // Names no routine of the list can be resolved from.
        {"\"PKG_ORBIS.GET_EMPRESA\"", "", false},
        {"\"GET EMPRESA\"", "", false},
        {"ORBIS__", "", false},
        {"__NVL", "", false},
        {"NVL.", "", false},
        {"NVL(", "", false},
        {"\xc3\x9aPPER", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelled);
        const std::string canonical = canonicalFunctionName(c.spelled);
        EXPECT_EQ(canonical, c.canonical);
        EXPECT_EQ(isAllowedFilterFunction(canonical), c.allowed);
    }
}

TEST(FilterPolicy, FindsCallsWithAndWithoutParentheses)
{
    struct Case {
        const char* text;
        std::vector<std::string> canonical;
    };
    const Case cases[] = {
        {"NVL(X.CODIGO, 0) > 0 AND CODIGO IN (SELECT 1 FROM DUAL)", {"NVL"}},
        {"EXISTS (SELECT 1 FROM DUAL) OR NOT (1 = 1) AND CODIGO BETWEEN (1) AND (2)", {}},
        {"X.CODIGO = 1 AND \"NOME\" = 'NVL(1)'", {}},
        // Oracle calls these without parentheses and the dialect does the same.
        {"ORBIS.PKG_ORBIS.GET_EMPRESA IS NULL", {"ORBIS.PKG_ORBIS.GET_EMPRESA"}},
        {"DATA < SYSDATE", {"SYSDATE"}},
        {"CODIGO < ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS.NEXTVAL", {"NEXTVAL"}},
        {"CODIGO < S.\"currval\"", {"CURRVAL"}},
        {"A.B.C = 1", {"A.B.C"}},
        // Spaces between the parts, and a quoted keyword, are still calls.
        {"ORBIS . PKG_ORBIS . SET_EMPRESA (6) IS NULL", {"ORBIS.PKG_ORBIS.SET_EMPRESA"}},
        {"\"exists\"(1) = 1", {"EXISTS"}},
        {"(X).\"nextval\"('s') > 0", {"NEXTVAL"}},
        // A type's size after AS is no call; the same word elsewhere is.
        {"CAST(CODIGO AS NUMBER(10)) > NUMBER(1)", {"CAST", "NUMBER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> found;
        for (const auto& call : functionCalls(tokenize(c.text)))
            found.push_back(call.canonical);
        EXPECT_EQ(found, c.canonical);
    }

    const auto refused = findDisallowedFunction(tokenize("NVL(CODIGO, 0) = 1 AND \"set_config\"('a', 'b', false) IS NULL"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->spelled, "\"set_config\"");
    EXPECT_EQ(refused->offset, 23u);
    EXPECT_FALSE(findDisallowedFunction(tokenize("UPPER(NOME) LIKE 'A%' AND ORBIS.PERMISSAO_EMPRESA(1) = 1")));
}

// The built-ins the policy takes for translated must be the ones the dialect translates.
TEST(FilterPolicy, TranslatedBuiltInsAreTranslatedByTheDialect)
{
    for (const char* name : {"NVL", "SUBSTR", "INSTR", "TO_CHAR", "TO_DATE", "TRUNC", "UPPER", "LOWER", "TRIM", "LENGTH"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isAllowedFilterFunction(name));
        const auto st = db::sql::translate(std::string("SELECT ") + name + "(X) FROM DUAL", db::Dialect::Sqlite);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_NE(st[0].sql.find(std::string("ORA_") + name + "("), std::string::npos) << st[0].sql;
    }
}

} // namespace
