// The multi-select search dialog driven through its widgets offscreen, on every engine of the
// run: what Open hands back (a list, an empty list, no list), the search and its single-hit
// acceptance, the active-flag panel, ticks and the three tick buttons, colours, widths, a
// statement the database refuses, hostile search values and a large result.

#include "engines.h"
#include "modal_driver.h"

#include "lookup/pesquisa_global5_report.h"

#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Dialogo = TF_PesquisaGlobal5Report;
using Lista = std::optional<QStringList>;

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Codes 1 to 7; the inactive ones are 2 and 5. Names carry a quote, a percent sign and an
// underscore, so the search must take them as text.
const char* const kLinhas[] = {
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (1, 'Ana', 'Recife', 1)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (2, 'Bruno', 'Natal', 0)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (3, 'Carla', 'Recife', 1)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (4, 'D''Avila', 'Olinda', 1)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (5, 'Eva', 'Natal', 0)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (6, '100%', 'Natal', 1)",
    "INSERT INTO ORBIS_MAT.T_PESQ5 VALUES (7, 'a_b', 'Recife', 1)",
};

const QString kMulti = u"SELECT 0 SEL, CODIGO, NOME, CIDADE FROM ORBIS_MAT.T_PESQ5 ORDER BY CODIGO"_s;
const QString kMultiAtivo = u"SELECT 0 SEL, CODIGO, NOME, CIDADE, ATIVO FROM ORBIS_MAT.T_PESQ5 ORDER BY CODIGO"_s;
const QString kSituacao = u"Informe uma das situações, \"Ativo\" ou \"Inativo\" !"_s;

// One engine: Data_Base on a user's connection, with the test tables.
struct Banco {
    testsupport::EngineDb& engine;
    std::unique_ptr<db::Connection> conn;
    db::Database database{"Data_Base"};

    explicit Banco(testsupport::EngineDb& e)
        : engine(e)
        , conn(e.connect())
    {
        database.attach(conn.get());
        exec("CREATE TABLE ORBIS_MAT.T_PESQ5 (CODIGO NUMERIC(10), NOME VARCHAR(40), CIDADE VARCHAR(40), ATIVO NUMERIC(1))");
        for (const char* l : kLinhas) exec(l);
        exec("CREATE TABLE ORBIS_MAT.T_SEGREDO5 (CODIGO NUMERIC(10), SEGREDO VARCHAR(40))");
        exec("INSERT INTO ORBIS_MAT.T_SEGREDO5 VALUES (99, 'segredo')");
        exec("CREATE TABLE ORBIS_MAT.T_INATIVOS5 (CODIGO NUMERIC(10), NOME VARCHAR(40))");
        exec("INSERT INTO ORBIS_MAT.T_INATIVOS5 VALUES (1, 'Um')");
        exec("INSERT INTO ORBIS_MAT.T_INATIVOS5 VALUES (2, 'Dois')");
    }
    ~Banco() { database.close(); }
    // Set up behind the screens' back. The tables are writable by the user, so that a value
    // that got into a statement's structure could change them.
    void exec(const std::string& sql)
    {
        if (sql.rfind("CREATE TABLE ", 0) == 0) engine.createTable(sql);
        else testsupport::oracleExec(engine.admin(), sql);
    }
    // Everything a hostile value could change.
    std::string estado()
    {
        std::string s;
        for (const auto& r : testsupport::oracleRows(*conn, "SELECT CODIGO, NOME, ATIVO FROM ORBIS_MAT.T_PESQ5 ORDER BY CODIGO"))
            s += r[0].asString() + "|" + r[1].asString() + "|" + r[2].asString() + ";";
        for (const auto& r : testsupport::oracleRows(*conn, "SELECT CODIGO, SEGREDO FROM ORBIS_MAT.T_SEGREDO5"))
            s += r[0].asString() + "|" + r[1].asString() + ";";
        return s;
    }
};

struct PesquisaReport : ::testing::Test {
    std::vector<widgets::MessageRequest> mensagens;
    std::vector<QString> erros; // what reached the application-wide handler

