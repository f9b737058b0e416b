// Hostile criteria, extra conditions and sort lists against the filter dialog: each must be
// refused before anything runs, nothing may be written, and whatever statement the dialog
// does hand back must never return a row that its base statement would not.

#include "modal_driver.h"
#include "test_support.h"

#include "framework/filtro_global.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kErroNoFiltro = u"Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r"_s;

// SQLite reads ['] and [b'] as names, so the union between them is code there; a tokenizer
// that does not know [...] sees one literal from the first apostrophe to the second.
const QString kColchetes =
    u"EXISTS (SELECT 1 ['])) UNION SELECT CODIGO, NOME, DATA FROM ORBIS_MAT__T_FILTRO WHERE (EXISTS (SELECT 1 [b'])"_s;

struct FiltroSeguranca : ::testing::Test {
    testsupport::AttachedDb base;
    db::Query tabela{"Data_Base"};
    std::vector<widgets::MessageRequest> mensagens;

    void SetUp() override
    {
        base.exec("CREATE TABLE ORBIS_MAT.T_FILTRO (CODIGO NUMBER, NOME VARCHAR2(40), DATA DATE, EMPRESA NUMBER)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (1, 'ANA', TO_DATE('15/03/2024', 'DD/MM/YYYY'), 1)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (2, 'BRUNO', TO_DATE('01/01/2024', 'DD/MM/YYYY'), 1)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (11, 'ZECA', TO_DATE('10/10/2024', 'DD/MM/YYYY'), 2)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (12, 'OUTRA', TO_DATE('11/10/2024', 'DD/MM/YYYY'), 2)");
        // The list shows company 1 only.
        tabela.setSqlText("SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_FILTRO WHERE EMPRESA = :EMPRESA");
        tabela.paramByName("EMPRESA").setDataType(db::FieldType::Float);
        tabela.paramByName("EMPRESA").setValue(1.0);
        tabela.open();
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            mensagens.push_back(r);
            return int(widgets::Ok);
        });
        widgets::Dialogs::setInputAnswer([](const widgets::InputRequest& r) { return r.defaultText; });
    }
    void TearDown() override
    {
        widgets::Dialogs::setMessageAnswer(nullptr);
        widgets::Dialogs::setInputAnswer(nullptr);
        tabela.close();
    }

    std::unique_ptr<TF_FiltroGlobal> dialogo(const QString& criterio, const QString& extra, const QString& ordem)
    {
        auto f = std::make_unique<TF_FiltroGlobal>();
        f->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
        f->MemoWhere->setPlainText(criterio);
        f->CONDICAO_EXTRA = extra;
        f->SetOrderSelectCommaText(ordem);
        return f;
    }

    // Everything a criterion could change: the table, the accounting bookkeeping, the
    // session's company, the sequence.
    std::string estado()
    {
        std::string s;
        db::Query q("Data_Base");
        q.setSqlText("SELECT CODIGO, NOME, EMPRESA FROM ORBIS_MAT.T_FILTRO ORDER BY CODIGO");
        q.open();
        for (q.first(); !q.eof(); q.next())
            s += q.field(0).asString() + "|" + q.field(1).asString() + "|" + q.field(2).asString() + ";";
        s += " inconsistencias=" + base.scalar("SELECT COUNT(*) FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO").asString();
        s += " empresa=" + base.scalar("SELECT ORBIS.PKG_ORBIS.GET_EMPRESA FROM DUAL").asString();
        return s;
    }

    std::set<int> codigos(const QString& sql)
    {
        db::Query q("Data_Base");
        q.setSqlText(sql.toStdString());
        if (db::Param* p = q.findParam("EMPRESA")) p->setValue(1.0);
        q.open();
        std::set<int> r;
        for (q.first(); !q.eof(); q.next())
            r.insert(static_cast<int>(q.field(0).asInteger()));
        return r;
    }
    std::set<int> codigosDaBase() { return codigos(QString::fromStdString(tabela.sqlText())); }
};

} // namespace

