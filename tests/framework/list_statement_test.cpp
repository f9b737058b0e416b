// The list statements' text, without a screen: what a title click, a filter and a column
// search make of a statement, to the blank, and how each finds its place again in what an
// earlier rewrite left.

#include "framework/list_statement.h"

#include "db/query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Linhas = std::vector<std::string>;

const std::string kOrderBy = "/* Clausula ORDER BY */";
const std::string kWhere = "/* Clausula WHERE */";

// The statement text a query gives for its lines: each line, the last included, ends in CR LF.
QString texto(const Linhas& l) { return QString::fromStdString(db::UpdateSql::joinLines(l)); }

} // namespace

TEST(ListStatement, ListTitleClicksWrapOnceCutAtTheMarkerAndAlternate)
{
    const Linhas tabela = {"SELECT * FROM T"};
    const Linhas asc = {"SELECT * FROM (SELECT * FROM T", ") X", kOrderBy, "ORDER BY \"CODIGO\" ASC /* ORDER ASC */"};
    const Linhas desc = {"SELECT * FROM (SELECT * FROM T", ") X", kOrderBy, "ORDER BY \"CODIGO\" DESC /* ORDER DESC */"};
    struct Case {
        const char* name;
        QString texto, campo;
        Linhas esperadas;
    };
    const Case cases[] = {
        {"first click wraps as X, ascending", texto(tabela), u"CODIGO"_s, asc},
        {"second click on the column: descending, wrapped once", texto(asc), u"CODIGO"_s, desc},
        {"third click: ascending again", texto(desc), u"CODIGO"_s, asc},
        {"another column starts ascending", texto(desc), u"NOME"_s,
         {"SELECT * FROM (SELECT * FROM T", ") X", kOrderBy, "ORDER BY \"NOME\" ASC /* ORDER ASC */"}},
        {"a quote in the name is doubled", texto(tabela), u"A\"B"_s,
         {"SELECT * FROM (SELECT * FROM T", ") X", kOrderBy, "ORDER BY \"A\"\"B\" ASC /* ORDER ASC */"}},
        {"a lower-case order by is not the click's own", texto({"SELECT * FROM T order by \"CODIGO\" ASC /* ORDER ASC */"}),
         u"CODIGO"_s,
         {"SELECT * FROM (SELECT * FROM T order by \"CODIGO\" ASC /* ORDER ASC */", ") X", kOrderBy,
          "ORDER BY \"CODIGO\" ASC /* ORDER ASC */"}},
        // What the filter dialog returns: one line, the marker right after the criterion.
        {"after a filter with a sort: its sort goes, its criterion stays",
         u"SELECT * FROM ( SELECT * FROM T\r\n) X where (A > 1)/* Clausula ORDER BY */ order by NOME\r\n"_s, u"CODIGO"_s,
         {"SELECT * FROM ( SELECT * FROM T", ") X where (A > 1)", kOrderBy, "ORDER BY \"CODIGO\" ASC /* ORDER ASC */"}},
        {"after a filter without a sort: wrapped once more",
         u"SELECT * FROM ( SELECT * FROM T\r\n) X where (A > 1)\r\n"_s, u"CODIGO"_s,
         {"SELECT * FROM (SELECT * FROM ( SELECT * FROM T", ") X where (A > 1)", ") X", kOrderBy,
          "ORDER BY \"CODIGO\" ASC /* ORDER ASC */"}},
        {"cut at the first of two markers", u"SELECT 1 FROM DUAL\r\n/* Clausula ORDER BY */\r\nX\r\n/* Clausula ORDER BY */\r\n"_s,
         u"C"_s, {"SELECT 1 FROM DUAL", kOrderBy, "ORDER BY \"C\" ASC /* ORDER ASC */"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instrucao::OrdenacaoDaLista(c.texto, c.campo), c.esperadas);
    }
}

TEST(ListStatement, CutAtTheMarkerAndTheRowRereadWrapper)
{
    EXPECT_EQ(instrucao::CorteNaMarcaOrderBy(u"A/* Clausula ORDER BY */B/* Clausula ORDER BY */"_s), u"A"_s);
    EXPECT_EQ(instrucao::CorteNaMarcaOrderBy(u"/* Clausula ORDER BY */"_s), QString());
    EXPECT_FALSE(instrucao::CorteNaMarcaOrderBy(u"SELECT 1 /* clausula order by */"_s))
        << "the marker is found as written";

    EXPECT_EQ(instrucao::LinhasDoRegistro(u"SELECT * FROM T\r\n"_s, u"ID"_s),
              (Linhas{"SELECT * FROM ( SELECT * FROM T\r\n )", " WHERE ID = :pChaveUnica"}));
}

TEST(ListStatement, FilterTestAndResultStatements)
{
    const QString base = u"SELECT * FROM ( SELECT * FROM T\r\n) X"_s;
    const QString marca = u"/* Clausula ORDER BY */ order by "_s;
    struct Case {
        const char* name;
        QString digitado, extra;
        std::optional<QString> ordem;
        QString criterio, teste, resultado; // teste and resultado after `base`
    };
    const Case cases[] = {
        {"nothing", u""_s, u""_s, std::nullopt, u""_s, u" where 1 = 0"_s, u""_s},
        {"blanks and line ends count as nothing", u" \n\t"_s, u"  "_s, std::nullopt, u""_s, u" where 1 = 0"_s, u""_s},
        {"typed criterion only", u"A > 1"_s, u""_s, std::nullopt, u"(A > 1)"_s, u" where (A > 1) and 1 = 0"_s,
         u" where (A > 1)"_s},
        {"extra condition only, untrimmed inside", u""_s, u" B = 2 "_s, std::nullopt, u"( B = 2 )"_s,
         u" where ( B = 2 ) and 1 = 0"_s, u" where ( B = 2 )"_s},
        {"both, each in parentheses, joined by AND", u"A > 1"_s, u"B = 2"_s, std::nullopt, u"(A > 1) AND (B = 2)"_s,
         u" where (A > 1) AND (B = 2) and 1 = 0"_s, u" where (A > 1) AND (B = 2)"_s},
        {"a blank typed criterion leaves the extra alone", u"   "_s, u"B = 2"_s, std::nullopt, u"(B = 2)"_s,
         u" where (B = 2) and 1 = 0"_s, u" where (B = 2)"_s},
        {"a sort alone follows the wrapper", u""_s, u""_s, u"\"CODIGO\" desc,NOME"_s, u""_s,
         u" where 1 = 0"_s + marca + u"\"CODIGO\" desc,NOME"_s, marca + u"\"CODIGO\" desc,NOME"_s},
        {"criterion and sort: no blank before the marker", u"A > 1"_s, u""_s, u"NOME"_s, u"(A > 1)"_s,
         u" where (A > 1) and 1 = 0"_s + marca + u"NOME"_s, u" where (A > 1)"_s + marca + u"NOME"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString criterio = instrucao::CriterioDoFiltro(c.digitado, c.extra);
        EXPECT_EQ(criterio, c.criterio);
        const instrucao::InstrucoesDoFiltro f = instrucao::MontaFiltro(u"SELECT * FROM T\r\n"_s, criterio, c.ordem);
        EXPECT_EQ(f.teste, base + c.teste);
        EXPECT_EQ(f.resultado, base + c.resultado);
    }
}

TEST(ListStatement, ColumnSearchLinesAndTheirRewrites)
{
    const Linhas aberta = {"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, kOrderBy};
    EXPECT_EQ(instrucao::LinhasDaPesquisa(u"SELECT A, B FROM T"_s, u""_s), aberta);
    EXPECT_EQ(instrucao::LinhasDaPesquisa(u"SELECT A, B FROM T"_s, u"  B x\"y "_s),
              (Linhas{"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, kOrderBy, "ORDER BY \"B x\"\"y\""}));

    struct Passo {
        const char* name;
        std::optional<QString> condicao; // a search with this condition, else a click on column B
        Linhas esperadas;
    };
    // One dialog's life: each step rewrites what the one before left.
    const Passo passos[] = {
        {"a search puts its condition after the WHERE marker", u"WHERE A = 1 "_s,
         {"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, "WHERE A = 1 ", kOrderBy}},
        {"a title click keeps the search", std::nullopt,
         {"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, "WHERE A = 1 ", kOrderBy, "ORDER BY \"B\""}},
        {"a second search replaces the first and keeps the order", u"WHERE A = 2 "_s,
         {"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, "WHERE A = 2 ", kOrderBy, "ORDER BY \"B\""}},
        {"a second click on the title stays ascending", std::nullopt,
         {"SELECT * FROM (", "SELECT A, B FROM T", ")", kWhere, "WHERE A = 2 ", kOrderBy, "ORDER BY \"B\""}},
    };
    Linhas linhas = aberta;
    for (const auto& p : passos) {
        SCOPED_TRACE(p.name);
        const auto novas = p.condicao ? instrucao::ComCondicao(linhas, *p.condicao) : instrucao::OrdenadasPor(linhas, u"B"_s);
        ASSERT_TRUE(novas.has_value());
        EXPECT_EQ(*novas, p.esperadas);
        linhas = *novas;
    }

    // The markers are found as the last lines holding them, so a caller's statement that
    // carries one in a comment of its own is left whole.
    const Linhas comMarca = {"SELECT * FROM (", "SELECT A FROM T /* Clausula WHERE */ /* Clausula ORDER BY */", ")",
                             kWhere, kOrderBy};
    EXPECT_EQ(instrucao::ComCondicao(comMarca, u"WHERE A = 1 "_s),
              (Linhas{"SELECT * FROM (", "SELECT A FROM T /* Clausula WHERE */ /* Clausula ORDER BY */", ")", kWhere,
                      "WHERE A = 1 ", kOrderBy}));
    EXPECT_EQ(instrucao::OrdenadasPor(comMarca, u"A"_s),
              (Linhas{"SELECT * FROM (", "SELECT A FROM T /* Clausula WHERE */ /* Clausula ORDER BY */", ")", kWhere,
                      kOrderBy, "ORDER BY \"A\""}));

    // A statement the dialog did not lay out has nowhere to put either.
    EXPECT_FALSE(instrucao::ComCondicao({"SELECT A FROM T"}, u"WHERE A = 1 "_s));
    EXPECT_FALSE(instrucao::ComCondicao({"SELECT A FROM T", kOrderBy, kWhere}, u"WHERE A = 1 "_s))
        << "the WHERE marker must come first";
    EXPECT_FALSE(instrucao::ComCondicao({"SELECT A FROM T", kWhere}, u"WHERE A = 1 "_s));
    EXPECT_FALSE(instrucao::OrdenadasPor({"SELECT A FROM T", kWhere}, u"A"_s));
}

TEST(ListStatement, MultiSelectSearchLines)
{
    struct Case {
        const char* name;
        QString condicao, situacao;
        Linhas esperadas;
    };
    const Case cases[] = {
        {"as opened", u""_s, u""_s, {"SELECT * FROM (", "SELECT A FROM T", ") T", kWhere, kOrderBy}},
        {"a search", u"WHERE A = 1 "_s, u""_s, {"SELECT * FROM (", "SELECT A FROM T", ") T", kWhere, "WHERE A = 1 ", kOrderBy}},
        {"active rows after a search", u"WHERE A = 1 "_s, instrucao::CondicaoDeSituacao(u"ATIVO"_s, true, true),
         {"SELECT * FROM (", "SELECT A FROM T", ") T", kWhere, "WHERE A = 1 ", kOrderBy, "AND ATIVO = 1"}},
        {"inactive rows without a search", u""_s, instrucao::CondicaoDeSituacao(u"SITUACAO"_s, false, false),
         {"SELECT * FROM (", "SELECT A FROM T", ") T", kWhere, kOrderBy, "WHERE SITUACAO = 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instrucao::LinhasDaPesquisaMultipla(u"SELECT A FROM T"_s, c.condicao, c.situacao), c.esperadas);
    }
}

TEST(ListStatement, CallersSearchTitleClick)
{
    struct Case {
        const char* name;
        std::string texto;
        QString campo, esperado;
    };
    const Case cases[] = {
        {"no clauses: ascending", "SELECT A FROM T\r\n", u"A"_s, u"SELECT A FROM T order by \"A\" ASC /* ORDER ASC */"_s},
        {"the same column again: descending", "SELECT A FROM T order by \"A\" ASC /* ORDER ASC */\r\n", u"A"_s,
         u"SELECT A FROM T  order by \"A\" DESC /* ORDER DESC */"_s},
        {"and ascending after that", "SELECT A FROM T  order by \"A\" DESC /* ORDER DESC */\r\n", u"A"_s,
         u"SELECT A FROM T   order by \"A\" ASC /* ORDER ASC */"_s},
        {"another column: ascending", "SELECT A FROM T order by \"A\" ASC /* ORDER ASC */\r\n", u"B"_s,
         u"SELECT A FROM T  order by \"B\" ASC /* ORDER ASC */"_s},
        {"the WHERE clause is kept, trimmed, the statement's order replaced",
         "SELECT A FROM T WHERE A LIKE :WordSearch\r\n ORDER BY B\r\n", u"A"_s,
         u"SELECT A FROM T  where A LIKE :WordSearch order by \"A\" ASC /* ORDER ASC */"_s},
        {"an order clause that is the clicked column, bare, is dropped", "SELECT A FROM T ORDER BY \"A\"\r\n", u"A"_s,
         u"SELECT A FROM T "_s},
        {"keywords inside names, literals and comments are not clauses",
         "SELECT NOWHERE FROM T /* where */ WHERE X = 'order by'\r\n", u"X"_s,
         u"SELECT NOWHERE FROM T /* where */  where X = 'order by' order by \"X\" ASC /* ORDER ASC */"_s},
        {"a statement without a final line break", "SELECT A FROM T", u"A"_s,
         u"SELECT A FROM T order by \"A\" ASC /* ORDER ASC */"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instrucao::OrdenacaoPorColuna(c.texto, c.campo), c.esperado);
    }
}