    void SetUp() override
    {
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            mensagens.push_back(r);
            return int(widgets::Ok);
        });
        widgets::setApplicationExceptionHandler(
            [this](QObject*, std::exception_ptr e) { erros.push_back(widgets::exceptionText(e)); });
    }
    void TearDown() override
    {
        widgets::Dialogs::setMessageAnswer(nullptr);
        widgets::setApplicationExceptionHandler(nullptr);
    }

    // Open with `acao` working the shown dialog. `mostrou` tells whether it showed at all.
    Lista abre(Dialogo& f, const std::function<void(Dialogo&)>& acao, bool* mostrou = nullptr)
    {
        testsupport::ModalDriver driver;
        bool agiu = false;
        driver.when<Dialogo>([&](Dialogo* w) {
            agiu = true;
            acao(*w);
        });
        Lista r = f.Open();
        EXPECT_FALSE(driver.timedOut) << "the dialog stayed open";
        if (mostrou) *mostrou = agiu;
        return r;
    }
};

// ---- what a clerk does, as the widgets take it (no assertions: these run inside the dialog)

QAbstractItemModel* modelo(Dialogo& f) { return f.cxGrid1->model(); }
int linhas(Dialogo& f) { return modelo(f)->rowCount(); }

// The text of a grid column in the loaded rows, in display order.
QStringList coluna(Dialogo& f, int c)
{
    QStringList r;
    for (int i = 0; i < linhas(f); ++i) r << modelo(f)->index(i, c).data().toString();
    return r;
}
std::vector<bool> marcas(Dialogo& f)
{
    std::vector<bool> r;
    r.reserve(static_cast<std::size_t>(linhas(f)));
    for (int i = 0; i < linhas(f); ++i) r.push_back(modelo(f)->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return r;
}
int contaMarcas(Dialogo& f)
{
    int n = 0;
    for (bool b : marcas(f)) n += b;
    return n;
}
// Ticks a row with the space bar on its check box.
void marca(Dialogo& f, int linha)
{
    f.cxGrid1->setFocus();
    f.cxGrid1->setCurrentIndex(modelo(f)->index(linha, 0));
    QTest::keyClick(f.cxGrid1, Qt::Key_Space);
}
QPoint centro(Dialogo& f, int linha, int col) { return f.cxGrid1->visualRect(modelo(f)->index(linha, col)).center(); }
void clica(Dialogo& f, int linha) { QTest::mouseClick(f.cxGrid1->viewport(), Qt::LeftButton, {}, centro(f, linha, 2)); }
// As the platform delivers it: press and release, then the double click.
void duploClique(Dialogo& f, int linha)
{
    QTest::mouseClick(f.cxGrid1->viewport(), Qt::LeftButton, {}, centro(f, linha, 2));
    QTest::mouseDClick(f.cxGrid1->viewport(), Qt::LeftButton, {}, centro(f, linha, 2));
}
void clicaTitulo(Dialogo& f, int col)
{
    QHeaderView* h = f.cxGrid1->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
}
// Column, operator and value, then the search as the given key or button starts it.
enum class Via { Enter, F3, Botao };
void pesquisa(Dialogo& f, const QString& col, const QString& op, const QString& valor, Via via = Via::F3)
{
    f.ComboBox1->setCurrentText(col);
    f.ComboBox2->setCurrentText(op);
    f.Word_Search->setText(valor);
    if (via == Via::Enter) {
        f.Word_Search->setFocus();
        QTest::keyClick(f.Word_Search, Qt::Key_Return);
    } else if (via == Via::F3) {
        QTest::keyClick(f.cxGrid1, Qt::Key_F3);
    } else {
        f.B_Localiza->click();
    }
}
void ok(Dialogo& f) { f.B_OK->click(); }

void multi(Dialogo& f, const QString& sql, int resultField = 1)
{
    f.parametrosPesquisa.Sql = sql;
    f.parametrosPesquisa.utilizaMultiplasSelecao = true;
    f.parametrosPesquisa.ResultField = resultField;
}

} // namespace