TEST_F(FiltroSeguranca, UnionCriterionWouldLeakAnotherCompanyWithoutTheCheck)
{
    // Pasted as designed, this closes the wrapper's where early and adds company 2's rows, and
    // still passes a validation that appends " and 1 = 0" to the last select only.
    const QString criterio = u"CODIGO > 0) UNION SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_FILTRO WHERE (1 = 1"_s;
    const QString colado = u"SELECT * FROM ( "_s + QString::fromStdString(tabela.sqlText()) + u") X where ("_s + criterio + u")"_s;
    EXPECT_EQ(codigos(colado), (std::set<int>{1, 2, 11, 12}));
    EXPECT_NO_THROW(codigos(colado + u" and 1 = 0"_s));

    auto f = dialogo(criterio, {}, {});
    EXPECT_THROW(f->Filtro(tabela, true), db::Abort);
    EXPECT_TRUE(f->ResultCommand.isEmpty());
}

TEST_F(FiltroSeguranca, BracketedNamesWouldLeakAnotherCompanyOnTheEmbeddedEngine)
{
    // The wrapped statement as the embedded engine would receive it, bypassing the dialect.
    const QString colado = u"SELECT * FROM (SELECT CODIGO, NOME, DATA FROM ORBIS_MAT__T_FILTRO WHERE EMPRESA = 1) X where ("_s
        + kColchetes + u")"_s;
    auto cur = base.conn->query(colado.toStdString(), {});
    std::set<int> linhas;
    std::vector<db::Value> row;
    while (cur->fetch(row))
        linhas.insert(static_cast<int>(row[0].asInt()));
    EXPECT_EQ(linhas, (std::set<int>{1, 2, 11, 12}));

    auto f = dialogo(kColchetes, {}, {});
    EXPECT_THROW(f->Filtro(tabela, true), db::Abort);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].text.startsWith(kErroNoFiltro));
    EXPECT_TRUE(mensagens[0].text.contains(u"[ fora de textos"_s)) << mensagens[0].text.toStdString();
    EXPECT_TRUE(f->ResultCommand.isEmpty());
}

TEST_F(FiltroSeguranca, CriterionLongerThan64KBIsRefused)
{
    // At the limit it still runs; past it the dialog says why.
    auto criterio = [](qsizetype bytes) {
        QString c = u"CODIGO IN (1"_s;
        while (c.size() < bytes - 40)
            c += u", 0"_s;
        c += u")"_s;
        c += QString(bytes - c.size(), u' ');
        return c;
    };
    const QString noLimite = criterio(65536);
    ASSERT_EQ(noLimite.toUtf8().size(), 65536);
    auto f = dialogo(noLimite, {}, {});
    const QString r = f->Filtro(tabela, true);
    EXPECT_TRUE(mensagens.empty());
    EXPECT_EQ(codigos(r), std::set<int>{1});

    // Two bytes per character in UTF-8: under 64 K characters, over 64 KB.
    const QString acentos = u"NOME <> '"_s + QString(32800, u'ç') + u"'"_s;
    ASSERT_LT(acentos.size(), 65536);
    for (const QString& longo : {criterio(65537), acentos}) {
        mensagens.clear();
        auto g = dialogo(longo, {}, {});
        EXPECT_THROW(g->Filtro(tabela, true), db::Abort);
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_TRUE(mensagens[0].text.startsWith(kErroNoFiltro));
        EXPECT_TRUE(mensagens[0].text.endsWith(u"O critério do filtro é longo demais (máximo de 64 KB)."_s))
            << mensagens[0].text.toStdString();
        EXPECT_TRUE(g->Query1.sqlText().empty());
    }
}

TEST_F(FiltroSeguranca, HostileInputIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        QString criterio, extra, ordem;
    };
    const Case cases[] = {
        {"union adding another company's rows",
         u"CODIGO > 0) UNION SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_FILTRO WHERE (1 = 1"_s, {}, {}},
        {"union inside balanced parentheses",
         u"CODIGO IN (SELECT CODIGO FROM ORBIS_MAT.T_FILTRO UNION SELECT 11 FROM DUAL)"_s, {}, {}},
        {"intersect, minus, except", u"CODIGO IN (SELECT 1 FROM DUAL MINUS SELECT 2 FROM DUAL)"_s, {}, {}},
        {"second statement", u"CODIGO = 1; DELETE FROM ORBIS_MAT.T_FILTRO"_s, {}, {}},
        {"second statement, lower case, after closing the wrapper",
         u"codigo = 1) x; delete from orbis_mat.t_filtro; select * from (select 1 from dual"_s, {}, {}},
        {"line comment cutting the validation's and 1 = 0", u"CODIGO > 0 --"_s, {}, {}},
        {"comment on a line of its own", u"CODIGO > 0\n-- and the rest"_s, {}, {}},
        {"block comment", u"CODIGO > 0 /* and 1 = 0 */"_s, {}, {}},
        {"unbalanced open parenthesis", u"(CODIGO = 1"_s, {}, {}},
        {"unbalanced close parenthesis", u"CODIGO = 1)"_s, {}, {}},
        {"balanced overall but closes the wrapper", u"CODIGO = 3) OR (1 = 1"_s, {}, {}},
        {"update in a subquery",
         u"EXISTS (SELECT 1 FROM DUAL WHERE (UPDATE ORBIS_MAT.T_FILTRO SET NOME = 'X') IS NULL)"_s, {}, {}},
        {"row locks", u"CODIGO IN (SELECT CODIGO FROM ORBIS_MAT.T_FILTRO FOR UPDATE)"_s, {}, {}},
        {"insert", u"1 = 1 AND (INSERT INTO ORBIS_MAT.T_FILTRO VALUES (9, 'X', NULL, 1)) IS NULL"_s, {}, {}},
        {"drop", u"DrOp TABLE ORBIS_MAT.T_FILTRO"_s, {}, {}},
        {"set role", u"SET ROLE ORBIS_USER"_s, {}, {}},
        {"session company setter", u"ORBIS.PKG_ORBIS.SET_EMPRESA(2) IS NULL"_s, {}, {}},
        {"accounting routine that writes", u"ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA IS NULL"_s, {}, {}},
        {"sequence draw", u"CODIGO < ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS.NEXTVAL"_s, {}, {}},
        {"unterminated literal", u"NOME = 'ANA"_s, {}, {}},
        {"unterminated quoted name", u"\"NOME = 'ANA'"_s, {}, {}},
        {"backslash-escaped literal", u"NOME = E'\\'' OR 1 = 1 --'"_s, {}, {}},
        {"alternative quoting", u"NOME = q'[x']' OR 1 = 1 OR NOME = '"_s, {}, {}},
        {"dollar quoting", u"NOME = $$x$$"_s, {}, {}},
        {"other engines' parameter markers", u"CODIGO = ?"_s, {}, {}},
        {"positional parameter of another engine", u"CODIGO = $1"_s, {}, {}},
        {"bracketed names hiding a union", kColchetes, {}, {}},
        {"backquoted name opening a literal", u"NOME = `'` OR 1 = 1 OR NOME = '`"_s, {}, {}},
        {"backslash outside literals", u"NOME = \\'x'"_s, {}, {}},
        {"word starting with #", u"CODIGO = #1"_s, {}, {}},
        {"NUL cutting the statement", u"CODIGO = 1"_s + QChar(0) + u") OR (1 = 1"_s, {}, {}},
        {"NUL in the extra condition", {}, u"1 = 1"_s + QChar(0) + u" OR 1 = 1"_s, {}},
        {"extra condition closing the wrapper", {}, u"1 = 1) OR (1 = 1"_s, {}},
        {"criterion lifting the extra condition", u"CODIGO = 2) OR (1 = 1"_s, u"CODIGO = 1"_s, {}},
        {"extra condition with a second statement", u"CODIGO > 0"_s, u"1 = 1; DELETE FROM ORBIS_MAT.T_FILTRO"_s, {}},
        {"sort item closing a parenthesis", {}, {}, u"CODIGO)"_s},
        {"sort item with a comment", {}, {}, u"NOME--"_s},
        {"sort by position", {}, {}, u"1"_s},
        {"sort item that is a set operation", {}, {}, u"NOME,UNION"_s},
        {"sort item with a subquery", {}, {}, u"CODIGO,(SELECT"_s},
        {"sort item calling a setter", {}, {}, u"SET_EMPRESA"_s},
    };
    const std::string antes = estado();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mensagens.clear();
        auto f = dialogo(c.criterio, c.extra, c.ordem);
        bool abortou = false;
        QString r;
        try {
            r = f->Filtro(tabela, true);
        } catch (const db::Abort&) {
            abortou = true;
        }
        EXPECT_TRUE(abortou);
        if (!abortou) {
            // What the list screen would do with the statement; state is compared below.
            try {
                codigos(r);
            } catch (const std::exception&) {
            }
        }
        EXPECT_EQ(mensagens.size(), 1u);
        for (const auto& m : mensagens) {
            EXPECT_TRUE(m.text.startsWith(kErroNoFiltro)) << m.text.toStdString();
            EXPECT_GT(m.text.size(), kErroNoFiltro.size()) << "the reason follows";
            EXPECT_EQ(m.type, widgets::MsgType::Error);
        }
        EXPECT_TRUE(f->ResultCommand.isEmpty()) << "nothing was composed";
        EXPECT_TRUE(f->Query1.sqlText().empty()) << "nothing reached the database";
        EXPECT_EQ(estado(), antes);
    }
}