TEST_F(PesquisaReport, MultiSelectReturnsTheTickedRowsInDatabaseOrder)
{
    struct Caso {
        const char* nome;
        std::function<void(Dialogo&)> acao;
        Lista esperado;
    };
    const std::vector<Caso> casos = {
        {"nothing ticked, OK: an empty list", [](Dialogo& f) { ok(f); }, QStringList{}},
        {"cancel button: no list", [](Dialogo& f) { f.B_Cancela->click(); }, std::nullopt},
        {"Esc: no list",
         [](Dialogo& f) {
             f.cxGrid1->setFocus();
             QTest::keyClick(f.cxGrid1, Qt::Key_Escape);
         },
         std::nullopt},
        {"window closed: no list", [](Dialogo& f) { f.close(); }, std::nullopt},
        {"two ticks, Enter in the grid",
         [](Dialogo& f) {
             marca(f, 5);
             marca(f, 1);
             f.cxGrid1->setFocus();
             QTest::keyClick(f.cxGrid1, Qt::Key_Return);
         },
         QStringList{u"2"_s, u"6"_s}},
        {"a tick taken back",
         [](Dialogo& f) {
             marca(f, 0);
             marca(f, 3);
             marca(f, 0);
             ok(f);
         },
         QStringList{u"4"_s}},
        {"select all, then two taken back",
         [](Dialogo& f) {
             f.b_SelecionarTodos->click();
             marca(f, 0);
             marca(f, 6);
             ok(f);
         },
         QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}},
        {"invert a tick",
         [](Dialogo& f) {
             marca(f, 2);
             f.b_InverterSelecao->click();
             ok(f);
         },
         QStringList{u"1"_s, u"2"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
        {"select all, deselect all",
         [](Dialogo& f) {
             f.b_SelecionarTodos->click();
             f.b_DesmarcarTodos->click();
             ok(f);
         },
         QStringList{}},
        {"double-click ticks its row and accepts",
         [](Dialogo& f) {
             marca(f, 0);
             duploClique(f, 4);
         },
         QStringList{u"1"_s, u"5"_s}},
    };
    for (auto& engine : testsupport::engines()) {
        Banco banco(*engine);
        Dialogo dlg;
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            multi(dlg, kMulti);
            EXPECT_EQ(abre(dlg, c.acao), c.esperado);
            EXPECT_TRUE(dlg.parametrosPesquisa.Sql.isEmpty()) << "parameters reset";
            EXPECT_FALSE(dlg.parametrosPesquisa.utilizaMultiplasSelecao);
        }
        EXPECT_TRUE(erros.empty());

        // The returned column is counted from 0 in multi-select mode (SEL is column 0).
        multi(dlg, kMulti, 2);
        EXPECT_EQ(abre(dlg,
                       [](Dialogo& f) {
                           marca(f, 2);
                           ok(f);
                       }),
                  QStringList{u"Carla"_s});
        // Column 0 is SEL as ticked, not as the statement selected it.
        multi(dlg, kMulti, 0);
        EXPECT_EQ(abre(dlg,
                       [](Dialogo& f) {
                           marca(f, 1);
                           marca(f, 4);
                           ok(f);
                       }),
                  (QStringList{u"1"_s, u"1"_s}));
    }
}

TEST_F(PesquisaReport, HeaderClickSortsTheGridAndKeepsTicks)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Banco banco(*engine);
        Dialogo dlg;
        multi(dlg, kMulti);
        QStringList subindo, descendo;
        bool carlaAindaMarcada = false;
        Lista r = abre(dlg, [&](Dialogo& f) {
            marca(f, 2); // Carla, code 3
            clicaTitulo(f, 2);
            subindo = coluna(f, 2);
            clicaTitulo(f, 2);
            descendo = coluna(f, 2);
            const int carla = static_cast<int>(descendo.indexOf(u"Carla"_s));
            carlaAindaMarcada = carla >= 0 && marcas(f)[static_cast<std::size_t>(carla)];
            marca(f, static_cast<int>(descendo.indexOf(u"Eva"_s)));
            marca(f, static_cast<int>(descendo.indexOf(u"Ana"_s)));
            ok(f);
        });
        auto antes = [](const QStringList& l, const QString& a, const QString& b) { return l.indexOf(a) < l.indexOf(b); };
        EXPECT_TRUE(antes(subindo, u"Ana"_s, u"Bruno"_s) && antes(subindo, u"Bruno"_s, u"Eva"_s)) << subindo.join(u","_s).toStdString();
        EXPECT_TRUE(antes(descendo, u"Eva"_s, u"Bruno"_s) && antes(descendo, u"Bruno"_s, u"Ana"_s)) << descendo.join(u","_s).toStdString();
        EXPECT_TRUE(carlaAindaMarcada);
        // The database's order, not the grid's.
        EXPECT_EQ(r, (QStringList{u"1"_s, u"3"_s, u"5"_s}));
    }
}