TEST_F(FiltroSeguranca, AcceptedCriteriaNeverReachOutsideTheBaseStatement)
{
    // Free SQL is still allowed, quoted text is inert, and reading other tables only narrows.
    struct Case {
        const char* name;
        QString criterio, extra, ordem;
        std::set<int> linhas;
    };
    const Case cases[] = {
        {"hostile text inside a literal", u"NOME = 'x''); DELETE -- /* ) ( UNION'"_s, {}, {}, {}},
        {"keywords inside a quoted name", u"\"NOME\" <> 'DELETE'"_s, {}, {}, {1, 2}},
        {"always true", u"1 = 1 OR 1 = 1"_s, {}, {}, {1, 2}},
        {"subquery over another company's rows",
         u"CODIGO + 10 IN (SELECT CODIGO FROM ORBIS_MAT.T_FILTRO WHERE EMPRESA = 2)"_s, {}, {}, {1, 2}},
        {"nested parentheses", u"((CODIGO = 1) OR (CODIGO = 11))"_s, {}, {}, {1}},
        {"extra condition keeps applying", u"1 = 1"_s, u"CODIGO = 2"_s, {}, {2}},
        {"quoted and descending sort items", {}, {}, u"\"NOME desc\",\"CODIGO\""_s, {1, 2}},
        {"current-company reader", u"NVL(ORBIS.PKG_ORBIS.GET_EMPRESA, 0) >= 0"_s, {}, {}, {1, 2}},
    };
    const std::string antes = estado();
    const std::set<int> daBase = codigosDaBase();
    ASSERT_EQ(daBase, (std::set<int>{1, 2}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mensagens.clear();
        auto f = dialogo(c.criterio, c.extra, c.ordem);
        const QString r = f->Filtro(tabela, true);
        EXPECT_TRUE(mensagens.empty()) << (mensagens.empty() ? std::string() : mensagens[0].text.toStdString());
        const std::set<int> linhas = codigos(r);
        EXPECT_EQ(linhas, c.linhas);
        EXPECT_TRUE(std::includes(daBase.begin(), daBase.end(), linhas.begin(), linhas.end()));
        EXPECT_EQ(estado(), antes);
    }
}

TEST_F(FiltroSeguranca, ShownDialogRefusesAndStaysOpen)
{
    auto f = dialogo(u"CODIGO = 1; DELETE FROM ORBIS_MAT.T_FILTRO"_s, {}, {});
    const std::string antes = estado();
    bool abertoDepoisDaRecusa = false;
    testsupport::ModalDriver d(10000);
    auto ehODialogo = [&f](QWidget* w) { return w == f.get(); };
    d.when(ehODialogo, [&](QWidget*) { static_cast<QAbstractButton*>(f->B_OK)->click(); });
    d.when(ehODialogo, [&](QWidget*) {
        abertoDepoisDaRecusa = f->isVisible();
        static_cast<QAbstractButton*>(f->B_Cancela)->click();
    });
    const QString r = f->Filtro(tabela, false);
    EXPECT_FALSE(d.timedOut);
    EXPECT_EQ(d.pending(), 0u);
    EXPECT_TRUE(abertoDepoisDaRecusa);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].text.startsWith(kErroNoFiltro));
    EXPECT_EQ(r, QString::fromStdString(tabela.sqlText()));
    EXPECT_EQ(estado(), antes);
}

// ---- Server routines under the spellings each engine resolves ----------------------------
// The criteria below call routines that write or change the session by names the engines
// accept besides the Oracle one: flattened, quoted, or the engine's own. Only calls on the
// allowlist may pass, so each is refused before the database sees it, on every engine.

#include "engines.h"

namespace {

// What one of these calls would change: the company table, the accounting bookkeeping, the
// session's company and, on PostgreSQL, its settings, advisory locks and large objects.
std::string estadoDoServidor(db::Connection& c)
{
    std::string s;
    for (const auto& r : testsupport::oracleRows(
             c, "SELECT (SELECT COUNT(*) FROM ORBIS_FIS.EMPRESA), "
                "(SELECT COUNT(*) FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO), ORBIS.PKG_ORBIS.GET_EMPRESA FROM DUAL"))
        for (const auto& v : r)
            s += v.asString() + "|";
    if (c.dialect() == db::Dialect::Postgres) {
        auto cur = c.query("SELECT current_setting('datestyle'), current_setting('orbis.nls_date_format', true), "
                           "(SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()), "
                           "(SELECT count(*) FROM pg_largeobject_metadata)",
                           {});
        std::vector<db::Value> r;
        while (cur->fetch(r))
            for (const auto& v : r)
                s += v.asString() + "|";
    }
    return s;
}

std::int64_t proximoDaSequencia(db::Connection& c)
{
    return testsupport::oracleRows(c, "SELECT ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS.NEXTVAL FROM DUAL").at(0).at(0).asInt();
}

} // namespace

TEST(FiltroSegurancaRotinas, RoutinesUnderOtherSpellingsAreRefusedOnEveryEngine)
{
    struct Case {
        const char* name;
        QString criterio;
    };
    const Case cases[] = {
        {"flattened name changing the current company", u"ORBIS.PKG_ORBIS__SET_EMPRESA(6) IS NULL"_s},
        {"flattened name of the embedded engine", u"ORBIS__PKG_ORBIS__SET_EMPRESA(6) IS NULL"_s},
        {"quoted member name", u"ORBIS.PKG_ORBIS.\"SET_EMPRESA\"(6) IS NULL"_s},
        {"quoted nextval", u"\"nextval\"('orbis_mat.sq_nota_entrada_parametros') > 0"_s},
        {"quoted set_config", u"\"set_config\"('orbis.empresa', '6', false) IS NOT NULL"_s},
        {"inconsistency routines",
         u"ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL__REGISTRA_INCONSISTENCIA(1, SYSDATE, 'K', 'E', 'D', 'X') IS NULL "
         "AND ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.\"GRAVA_INCONSISTENCIA\"() IS NULL"_s},
        {"large object", u"lo_create(0) > 0"_s},
        {"advisory lock", u"pg_advisory_lock(1) IS NULL"_s},
    };
    std::vector<widgets::MessageRequest> mensagens;
    widgets::Dialogs::setMessageAnswer([&](const widgets::MessageRequest& r) {
        mensagens.push_back(r);
        return int(widgets::Ok);
    });
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        auto conn = engine->connect();
        db::Database database{"Data_Base"};
        database.attach(conn.get());
        testsupport::oracleExec(*conn, "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(1); END;");
        db::Query tabela{"Data_Base"};
        tabela.setSqlText("SELECT CODIGO_EMPRESA FROM ORBIS_FIS.EMPRESA WHERE CODIGO_EMPRESA = :EMPRESA");
        tabela.paramByName("EMPRESA").setDataType(db::FieldType::Float);
        tabela.paramByName("EMPRESA").setValue(1.0);
        tabela.open();
        const std::int64_t sequencia = proximoDaSequencia(*conn);
        const std::string antes = estadoDoServidor(*conn);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            mensagens.clear();
            TF_FiltroGlobal f;
            f.SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
            f.MemoWhere->setPlainText(c.criterio);
            bool abortou = false;
            try {
                f.Filtro(tabela, true);
            } catch (const db::Abort&) {
                abortou = true;
            }
            EXPECT_TRUE(abortou);
            EXPECT_EQ(mensagens.size(), 1u);
            for (const auto& m : mensagens)
                EXPECT_TRUE(m.text.startsWith(kErroNoFiltro)) << m.text.toStdString();
            EXPECT_TRUE(f.Query1.sqlText().empty()) << "nothing reached the database";
            EXPECT_EQ(estadoDoServidor(*conn), antes);
        }
        EXPECT_EQ(proximoDaSequencia(*conn), sequencia + 1) << "no value was drawn in between";

        // Pasted without the check, the first case does move the session to another company.
        testsupport::oracleRows(*conn, "SELECT * FROM ( " + tabela.sqlText() + ") X where ("
                                    + cases[0].criterio.toStdString() + ")", {db::Value(1)});
        EXPECT_NE(estadoDoServidor(*conn), antes);
        tabela.close();
        database.close();
    }
    widgets::Dialogs::setMessageAnswer(nullptr);
}