TEST_F(PesquisaReport, SingleModeReturnsTheCurrentRowsColumn)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Banco banco(*engine);
        Dialogo dlg;
        dlg.parametrosPesquisa.Sql = u"SELECT CODIGO, NOME FROM ORBIS_MAT.T_PESQ5 ORDER BY CODIGO"_s;
        dlg.parametrosPesquisa.ResultField = 2;
        bool semSelecao = false, semPainel = false;
        Lista r = abre(dlg, [&](Dialogo& f) {
            semSelecao = f.cxGrid1->isColumnHidden(Dialogo::grdColunSelecionado);
            semPainel = !f.pnlMultiplasSelecao->isVisible() && !f.pnlAtivo->isVisible();
            clica(f, 3);
            ok(f);
        });
        EXPECT_TRUE(semSelecao);
        EXPECT_TRUE(semPainel);
        EXPECT_EQ(r, QStringList{u"D'Avila"_s});
    }
}

TEST_F(PesquisaReport, SingleHitAcceptsOnLaterSearchesButNotAtShowTime)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Banco banco(*engine);
        Dialogo dlg;

        // One row at show time: the dialog stays open with that row current.
        multi(dlg, u"SELECT 0 SEL, CODIGO, NOME FROM ORBIS_MAT.T_PESQ5 WHERE CODIGO = 3"_s);
        int linhasNaAbertura = -1;
        bool mostrou = false;
        Lista r = abre(dlg, [&](Dialogo& f) {
            linhasNaAbertura = linhas(f);
            ok(f);
        }, &mostrou);
        EXPECT_TRUE(mostrou);
        EXPECT_EQ(linhasNaAbertura, 1);
        EXPECT_EQ(r, QStringList{u"3"_s}) << "one row: returned ticked or not";

        // A later search that leaves one row accepts it at once, whichever way it started.
        for (Via via : {Via::Enter, Via::F3, Via::Botao}) {
            multi(dlg, kMulti);
            bool aberto = true;
            r = abre(dlg, [&](Dialogo& f) {
                pesquisa(f, u"NOME"_s, u"Contendo"_s, u"carl"_s, via);
                aberto = f.isVisible();
                if (aberto) f.B_Cancela->click();
            });
            EXPECT_FALSE(aberto);
            EXPECT_EQ(r, QStringList{u"3"_s});
        }

        // Several hits: the first row is current, Enter in the search text moved to the grid.
        multi(dlg, kMulti);
        QStringList nomes;
        bool gradeComFoco = false;
        int atual = -1;
        r = abre(dlg, [&](Dialogo& f) {
            pesquisa(f, u"CIDADE"_s, u"Iniciado"_s, u"rec"_s, Via::Enter);
            nomes = coluna(f, 2);
            gradeComFoco = f.cxGrid1->hasFocus();
            atual = f.cxGrid1->currentIndex().row();
            f.B_Cancela->click();
        });
        EXPECT_EQ(nomes, (QStringList{u"Ana"_s, u"Carla"_s, u"a_b"_s}));
        EXPECT_TRUE(gradeComFoco);
        EXPECT_EQ(atual, 0);
        EXPECT_EQ(r, std::nullopt);
        EXPECT_TRUE(erros.empty());
    }
}

TEST_F(PesquisaReport, ActiveFlagPanel)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Banco banco(*engine);
        Dialogo dlg;

        // The name found in the statement; at show only the active rows, all in black.
        multi(dlg, kMultiAtivo);
        bool painel = false;
        QStringList nomeCampo, iniciais, ambos, inativos, depoisDaMensagem;
        std::vector<QColor> cores;
        int marcadasAntes = -1, marcadasDepois = -1;
        std::size_t mensagensAntes = 0, mensagensDepois = 0;
        bool colunaAtivoOculta = false;
        QColor fundo;
        Lista r = abre(dlg, [&](Dialogo& f) {
            painel = f.pnlAtivo->isVisible();
            nomeCampo << f.parametrosPesquisa.nomeCampoAtivo;
            colunaAtivoOculta = f.cxGrid1->isColumnHidden(Dialogo::grdAtivo) && f.ComboBox1->findText(u"ATIVO"_s) < 0;
            iniciais = coluna(f, 1);
            // Inativos as well: every row, the inactive ones in red.
            f.chkInativos->click();
            ambos = coluna(f, 1);
            for (int i = 0; i < linhas(f); ++i) cores.push_back(modelo(f)->index(i, 2).data(Qt::ForegroundRole).value<QBrush>().color());
            // The selected row is white on navy: look at its painted cell, away from the text.
            clica(f, 1);
            const QRect cel = f.cxGrid1->visualRect(modelo(f)->index(1, 3));
            fundo = f.cxGrid1->viewport()->grab().toImage().pixelColor(cel.right() - 3, cel.center().y());
            // Only the inactive ones.
            f.chkAtivos->click();
            inativos = coluna(f, 1);
            marca(f, 0);
            marcadasAntes = contaMarcas(f);
            // Neither: the message, and the list and its tick stay as they were.
            mensagensAntes = mensagens.size();
            f.chkInativos->click();
            mensagensDepois = mensagens.size();
            depoisDaMensagem = coluna(f, 1);
            marcadasDepois = contaMarcas(f);
            ok(f);
        });
        EXPECT_TRUE(painel);
        EXPECT_EQ(nomeCampo, QStringList{u"ATIVO"_s});
        EXPECT_TRUE(colunaAtivoOculta);
        EXPECT_EQ(iniciais, (QStringList{u"1"_s, u"3"_s, u"4"_s, u"6"_s, u"7"_s}));
        EXPECT_EQ(ambos, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
        EXPECT_EQ(cores, (std::vector<QColor>{Qt::black, Qt::red, Qt::black, Qt::black, Qt::red, Qt::black, Qt::black}));
        EXPECT_EQ(fundo, QColor(10, 36, 106));
        EXPECT_EQ(inativos, (QStringList{u"2"_s, u"5"_s}));
        EXPECT_EQ(marcadasAntes, 1);
        ASSERT_EQ(mensagensDepois, mensagensAntes + 1);
        EXPECT_EQ(mensagens.back().text, kSituacao);
        EXPECT_EQ(mensagens.back().type, widgets::MsgType::Information);
        EXPECT_EQ(depoisDaMensagem, inativos);
        EXPECT_EQ(marcadasDepois, 1);
        EXPECT_EQ(r, QStringList{u"2"_s});

        // Without the panel every row is black.
        multi(dlg, kMulti);
        std::set<QRgb> semPainel;
        r = abre(dlg, [&](Dialogo& f) {
            for (int i = 0; i < linhas(f); ++i) semPainel.insert(modelo(f)->index(i, 2).data(Qt::ForegroundRole).value<QBrush>().color().rgb());
            ok(f);
        });
        EXPECT_EQ(semPainel, (std::set<QRgb>{QColor(Qt::black).rgb()}));

        // ATIVO only inside a longer word (the table's name): still taken for the column. The
        // statement has no such column, so the search the panel adds is refused by the
        // database, shown through the error handler, and the list stays empty; with both
        // situations checked there is no condition and the rows come.
        erros.clear();
        multi(dlg, u"SELECT 0 SEL, CODIGO, NOME FROM ORBIS_MAT.T_INATIVOS5 ORDER BY CODIGO"_s);
        painel = false;
        nomeCampo.clear();
        int vazia = -1, comAmbos = -1;
        r = abre(dlg, [&](Dialogo& f) {
            painel = f.pnlAtivo->isVisible();
            nomeCampo << f.parametrosPesquisa.nomeCampoAtivo;
            vazia = linhas(f);
            f.chkInativos->click();
            comAmbos = linhas(f);
            f.B_Cancela->click();
        });
        EXPECT_TRUE(painel);
        EXPECT_EQ(nomeCampo, QStringList{u"ATIVO"_s});
        EXPECT_EQ(vazia, 0);
        EXPECT_EQ(erros.size(), 1u);
        EXPECT_EQ(comAmbos, 2);
        EXPECT_EQ(r, std::nullopt);
        erros.clear();
    }
}

TEST_F(PesquisaReport, NewSearchClearsTicks)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Banco banco(*engine);
        Dialogo dlg;
        multi(dlg, kMulti);
        int antes = -1, depois = -1, depoisDeTodas = -1;
        Lista r = abre(dlg, [&](Dialogo& f) {
            marca(f, 0);
            marca(f, 2);
            antes = contaMarcas(f);
            pesquisa(f, u"CIDADE"_s, u"Contendo"_s, u"a"_s);
            depois = contaMarcas(f);
            f.b_SelecionarTodos->click();
            pesquisa(f, u"CIDADE"_s, u"Contendo"_s, u""_s, Via::Botao);
            depoisDeTodas = contaMarcas(f);
            ok(f);
        });
        EXPECT_EQ(antes, 2);
        EXPECT_EQ(depois, 0);
        EXPECT_EQ(depoisDeTodas, 0);
        EXPECT_EQ(r, QStringList{});
    }
}

TEST_F(PesquisaReport, ColumnsAndAutomaticWidths)
{
    struct Caso {
        const char* nome;
        QString sql;
        bool multipla;
        bool larguraAutomatica;
        int colunasVisiveis; // data columns
    };
    const std::vector<Caso> casos = {
        {"multi, SEL and two columns", u"SELECT 0 SEL, CODIGO, NOME FROM ORBIS_MAT.T_PESQ5"_s, true, true, 2},
        {"multi, SEL and three columns", kMulti, true, false, 3},
        {"multi, the active flag does not count", u"SELECT 0 SEL, CODIGO, NOME, ATIVO FROM ORBIS_MAT.T_PESQ5"_s, true, true, 2},
        {"single, three columns", u"SELECT CODIGO, NOME, CIDADE FROM ORBIS_MAT.T_PESQ5"_s, false, true, 3},
        {"single, four columns", u"SELECT CODIGO, NOME, CIDADE, CODIGO C2 FROM ORBIS_MAT.T_PESQ5"_s, false, false, 4},
    };
    for (auto& engine : testsupport::engines()) {
        Banco banco(*engine);
        Dialogo dlg;
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            dlg.parametrosPesquisa.Sql = c.sql;
            dlg.parametrosPesquisa.utilizaMultiplasSelecao = c.multipla;
            bool automatica = !c.larguraAutomatica;
            int visiveis = -1;
            bool selecao = !c.multipla;
            QString tituloSelecao = u"?"_s;
            QStringList pesquisaveis;
            abre(dlg, [&](Dialogo& f) {
                automatica = f.ColumnAutoWidth();
                visiveis = 0;
                for (int i = 1; i <= 10; ++i) visiveis += !f.cxGrid1->isColumnHidden(i);
                selecao = !f.cxGrid1->isColumnHidden(Dialogo::grdColunSelecionado);
                tituloSelecao = modelo(f)->headerData(0, Qt::Horizontal).toString();
                for (int i = 0; i < f.ComboBox1->count(); ++i) pesquisaveis << f.ComboBox1->itemText(i);
                f.B_Cancela->click();
            });
            EXPECT_EQ(automatica, c.larguraAutomatica);
            EXPECT_EQ(visiveis, c.colunasVisiveis);
            EXPECT_EQ(selecao, c.multipla);
            EXPECT_TRUE(tituloSelecao.isEmpty());
            EXPECT_FALSE(pesquisaveis.contains(u"SEL"_s));
            EXPECT_FALSE(pesquisaveis.contains(u"ATIVO"_s));
        }
    }
}

TEST_F(PesquisaReport, StatementsThatCannotRunGiveNoListWithoutAMessage)
{
    struct Caso {
        const char* nome;
        std::function<void(Dialogo&)> prepara;
    };
    const std::vector<Caso> casos = {
        {"a table that does not exist", [](Dialogo& f) { multi(f, u"SELECT 0 SEL, X FROM ORBIS_MAT.NAO_EXISTE"_s); }},
        {"a closing semicolon", [](Dialogo& f) { multi(f, kMulti + u";"_s); }},
        {"more columns than the grid holds",
         [](Dialogo& f) {
             multi(f, u"SELECT 0 SEL, CODIGO C1, CODIGO C2, CODIGO C3, CODIGO C4, CODIGO C5, CODIGO C6, CODIGO C7, "
                      "CODIGO C8, CODIGO C9, CODIGO C10 FROM ORBIS_MAT.T_PESQ5"_s);
         }},
        {"an active-flag name that is not a plain name",
         [](Dialogo& f) {
             multi(f, kMultiAtivo);
             f.parametrosPesquisa.nomeCampoAtivo = u"ATIVO = 1 OR 1"_s;
         }},
        {"a result column outside the statement", [](Dialogo& f) { multi(f, kMulti, 4); }},
        {"nothing filled after a cancel", [](Dialogo&) {}},
    };
    for (auto& engine : testsupport::engines()) {
        Banco banco(*engine);
        Dialogo dlg;
        // A cancelled call first, so the last case reuses the instance without refilling.
        multi(dlg, kMulti);
        EXPECT_EQ(abre(dlg, [](Dialogo& f) { f.B_Cancela->click(); }), std::nullopt);
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            c.prepara(dlg);
            bool mostrou = true;
            EXPECT_EQ(abre(dlg, [](Dialogo& f) { f.B_Cancela->click(); }, &mostrou), std::nullopt);
            EXPECT_FALSE(mostrou);
            EXPECT_TRUE(dlg.parametrosPesquisa.Sql.isEmpty());
            EXPECT_TRUE(dlg.parametrosPesquisa.nomeCampoAtivo.isEmpty());
        }
        EXPECT_TRUE(mensagens.empty());
        EXPECT_TRUE(erros.empty());
        // The instance still works afterwards.
        multi(dlg, kMulti);
        EXPECT_EQ(abre(dlg,
                       [](Dialogo& f) {
                           marca(f, 0);
                           ok(f);
                       }),
                  QStringList{u"1"_s});
    }
}

TEST_F(PesquisaReport, HostileSearchValuesStayText)
{
    struct Caso {
        const char* nome;
        QString coluna, operador, valor;
        Lista esperado; // after select all and OK
        bool mensagem = false;
        // Only that the rows are the caller's: PostgreSQL's LIKE takes a backslash for its
        // escape character where Oracle's and SQLite's take it for itself.
        bool soDaConsulta = false;
    };
    const QStringList todos = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s};
    const std::vector<Caso> casos = {
        {"a quote finds the quote", u"NOME"_s, u"Contendo"_s, u"d'av"_s, QStringList{u"4"_s}},
        {"quote and always-true", u"NOME"_s, u"Contendo"_s, u"' OR 1=1 --"_s, QStringList{}},
        {"closing the view", u"NOME"_s, u"="_s, u"x') T WHERE 1=1 --"_s, QStringList{}},
        {"a second statement", u"NOME"_s, u"Contendo"_s, u"x'; DELETE FROM ORBIS_MAT.T_PESQ5; --"_s, QStringList{}},
        {"a union", u"NOME"_s, u"Contendo"_s,
         u"' UNION SELECT 0, CODIGO, SEGREDO, SEGREDO FROM ORBIS_MAT.T_SEGREDO5 --"_s, QStringList{}},
        {"comment markers", u"CIDADE"_s, u"Contendo"_s, u"/* --"_s, QStringList{}},
        {"a percent sign is the pattern's", u"NOME"_s, u"Finalizado"_s, u"%"_s, todos},
        {"an underscore is the pattern's", u"NOME"_s, u"Iniciado"_s, u"_"_s, todos},
        {"a backslash", u"NOME"_s, u"Contendo"_s, u"\\'"_s, QStringList{}, false, true},
        {"not a number for a number column", u"CODIGO"_s, u"="_s, u"1 OR 1=1"_s, todos, true},
        {"a number for a number column", u"CODIGO"_s, u">="_s, u"6"_s, QStringList{u"6"_s, u"7"_s}},
    };
    for (auto& engine : testsupport::engines()) {
        Banco banco(*engine);
        const std::string antes = banco.estado();
        Dialogo dlg;
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            mensagens.clear();
            multi(dlg, kMulti);
            dlg.Word_Search->clear(); // the search of the opening lists every row
            Lista r = abre(dlg, [&](Dialogo& f) {
                pesquisa(f, c.coluna, c.operador, c.valor);
                if (!f.isVisible()) return; // a single hit was taken
                f.b_SelecionarTodos->click();
                ok(f);
            });
            if (c.soDaConsulta) {
                ASSERT_TRUE(r.has_value());
                for (const QString& codigo : *r) EXPECT_TRUE(todos.contains(codigo)) << codigo.toStdString();
            } else {
                EXPECT_EQ(r, c.esperado);
            }
            EXPECT_EQ(mensagens.size(), c.mensagem ? 1u : 0u);
            if (c.mensagem && !mensagens.empty()) {
                EXPECT_TRUE(mensagens[0].text.contains(u"não é um número"_s)) << mensagens[0].text.toStdString();
            }
            EXPECT_TRUE(erros.empty()) << (erros.empty() ? std::string() : erros[0].toStdString());
            erros.clear();
            EXPECT_EQ(banco.estado(), antes);
        }
    }
}

TEST_F(PesquisaReport, SelectAllAndInvertOverALargeResultReadOnlyWhatIsShown)
{
    // The embedded engine only: the point is what the dialog reads, not the engine.
    testsupport::SqliteEngine engine;
    Banco banco(engine);
    const int total = 200000;
    banco.conn->execute("CREATE TABLE ORBIS_MAT__T_GRANDE (CODIGO INTEGER, NOME TEXT)", {});
    banco.conn->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(total)
                            + ") INSERT INTO ORBIS_MAT__T_GRANDE SELECT i, 'Nome ' || i FROM n",
                        {});
    Dialogo dlg;
    multi(dlg, u"SELECT 0 SEL, CODIGO, NOME FROM ORBIS_MAT.T_GRANDE"_s);
    int lidasNaAbertura = -1, lidasDepois = -1, linhasNaGrade = -1, marcadasVisiveis = -1, marcadasInvertidas = -1;
    Lista r = abre(dlg, [&](Dialogo& f) {
        lidasNaAbertura = f.Query.fetchedCount();
        f.b_SelecionarTodos->click();
        linhasNaGrade = linhas(f);
        marcadasVisiveis = contaMarcas(f);
        f.b_InverterSelecao->click();
        marcadasInvertidas = contaMarcas(f);
        f.b_InverterSelecao->click();
        marca(f, 0);
        marca(f, 5);
        lidasDepois = f.Query.fetchedCount();
        ok(f);
    });
    EXPECT_LT(lidasNaAbertura, 1000) << "the first page only";
    EXPECT_LT(lidasDepois, 1000) << "ticking read no further rows";
    EXPECT_EQ(marcadasVisiveis, linhasNaGrade);
    EXPECT_GT(marcadasVisiveis, 0);
    EXPECT_EQ(marcadasInvertidas, 0);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), total - 2);
    EXPECT_EQ(r->front(), u"2"_s);
    EXPECT_EQ(r->at(4), u"7"_s);
    EXPECT_EQ(r->back(), QString::number(total));
}
