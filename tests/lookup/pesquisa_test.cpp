// The search dialogs driven as a user drives them: the module's own instances, keys and clicks
// on the real widgets offscreen, every case on each engine of the run (the embedded database
// always, PostgreSQL when the test script started a server). What the dialogs list is read
// back from their query; what the database holds is read back from the administrator's side.

#include "engines.h"
#include "modal_driver.h"
#include "module_session.h"

#include "foundation/data_module.h"
#include "shell/module.h"
#include "lookup/pesquisa_global.h"
#include "lookup/pesquisa_global2.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/pesquisa_global5_report.h"

#include "db/dialect.h"
#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace Qt::StringLiterals;
using lookup::OpcaoCaixa;

namespace {

struct LinhaFixa {
    int codigo;
    const char* nome;
    int dia, mes, ano; // ano 0: no date
};
const LinhaFixa kLinhas[] = {
    {1, "Ação Rápida", 15, 3, 2024}, {2, "AÇÃO LENTA", 1, 1, 2024},   {3, "ação média", 20, 3, 2024},
    {4, "O'Brien", 10, 10, 2023},    {5, "Maria_Silva", 0, 0, 0},      {6, "Joana 50%", 0, 0, 0},
    {7, "Mariaxsilva", 0, 0, 0},     {10, "Zeca", 5, 5, 2025},         {12, "Outro nome", 0, 0, 0},
};

const std::string kTabela = "SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_PESQUISA";

// The fixture table, and a table no search may ever read. Both writable by the clerk, so that a
// value that got into a statement's structure could change them.
EngineDb& criaTabelas(EngineDb& e)
{
    db::Connection& a = e.admin();
    e.createTable("CREATE TABLE ORBIS_MAT.T_PESQUISA (CODIGO NUMBER(6), NOME VARCHAR2(60), DATA DATE)");
    e.createTable("CREATE TABLE ORBIS_MAT.T_SEGREDO (CODIGO NUMBER(6), SEGREDO VARCHAR2(60))");
    for (const LinhaFixa& l : kLinhas)
        oracleExec(a, "INSERT INTO ORBIS_MAT.T_PESQUISA (CODIGO, NOME, DATA) VALUES (:1, :2, :3)",
                   {db::Value(l.codigo), db::Value(l.nome),
                    l.ano ? db::Value::dateTime(db::encodeDate(l.ano, l.mes, l.dia)) : db::Value()});
    oracleExec(a, "INSERT INTO ORBIS_MAT.T_SEGREDO (CODIGO, SEGREDO) VALUES (99, 'SEGREDO')");
    return e;
}

// One user's session on one engine (the shared module session) over the fixture tables.
// Errors that escape a handler are recorded instead of opening the error window.
struct Sessao : ModuleSession {
    std::vector<widgets::MessageRequest>& mensagens = messages;
    std::vector<std::string>& erros = errors;

    explicit Sessao(EngineDb& e)
        : ModuleSession(criaTabelas(e), {.user = "ADMIN", .prepare = {}, .sync = true, .recordErrors = true})
    {
    }

    static TF_PesquisaGlobal& p1() { return *qobject_cast<TF_PesquisaGlobal*>(F_PesquisaGlobal.data()); }
    static TF_PesquisaGlobal2& p2() { return *qobject_cast<TF_PesquisaGlobal2*>(F_PesquisaGlobal2.data()); }
    static TF_PesquisaGlobal5& p5() { return *qobject_cast<TF_PesquisaGlobal5*>(F_PesquisaGlobal5.data()); }

    // Everything a search could change, read from the administrator's side.
    std::string estado()
    {
        std::string s;
        for (const auto& r : oracleRows(engine.admin(), "SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_PESQUISA ORDER BY CODIGO"))
            s += r[0].asString() + "|" + r[1].asString() + "|" + r[2].asString() + ";";
        for (const auto& r : oracleRows(engine.admin(), "SELECT CODIGO, SEGREDO FROM ORBIS_MAT.T_SEGREDO"))
            s += r[0].asString() + "|" + r[1].asString() + ";";
        return s;
    }
};

// The codes the dialog's query lists, in its order (all of them: the test may read past the page).
std::vector<int> codigos(db::Query& q)
{
    std::vector<int> r;
    if (!q.active()) return r;
    q.fetchAll();
    const int f = q.fieldByName("CODIGO").index();
    for (int i = 0; i < q.fetchedCount(); ++i) r.push_back(static_cast<int>(q.valueAt(i, f).asInt()));
    return r;
}
std::set<int> conjunto(db::Query& q)
{
    const auto v = codigos(q);
    return {v.begin(), v.end()};
}

// Types into a field that has the focus, and presses a key there.
void tecla(QWidget* w, Qt::Key k)
{
    w->setFocus();
    QTest::keyClick(w, k);
}
void pesquisaCom(QLineEdit* campo, const QString& texto)
{
    campo->setFocus();
    campo->setText(texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

void escolheCaixa(lookup::PesquisaPorColuna* d, OpcaoCaixa c)
{
    QRadioButton* r = c == OpcaoCaixa::Maiusculas ? d->RadioMaiuscula
        : c == OpcaoCaixa::Minusculas              ? d->RadioMinuscula
                                                    : d->RadioIdentico;
    QTest::mouseClick(r, Qt::LeftButton);
}

void clicaTitulo(widgets::DBGrid* g, int secao)
{
    QHeaderView* h = g->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(secao) + 4, h->height() / 2));
}

std::vector<int> ordenadosPorNome(const std::vector<int>& codigosBase, bool crescente)
{
    std::vector<std::pair<std::string, int>> v;
    for (const LinhaFixa& l : kLinhas)
        if (std::find(codigosBase.begin(), codigosBase.end(), l.codigo) != codigosBase.end()) v.emplace_back(l.nome, l.codigo);
    std::sort(v.begin(), v.end());
    if (!crescente) std::reverse(v.begin(), v.end());
    std::vector<int> r;
    r.reserve(v.size());
    for (const auto& p : v) r.push_back(p.second);
    return r;
}

int posicao(const QStringList& lista, const char* item) { return static_cast<int>(lista.indexOf(QString::fromUtf8(item))) + 1; }

const QStringList kOperadores2 = {u"Contendo"_s, u"Iniciado"_s, u"Finalizado"_s, u"="_s, u"<"_s, u"<="_s, u">"_s, u">="_s, u"<>"_s};
const QStringList kOperadores5 = {u"Iniciado"_s, u"Finalizado"_s, u"Contendo"_s, u"="_s, u"<"_s, u"<="_s, u">"_s, u">="_s, u"<>"_s};

struct CasoBusca {
    const char* nome;
    int coluna; // 1 CODIGO, 2 NOME, 3 DATA
    const char* operador;
    OpcaoCaixa caixa;
    const char* valor;
    std::set<int> esperado;
};

const std::set<int> kTodos = {1, 2, 3, 4, 5, 6, 7, 10, 12};

const CasoBusca kBuscas[] = {
    {"contendo, maiúsculas, acentos", 2, "Contendo", OpcaoCaixa::Maiusculas, "ação", {1, 2, 3}},
    {"contendo, minúsculas, acentos", 2, "Contendo", OpcaoCaixa::Minusculas, "AÇÃO", {1, 2, 3}},
    {"contendo, idêntico", 2, "Contendo", OpcaoCaixa::Identico, "ação", {3}},
    {"contendo, idêntico, outra caixa", 2, "Contendo", OpcaoCaixa::Identico, "Ação", {1}},
    {"iniciado", 2, "Iniciado", OpcaoCaixa::Maiusculas, "ação r", {1}},
    {"finalizado", 2, "Finalizado", OpcaoCaixa::Maiusculas, "lenta", {2}},
    {"igual, maiúsculas", 2, "=", OpcaoCaixa::Maiusculas, "AÇÃO MÉDIA", {3}},
    {"igual, idêntico", 2, "=", OpcaoCaixa::Identico, "AÇÃO LENTA", {2}},
    {"igual, idêntico, outra caixa", 2, "=", OpcaoCaixa::Identico, "ação lenta", {}},
    {"diferente", 2, "<>", OpcaoCaixa::Maiusculas, "zeca", {1, 2, 3, 4, 5, 6, 7, 12}},
    {"menor, texto", 2, "<", OpcaoCaixa::Identico, "B", {1, 2}},
    {"maior ou igual, texto", 2, ">=", OpcaoCaixa::Identico, "Z", {3, 10}},
    {"apóstrofo, contendo", 2, "Contendo", OpcaoCaixa::Maiusculas, "o'b", {4}},
    {"apóstrofo, igual, com brancos em volta", 2, "=", OpcaoCaixa::Identico, "  O'Brien ", {4}},
    {"número, igual", 1, "=", OpcaoCaixa::Maiusculas, "10", {10}},
    {"número, menor (não como texto)", 1, "<", OpcaoCaixa::Maiusculas, "10", {1, 2, 3, 4, 5, 6, 7}},
    {"número, menor ou igual", 1, "<=", OpcaoCaixa::Identico, "4", {1, 2, 3, 4}},
    {"número, maior", 1, ">", OpcaoCaixa::Minusculas, "7", {10, 12}},
    {"número, maior ou igual, vírgula decimal", 1, ">=", OpcaoCaixa::Maiusculas, "9,5", {10, 12}},
    {"número, diferente", 1, "<>", OpcaoCaixa::Maiusculas, "1", {2, 3, 4, 5, 6, 7, 10, 12}},
    {"número, contendo", 1, "Contendo", OpcaoCaixa::Maiusculas, "1", {1, 10, 12}},
    {"número, finalizado", 1, "Finalizado", OpcaoCaixa::Maiusculas, "2", {2, 12}},
    {"data, igual", 3, "=", OpcaoCaixa::Maiusculas, "15/03/2024", {1}},
    {"data, menor", 3, "<", OpcaoCaixa::Maiusculas, "01/03/2024", {2, 4}},
    {"data, maior", 3, ">", OpcaoCaixa::Maiusculas, "01/03/2024", {1, 3, 10}},
    {"data, contendo", 3, "Contendo", OpcaoCaixa::Maiusculas, "03/2024", {1, 3}},
};

// What one search through a dialog did.
struct Resultado {
    bool mostrou = false, abertoDepois = false;
    std::set<int> linhas;
    db::Value devolvido;
};

// Opens the dialog over the fixture with the column and operator of the case as defaults,
// picks the case option, types the value and presses Enter; then cancels if still open.
template <class D>
Resultado busca(D& d, const QStringList& operadores, const CasoBusca& c,
                const std::function<db::Value(D&, int, int)>& abre)
{
    Resultado r;
    ModalDriver drv;
    drv.when<D>([&](D* w) {
        r.mostrou = true;
        escolheCaixa(w, c.caixa);
        pesquisaCom(w->Word_Search, QString::fromUtf8(c.valor));
        r.abertoDepois = w->isVisible();
        if (r.abertoDepois) {
            r.linhas = conjunto(w->Query);
            w->B_Cancela->click();
        }
    });
    r.devolvido = abre(d, c.coluna, posicao(operadores, c.operador));
    EXPECT_FALSE(drv.timedOut);
    return r;
}

} // namespace

TEST(PesquisaGlobal, OperadoresEOpcoesDeCaixaEmCadaBanco)
{
    for (auto& engine : engines()) {
        Sessao s(*engine);
        for (const CasoBusca& c : kBuscas) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            const auto r2 = busca<TF_PesquisaGlobal2>(
                Sessao::p2(), kOperadores2, c, [](TF_PesquisaGlobal2& d, int coluna, int operador) {
                    return d.Open(QString::fromStdString(kTabela), 1, coluna, operador, pgWordSearch);
                });
            EXPECT_TRUE(r2.mostrou);
            EXPECT_TRUE(r2.abertoDepois);
            EXPECT_EQ(r2.linhas, c.esperado);
            EXPECT_TRUE(r2.devolvido.isNull());

            // The same case through the other dialog, whose operators come in another order;
            // there a single hit is taken at once.
            const auto r5 = busca<TF_PesquisaGlobal5>(
                Sessao::p5(), kOperadores5, c, [](TF_PesquisaGlobal5& d, int coluna, int operador) {
                    return d.Open(QString::fromStdString(kTabela), 1, coluna, operador, pgWordSearch, QStringLiteral("CODIGO"));
                });
            if (c.esperado.size() == 1) {
                EXPECT_FALSE(r5.abertoDepois);
                EXPECT_EQ(r5.devolvido.asInt(), *c.esperado.begin());
            } else {
                EXPECT_TRUE(r5.abertoDepois);
                EXPECT_EQ(r5.linhas, c.esperado);
                EXPECT_TRUE(r5.devolvido.isNull());
            }
        }
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
        EXPECT_TRUE(s.mensagens.empty());
    }
}

TEST(PesquisaGlobal, ValorQueNaoEhNumeroNemDataGanhaMensagemSemIrAoBanco)
{
    struct Caso {
        int coluna;
        const char* operador;
        const char* valor;
        const char* mensagem;
    };
    const Caso casos[] = {
        {1, "=", "abc", "Valor inválido para a coluna CODIGO: \"abc\" não é um número."},
        {1, "<", "1 OR 1=1", "Valor inválido para a coluna CODIGO: \"1 OR 1=1\" não é um número."},
        {1, ">", "1e400", "Valor inválido para a coluna CODIGO: \"1e400\" não é um número."},
        {3, "<", "32/13/2024", "Valor inválido para a coluna DATA: \"32/13/2024\" não é uma data (DD/MM/AAAA)."},
        {3, "=", "ontem", "Valor inválido para a coluna DATA: \"ontem\" não é uma data (DD/MM/AAAA)."},
    };
    for (auto& engine : engines()) {
        Sessao s(*engine);
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.valor) + " [" + engine->name() + "]");
            s.mensagens.clear();
            std::set<int> antes, depois;
            bool ativa = false;
            ModalDriver drv;
            drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* d) {
                antes = conjunto(d->Query);
                pesquisaCom(d->Word_Search, QString::fromUtf8(c.valor));
                ativa = d->Query.active();
                depois = conjunto(d->Query);
                d->B_Cancela->click();
            });
            Sessao::p2().Open(QString::fromStdString(kTabela), 1, c.coluna, posicao(kOperadores2, c.operador), pgWordSearch);
            EXPECT_FALSE(drv.timedOut);
            ASSERT_EQ(s.mensagens.size(), 1u);
            EXPECT_EQ(s.mensagens[0].text, QString::fromUtf8(c.mensagem));
            EXPECT_EQ(s.mensagens[0].type, widgets::MsgType::Warning);
            // The list stays as it was: the statement was never touched.
            EXPECT_TRUE(ativa);
            EXPECT_EQ(antes, kTodos);
            EXPECT_EQ(depois, kTodos);
        }
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

TEST(PesquisaGlobal, NumeracaoDosOperadoresEColunaInicial)
{
    auto engine = std::move(engines().front());
    Sessao s(*engine);
    for (int n = 1; n <= 9; ++n) {
        QString em2, em5, coluna2, coluna5;
        ModalDriver drv;
        drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* d) {
            em2 = d->ComboBox2->currentText();
            coluna2 = d->ComboBox1->currentText();
            d->B_Cancela->click();
        });
        Sessao::p2().Open(QString::fromStdString(kTabela), 1, 2, n, pgWordSearch);
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* d) {
            em5 = d->ComboBox2->currentText();
            coluna5 = d->ComboBox1->currentText();
            d->B_Cancela->click();
        });
        Sessao::p5().Open(QString::fromStdString(kTabela), 1, 3, n, pgWordSearch, {});
        EXPECT_FALSE(drv.timedOut);
        EXPECT_EQ(em2, kOperadores2[n - 1]) << n;
        EXPECT_EQ(em5, kOperadores5[n - 1]) << n;
        EXPECT_EQ(coluna2, QStringLiteral("NOME"));
        EXPECT_EQ(coluna5, QStringLiteral("DATA"));
    }
    // 3 is "Finalizado" in the one and "Contendo" in the other.
    EXPECT_EQ(kOperadores2[2], QStringLiteral("Finalizado"));
    EXPECT_EQ(kOperadores5[2], QStringLiteral("Contendo"));
}

TEST(PesquisaGlobal, CancelarDevolveNuloEGetResultsGuardaALinhaAceita)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        TF_PesquisaGlobal& d = Sessao::p1();
        auto prepara = [&] {
            d.Query.setSqlText("SELECT CODIGO, NOME FROM ORBIS_MAT.T_PESQUISA WHERE UPPER(NOME) LIKE :WordSearch ORDER BY CODIGO");
            d.ResultField = 2;
            d.WordSearch = true;
        };

        // Types, Enter (search, then the grid), Enter again (OK).
        prepara();
        std::set<int> aoMostrar, depoisDaBusca;
        bool focoNaGrade = false, textoVazioAoMostrar = false;
        ModalDriver drv;
        drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
            textoVazioAoMostrar = w->Word_Search->text().isEmpty();
            aoMostrar = conjunto(w->Query);
            QTest::mouseClick(w->RadioButton2, Qt::LeftButton); // "Iniciado por"
            pesquisaCom(w->Word_Search, QStringLiteral(" ação l "));
            depoisDaBusca = conjunto(w->Query);
            focoNaGrade = QApplication::focusWidget() == w->DBGrid1;
            QTest::keyClick(w->DBGrid1, Qt::Key_Return);
        });
        EXPECT_EQ(d.Open().asString(), "AÇÃO LENTA");
        EXPECT_TRUE(textoVazioAoMostrar);
        EXPECT_EQ(aoMostrar, kTodos); // the empty search lists every row with a name
        EXPECT_EQ(depoisDaBusca, (std::set<int>{2}));
        EXPECT_TRUE(focoNaGrade);
        EXPECT_EQ(d.GetResults(1).asInt(), 2);
        EXPECT_EQ(d.GetResults(2).asString(), "AÇÃO LENTA");
        EXPECT_TRUE(d.GetResults(3).isNull());
        EXPECT_FALSE(d.Query.active());

        // Esc from the grid, the window's close and the Cancel button: null, and the row
        // accepted before stays. The search text starts empty again, the mode as it was left.
        std::vector<std::function<void(TF_PesquisaGlobal*)>> saidas = {
            [](TF_PesquisaGlobal* w) { tecla(w->DBGrid1, Qt::Key_Escape); },
            [](TF_PesquisaGlobal* w) { w->close(); },
            [](TF_PesquisaGlobal* w) { w->B_Cancela->click(); },
        };
        for (auto& sai : saidas) {
            prepara();
            bool modoMantido = false, textoLimpo = false;
            drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
                modoMantido = w->RadioButton2->isChecked();
                textoLimpo = w->Word_Search->text().isEmpty();
                pesquisaCom(w->Word_Search, QStringLiteral("zeca"));
                sai(w);
            });
            EXPECT_TRUE(d.Open().isNull());
            EXPECT_TRUE(modoMantido);
            EXPECT_TRUE(textoLimpo);
            EXPECT_EQ(d.GetResults(1).asInt(), 2);
        }

        // Contents and end modes, by the button and by F3; Esc in the search text does not
        // cancel (only from the grid).
        for (auto [modo, texto, esperado] : {std::tuple{1, "ápi", std::set<int>{1}}, std::tuple{3, "SILVA", std::set<int>{5, 7}}}) {
            prepara();
            std::set<int> achados;
            bool abertoAposEsc = false;
            drv.when<TF_PesquisaGlobal>([&, modo = modo, texto = texto](TF_PesquisaGlobal* w) {
                QTest::mouseClick(modo == 1 ? w->RadioButton1 : w->RadioButton3, Qt::LeftButton);
                w->Word_Search->setText(QString::fromUtf8(texto));
                if (modo == 1) QTest::mouseClick(w->B_Pesquisa, Qt::LeftButton);
                else tecla(w->DBGrid1, Qt::Key_F3); // F3 searches from the grid
                achados = conjunto(w->Query);
                tecla(w->Word_Search, Qt::Key_Escape);
                abertoAposEsc = w->isVisible();
                w->B_Cancela->click();
            });
            d.Open();
            EXPECT_EQ(achados, esperado);
            EXPECT_TRUE(abertoAposEsc);
        }

        // Every way out of the other two: null.
        for (int qual : {2, 5}) {
            for (int saida = 0; saida < 3; ++saida) {
                auto sai = [saida](lookup::PesquisaPorColuna* w) {
                    if (saida == 0) tecla(w->DBGrid1, Qt::Key_Escape);
                    else if (saida == 1) w->close();
                    else tecla(w->Word_Search, Qt::Key_Escape);
                };
                db::Value r;
                if (qual == 2) {
                    drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) { sai(w); });
                    r = Sessao::p2().Open(QString::fromStdString(kTabela), 1, 2, 1, pgWordSearch);
                } else {
                    drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) { sai(w); });
                    r = Sessao::p5().Open(QString::fromStdString(kTabela), 1, 2, 1, pgWordSearch, {});
                }
                EXPECT_TRUE(r.isNull()) << qual << " " << saida;
            }
        }
        EXPECT_FALSE(drv.timedOut);
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

// The caller's statement compares the upper-cased column with the dialog's pattern; over a
// numeric column Oracle reads the number as its text, so each mode finds the codes by their
// digits.
TEST(PesquisaGlobal, PesquisaPadraoNumaColunaNumerica)
{
    struct Modo {
        QRadioButton* TF_PesquisaGlobal::*botao;
        const char* digitado;
        std::set<int> esperado;
    };
    const Modo modos[] = {
        {&TF_PesquisaGlobal::RadioButton1, "1", {1, 10, 12}}, // Conteúdo, the default
        {&TF_PesquisaGlobal::RadioButton2, "1", {1, 10, 12}}, // Iniciado por
        {&TF_PesquisaGlobal::RadioButton3, "2", {2, 12}},     // Finalizado por
        {&TF_PesquisaGlobal::RadioButton1, "0", {10}},
    };
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        TF_PesquisaGlobal& d = Sessao::p1();
        for (const Modo& m : modos) {
            SCOPED_TRACE(m.digitado);
            d.Query.setSqlText("SELECT CODIGO, NOME FROM ORBIS_MAT.T_PESQUISA WHERE Upper(\"CODIGO\") LIKE :WordSearch");
            d.ResultField = 1;
            d.WordSearch = true;
            std::set<int> achados;
            ModalDriver drv;
            drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
                QTest::mouseClick(w->*m.botao, Qt::LeftButton);
                pesquisaCom(w->Word_Search, QString::fromUtf8(m.digitado));
                achados = conjunto(w->Query);
                w->B_Cancela->click();
            });
            d.Open();
            EXPECT_FALSE(drv.timedOut);
            EXPECT_EQ(achados, m.esperado);
        }
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
        EXPECT_TRUE(s.mensagens.empty());
    }
}

TEST(PesquisaGlobal, UmaLinhaSoEhAceitaNumaPesquisaNaoAoAbrir)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        TF_PesquisaGlobal5& d = Sessao::p5();
        ModalDriver drv;

        // A statement of one row shows it: the acceptance belongs to searches.
        bool mostrou = false;
        std::set<int> linhas;
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            mostrou = true;
            linhas = conjunto(w->Query);
            w->B_Cancela->click();
        });
        EXPECT_TRUE(d.Open(QString::fromStdString(kTabela + " WHERE CODIGO = 10"), 2, 2, 3, pgWordSearch, {}).isNull());
        EXPECT_TRUE(mostrou);
        EXPECT_EQ(linhas, std::set<int>{10});

        // Several hits: the first is current and the focus is in the grid; none: the empty
        // list; the search button waits for a text while Enter and F3 search all the same;
        // one hit: taken at once.
        struct Passos {
            std::set<int> varias, nenhuma, vazioPorF3;
            int atual = -2;
            bool focoNaGrade = false, botaoSemTexto = true, botaoComTexto = false, abertoAposUma = true;
        } p;
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            w->RadioMaiuscula->setChecked(true);
            w->ComboBox2->setCurrentIndex(2); // Contendo
            pesquisaCom(w->Word_Search, QStringLiteral("ação"));
            p.varias = conjunto(w->Query);
            p.atual = w->Query.recNo();
            p.focoNaGrade = QApplication::focusWidget() == w->DBGrid1;
            p.botaoComTexto = w->B_Localiza->isEnabled();
            pesquisaCom(w->Word_Search, QStringLiteral("nada disso"));
            p.nenhuma = conjunto(w->Query);
            w->Word_Search->clear();
            p.botaoSemTexto = w->B_Localiza->isEnabled();
            tecla(w->DBGrid1, Qt::Key_F3);
            p.vazioPorF3 = conjunto(w->Query);
            pesquisaCom(w->Word_Search, QStringLiteral("ZECA"));
            p.abertoAposUma = w->isVisible();
        });
        EXPECT_EQ(d.Open(QString::fromStdString(kTabela), 2, 2, 1, pgWordSearch, QStringLiteral("CODIGO")).asString(), "Zeca");
        EXPECT_EQ(p.varias, (std::set<int>{1, 2, 3}));
        EXPECT_EQ(p.atual, 0);
        EXPECT_TRUE(p.focoNaGrade);
        EXPECT_TRUE(p.botaoComTexto);
        EXPECT_TRUE(p.nenhuma.empty());
        EXPECT_FALSE(p.botaoSemTexto);
        EXPECT_EQ(p.vazioPorF3, kTodos);
        EXPECT_FALSE(p.abertoAposUma);

        // TF_PesquisaGlobal2 keeps a single hit on the screen; its button never waits.
        bool aberto2 = false, botao2 = false;
        drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) {
            w->Word_Search->clear();
            botao2 = w->B_Pesquisa->isEnabled();
            pesquisaCom(w->Word_Search, QStringLiteral("zeca"));
            aberto2 = w->isVisible();
            tecla(w->DBGrid1, Qt::Key_Return);
        });
        EXPECT_EQ(Sessao::p2().Open(QString::fromStdString(kTabela), 2, 2, 1, pgWordSearch).asString(), "Zeca");
        EXPECT_TRUE(aberto2);
        EXPECT_TRUE(botao2);
        EXPECT_FALSE(drv.timedOut);
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

TEST(PesquisaGlobal, TextoOpcoesEListaSemAreaDePesquisa)
{
    auto engine = std::move(engines().front());
    Sessao s(*engine);
    ModalDriver drv;
    // What the user left in the dialog is there at the next call; the columns and defaults
    // follow the new statement.
    drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) {
        w->Word_Search->setText(QStringLiteral("maria"));
        QTest::mouseClick(w->RadioMinuscula, Qt::LeftButton);
        w->B_Cancela->click();
    });
    Sessao::p2().Open(QString::fromStdString(kTabela), 1, 2, 1, pgWordSearch);
    QString texto;
    bool minusculas = false;
    QStringList colunas;
    QString operador;
    drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) {
        texto = w->Word_Search->text();
        minusculas = w->RadioMinuscula->isChecked();
        for (int i = 0; i < w->ComboBox1->count(); ++i) colunas << w->ComboBox1->itemText(i);
        operador = w->ComboBox2->currentText();
        w->B_Cancela->click();
    });
    Sessao::p2().Open(QStringLiteral("SELECT NOME, CODIGO FROM ORBIS_MAT.T_PESQUISA"), 1, 1, 4, pgWordSearch);
    EXPECT_EQ(texto, QStringLiteral("maria"));
    EXPECT_TRUE(minusculas);
    EXPECT_EQ(colunas, (QStringList{u"NOME"_s, u"CODIGO"_s}));
    EXPECT_EQ(operador, QStringLiteral("="));

    // pgSingle: no search area, no button, no F3; Enter in the grid accepts.
    bool painel = true, botao = true, f3 = true;
    std::set<int> aposF3;
    drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
        painel = w->Panel1->isVisible();
        botao = w->B_Localiza->isVisible();
        f3 = w->acaoF3()->isEnabled();
        tecla(w->DBGrid1, Qt::Key_F3);
        aposF3 = conjunto(w->Query);
        w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(1, 0));
        tecla(w->DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(Sessao::p5().Open(QString::fromStdString(kTabela), 1, 1, 1, pgSingle, QStringLiteral("CODIGO")).asInt(), 2);
    EXPECT_FALSE(painel);
    EXPECT_FALSE(botao);
    EXPECT_FALSE(f3);
    EXPECT_EQ(aposF3, kTodos);
    EXPECT_FALSE(drv.timedOut);
}

TEST(PesquisaGlobal, CliqueNoTituloOrdena)
{
    const std::vector<int> base = {1, 2, 3, 4, 5, 6, 7};
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        ModalDriver drv;

        // The first dialog toggles: ascending, descending, and another title starts ascending.
        TF_PesquisaGlobal& d = Sessao::p1();
        d.Query.setSqlText(kTabela + " WHERE CODIGO < 10");
        d.ResultField = 1;
        d.WordSearch = false;
        std::vector<std::vector<int>> ordens;
        drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
            clicaTitulo(w->DBGrid1, 1);
            ordens.push_back(codigos(w->Query));
            clicaTitulo(w->DBGrid1, 1);
            ordens.push_back(codigos(w->Query));
            clicaTitulo(w->DBGrid1, 0);
            ordens.push_back(codigos(w->Query));
            w->B_Cancela->click();
        });
        d.Open();
        ASSERT_EQ(ordens.size(), 3u);
        EXPECT_EQ(ordens[0], ordenadosPorNome(base, true));
        EXPECT_EQ(ordens[1], ordenadosPorNome(base, false));
        EXPECT_EQ(ordens[2], base);

        // A sort the engine refuses: "Erro no filtro!", and the list as it was.
        d.Query.setSqlText(kTabela + " LIMIT 3");
        std::set<int> depois;
        drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
            clicaTitulo(w->DBGrid1, 1);
            depois = conjunto(w->Query);
            w->B_Cancela->click();
        });
        s.mensagens.clear();
        d.Open();
        ASSERT_EQ(s.mensagens.size(), 1u);
        EXPECT_EQ(s.mensagens[0].text, QStringLiteral("Erro no filtro!"));
        EXPECT_EQ(s.mensagens[0].type, widgets::MsgType::Error);
        EXPECT_EQ(depois.size(), 3u);
        EXPECT_EQ(d.Query.sqlText(), kTabela + " LIMIT 3\r\n");

        // The other two sort ascending, again and again; after a search the sort keeps it.
        std::vector<std::vector<int>> em2, em5;
        drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) {
            clicaTitulo(w->DBGrid1, 1);
            em2.push_back(codigos(w->Query));
            clicaTitulo(w->DBGrid1, 1);
            em2.push_back(codigos(w->Query));
            pesquisaCom(w->Word_Search, QStringLiteral("a"));
            clicaTitulo(w->DBGrid1, 1);
            em2.push_back(codigos(w->Query));
            w->B_Cancela->click();
        });
        Sessao::p2().Open(QString::fromStdString(kTabela + " WHERE CODIGO < 10"), 1, 2, 1, pgWordSearch);
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            em5.push_back(codigos(w->Query));
            clicaTitulo(w->DBGrid1, 1);
            em5.push_back(codigos(w->Query));
            clicaTitulo(w->DBGrid1, 1);
            em5.push_back(codigos(w->Query));
            w->B_Cancela->click();
        });
        Sessao::p5().Open(QString::fromStdString(kTabela + " WHERE CODIGO < 10"), 1, 2, 1, pgWordSearch, QStringLiteral("CODIGO"));
        ASSERT_EQ(em2.size(), 3u);
        EXPECT_EQ(em2[0], ordenadosPorNome(base, true));
        EXPECT_EQ(em2[1], ordenadosPorNome(base, true));
        EXPECT_EQ(em2[2], ordenadosPorNome({1, 2, 3, 5, 6, 7}, true)); // "Contendo a", upper-cased
        ASSERT_EQ(em5.size(), 3u);
        EXPECT_EQ(em5[0], base); // the order column given to Open
        EXPECT_EQ(em5[1], ordenadosPorNome(base, true));
        EXPECT_EQ(em5[2], ordenadosPorNome(base, true));
        EXPECT_FALSE(drv.timedOut);
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

TEST(PesquisaGlobal, InstrucaoRecusadaPeloBanco)
{
    const QString ruim = QStringLiteral("SELECT CODIGO FROM ORBIS_MAT.T_NAO_EXISTE");
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        ModalDriver drv;

        // The second and third raise it out of Open, before anything shows.
        {
            bool mostrou = false;
            ModalDriver qualquer;
            qualquer.when<QDialog>([&](QDialog* w) {
                mostrou = true;
                w->hide();
            });
            EXPECT_THROW(Sessao::p2().Open(ruim, 1, 1, 1, pgWordSearch), db::DatabaseError);
            EXPECT_THROW(Sessao::p5().Open(ruim, 1, 1, 1, pgWordSearch, {}), db::DatabaseError);
            EXPECT_THROW(Sessao::p2().Open(QString::fromStdString(kTabela), 4, 1, 1, pgWordSearch), db::UsageError);
            QTest::qWait(50);
            EXPECT_FALSE(mostrou);
        }
        EXPECT_FALSE(Sessao::p2().Query.active());

        // The first opens its query while it shows: the error reaches the application's
        // handler and the dialog shows an empty list.
        TF_PesquisaGlobal& d = Sessao::p1();
        d.Query.setSqlText(ruim.toStdString());
        d.WordSearch = false;
        bool vazia = false;
        drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
            vazia = !w->Query.active() && w->DBGrid1->model()->rowCount() == 0;
            w->B_Cancela->click();
        });
        EXPECT_TRUE(d.Open().isNull());
        EXPECT_TRUE(vazia);
        EXPECT_EQ(s.erros.size(), 1u);

        // A search the database refuses leaves the dialog open with an empty list; the next
        // search works.
        s.erros.clear();
        bool abertoVazio = false;
        std::set<int> depois;
        drv.when<TF_PesquisaGlobal2>([&](TF_PesquisaGlobal2* w) {
            pesquisaCom(w->Word_Search, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
            abertoVazio = w->isVisible() && !w->Query.active() && w->DBGrid1->model()->rowCount() == 0;
            pesquisaCom(w->Word_Search, QStringLiteral("zeca"));
            depois = conjunto(w->Query);
            w->B_Cancela->click();
        });
        Sessao::p2().Open(QString::fromStdString(kTabela), 1, 2, 1, pgWordSearch);
        EXPECT_EQ(s.erros.size(), 1u);
        EXPECT_TRUE(abertoVazio);
        EXPECT_EQ(depois, std::set<int>{10});
        EXPECT_FALSE(drv.timedOut);
    }
}

TEST(PesquisaGlobal, ValoresHostisNaoMudamAInstrucao)
{
    // The caller lists codes below 10 only.
    const std::string base = kTabela + " WHERE CODIGO < 10";
    const std::set<int> doChamador = {1, 2, 3, 4, 5, 6, 7};
    const char* valores[] = {
        "'",
        "' OR '1'='1",
        "x' OR 1=1 --",
        "x'; DELETE FROM ORBIS_MAT.T_PESQUISA; --",
        "'; UPDATE ORBIS_MAT.T_PESQUISA SET NOME = 'X'; COMMIT; --",
        "' UNION SELECT CODIGO, SEGREDO, NULL FROM ORBIS_MAT.T_SEGREDO --",
        "') X UNION SELECT 99, SEGREDO, NULL FROM ORBIS_MAT.T_SEGREDO /*",
        "*/ OR 1=1 /*",
        "-- ",
        "\"); DROP TABLE ORBIS_MAT.T_PESQUISA; --",
        "\\' OR 1=1 --",
        "$$ OR 1=1 $$",
        "%",
        "_",
        "%' OR '%'='",
        "Maria_Silva",
        "50%",
    };
    for (auto& engine : engines()) {
        Sessao s(*engine);
        const std::string antes = s.estado();
        for (const char* v : valores) {
            const QString valor = QString::fromUtf8(v);
            SCOPED_TRACE(std::string(v) + " [" + engine->name() + "]");
            // Rows whose name holds (or is) the value, as text: what a literal search finds.
            std::set<int> contendo, igual;
            for (const LinhaFixa& l : kLinhas) {
                const QString nome = QString::fromUtf8(l.nome);
                if (!doChamador.count(l.codigo)) continue;
                if (nome.toUpper().contains(valor.trimmed().toUpper())) contendo.insert(l.codigo);
                if (nome == valor.trimmed()) igual.insert(l.codigo);
            }
            const bool curinga = valor.contains(u'%') || valor.contains(u'_');

            for (auto [operador, caixa] : {std::pair{"Contendo", OpcaoCaixa::Maiusculas}, std::pair{"=", OpcaoCaixa::Identico}}) {
                std::set<int> achados;
                bool ativa = false;
                ModalDriver drv;
                drv.when<TF_PesquisaGlobal2>([&, caixa = caixa](TF_PesquisaGlobal2* w) {
                    escolheCaixa(w, caixa);
                    pesquisaCom(w->Word_Search, valor);
                    ativa = w->Query.active();
                    achados = conjunto(w->Query);
                    w->B_Cancela->click();
                });
                Sessao::p2().Open(QString::fromStdString(base), 1, 2, posicao(kOperadores2, operador), pgWordSearch);
                EXPECT_FALSE(drv.timedOut);
                EXPECT_TRUE(ativa) << operador;
                EXPECT_TRUE(std::includes(doChamador.begin(), doChamador.end(), achados.begin(), achados.end())) << operador;
                const bool like = std::string(operador) == "Contendo";
                // % and _ keep their LIKE meaning: within the caller's rows, at least the literal hits.
                if (like && curinga)
                    EXPECT_TRUE(std::includes(achados.begin(), achados.end(), contendo.begin(), contendo.end()));
                else
                    EXPECT_EQ(achados, like ? contendo : igual) << operador;
            }

            // The first dialog binds the typed text as its parameter.
            TF_PesquisaGlobal& d = Sessao::p1();
            d.Query.setSqlText(base + " AND UPPER(NOME) LIKE :WordSearch");
            d.WordSearch = true;
            std::set<int> achados1;
            ModalDriver drv;
            drv.when<TF_PesquisaGlobal>([&](TF_PesquisaGlobal* w) {
                QTest::mouseClick(w->RadioButton1, Qt::LeftButton);
                pesquisaCom(w->Word_Search, valor);
                achados1 = conjunto(w->Query);
                w->B_Cancela->click();
            });
            d.Open();
            EXPECT_FALSE(drv.timedOut);
            if (curinga)
                EXPECT_TRUE(std::includes(doChamador.begin(), doChamador.end(), achados1.begin(), achados1.end()));
            else
                EXPECT_EQ(achados1, contendo);
        }
        EXPECT_EQ(s.estado(), antes);
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

TEST(PesquisaGlobal, RowidEhALinhaDaTabelaOuAPesquisaDizQueNaoHa)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        const bool postgres = engine->admin().dialect() == db::Dialect::Postgres;
        const QString comRowid = QStringLiteral("SELECT ROWID, CODIGO, NOME FROM ORBIS_MAT.T_PESQUISA");
        if (postgres) {
            // PostgreSQL has no row identity that survives an update: the dialog says so, and
            // no statement of the module gets a ROWID that would not mean the same row later.
            try {
                Sessao::p5().Open(comRowid, 1, 3, 3, pgWordSearch, {});
                ADD_FAILURE() << "opened";
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), db::ErrorCategory::NoSuchObject);
                EXPECT_NE(std::string(e.what()).find("que este banco de dados (PostgreSQL) não tem"), std::string::npos) << e.what();
            }
            EXPECT_THROW(db::sql::translate("SELECT T.ROWID FROM ORBIS_MAT.T_PESQUISA T", db::Dialect::Postgres),
                         db::DatabaseError);
            EXPECT_NO_THROW(db::sql::translate("SELECT \"ROWID\" FROM X", db::Dialect::Postgres));
            continue;
        }

        // The embedded engine: the ROWID column is neither shown nor offered, the caller gets
        // it back, and it still finds its row after the row changed.
        QStringList oferecidas;
        QString escolhida, escolhidaComRowidPadrao;
        bool rowidVisivel = true;
        ModalDriver drv;
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            for (int i = 0; i < w->ComboBox1->count(); ++i) oferecidas << w->ComboBox1->itemText(i);
            escolhida = w->ComboBox1->currentText();
            rowidVisivel = false;
            for (const auto& c : w->DBGrid1->columns())
                if (c.fieldName == QStringLiteral("ROWID")) rowidVisivel = c.visible;
            pesquisaCom(w->Word_Search, QStringLiteral("zeca"));
        });
        const db::Value rowid = Sessao::p5().Open(comRowid, 1, 3, 3, pgWordSearch, {});
        EXPECT_EQ(oferecidas, (QStringList{u"CODIGO"_s, u"NOME"_s}));
        EXPECT_EQ(escolhida, QStringLiteral("NOME")); // the third column, ROWID counted
        EXPECT_FALSE(rowidVisivel);
        ASSERT_FALSE(rowid.isNull());
        oracleExec(engine->admin(), "UPDATE ORBIS_MAT.T_PESQUISA SET NOME = 'Zeca Alterado' WHERE CODIGO = 10");
        const auto achada = oracleRows(engine->admin(), "SELECT CODIGO FROM ORBIS_MAT.T_PESQUISA WHERE ROWID = :1", {rowid});
        ASSERT_EQ(achada.size(), 1u);
        EXPECT_EQ(achada[0][0].asInt(), 10);

        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            escolhidaComRowidPadrao = w->ComboBox1->currentText();
            w->B_Cancela->click();
        });
        Sessao::p5().Open(comRowid, 1, 1, 3, pgWordSearch, {});
        EXPECT_EQ(escolhidaComRowidPadrao, QStringLiteral("CODIGO"));

        // A view or a subquery has no table row behind it: the engine's ROWID comes back empty,
        // and the dialog says so instead of handing out nothing.
        engine->admin().execute("CREATE VIEW ORBIS_MAT__V_PESQUISA AS SELECT * FROM ORBIS_MAT__T_PESQUISA", {});
        for (const QString& sql : {QStringLiteral("SELECT ROWID, CODIGO FROM ORBIS_MAT.V_PESQUISA"),
                                   QStringLiteral("SELECT ROWID, CODIGO FROM (SELECT * FROM ORBIS_MAT.T_PESQUISA)")}) {
            try {
                Sessao::p5().Open(sql, 1, 2, 3, pgWordSearch, {});
                ADD_FAILURE() << "opened " << sql.toStdString();
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("não lê linhas de uma tabela"), std::string::npos) << e.what();
            }
        }
        EXPECT_FALSE(drv.timedOut);
    }
}

TEST(PesquisaGlobal, ListaGrandeLidaAosPoucos)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        db::Connection& a = engine->admin();
        if (a.dialect() == db::Dialect::Postgres)
            a.execute("INSERT INTO orbis_mat.t_pesquisa SELECT g, 'Linha ' || g, NULL FROM generate_series(1000, 20999) g", {});
        else
            a.execute("WITH RECURSIVE s(g) AS (SELECT 1000 UNION ALL SELECT g + 1 FROM s WHERE g < 20999) "
                      "INSERT INTO ORBIS_MAT__T_PESQUISA SELECT g, 'Linha ' || g, NULL FROM s",
                      {});
        int aoMostrar = 0, aoRolar = 0, aposPesquisa = 0;
        bool tudoLido = true;
        ModalDriver drv;
        drv.when<TF_PesquisaGlobal5>([&](TF_PesquisaGlobal5* w) {
            aoMostrar = w->Query.fetchedCount();
            tudoLido = w->Query.allFetched();
            w->DBGrid1->scrollToBottom();
            QApplication::processEvents();
            aoRolar = w->Query.fetchedCount();
            pesquisaCom(w->Word_Search, QStringLiteral("linha"));
            aposPesquisa = w->Query.fetchedCount();
            w->B_Cancela->click();
        });
        Sessao::p5().Open(QString::fromStdString(kTabela), 1, 2, 3, pgWordSearch, {});
        EXPECT_FALSE(drv.timedOut);
        EXPECT_FALSE(tudoLido);
        EXPECT_LT(aoMostrar, 1000);
        EXPECT_GT(aoRolar, aoMostrar);
        EXPECT_LT(aoRolar, 1000);
        EXPECT_LT(aposPesquisa, 1000);
        EXPECT_TRUE(s.erros.empty()) << s.erros.front();
    }
}

// ---------------------------------------------------------------- module lifecycle

namespace {

bool ehFilho() { return std::getenv("ORBIS_LOOKUP_CHILD") != nullptr; }

// Runs one test of this binary in a process of its own (LibExit cannot be undone in this one).
int rodaFilho(const std::string& teste)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ORBIS_LOOKUP_CHILD", "1", 1);
        const std::string filtro = "--gtest_filter=" + teste;
        execl("/proc/self/exe", "lookup_tests", filtro.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(PesquisaGlobalModulo, InstanciasCriadasNaCargaEscondidas)
{
    shell::InicializaModulo();
    auto* p1 = qobject_cast<TF_PesquisaGlobal*>(F_PesquisaGlobal.data());
    auto* p2 = qobject_cast<TF_PesquisaGlobal2*>(F_PesquisaGlobal2.data());
    auto* p5 = qobject_cast<TF_PesquisaGlobal5*>(F_PesquisaGlobal5.data());
    ASSERT_TRUE(p1 && p2 && p5);
    for (widgets::Form* f : std::initializer_list<widgets::Form*>{p1, p2, p5}) {
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->caption(), QStringLiteral("Pesquisa "));
        EXPECT_EQ(f->parent(), nullptr);
    }
    EXPECT_EQ(p1->objectName(), QStringLiteral("F_PesquisaGlobal"));
    EXPECT_EQ(p2->objectName(), QStringLiteral("F_PesquisaGlobal2"));
    EXPECT_EQ(p5->objectName(), QStringLiteral("F_PesquisaGlobal5"));
    EXPECT_NE(qobject_cast<TF_PesquisaGlobal5Report*>(F_PesquisaGlobal5Report.data()), nullptr);
    EXPECT_EQ(p5->B_Localiza->toolTip(), QStringLiteral("Localiza um registro"));
    EXPECT_EQ(p1->RadioButton3->toolTip(), QStringLiteral("Considera o final do campo para executar a pesquisa"));
}

TEST(PesquisaGlobalModulo, ChildLibExitLiberaNaOrdem)
{
    if (!ehFilho()) GTEST_SKIP();
    shell::InicializaModulo();
    std::vector<std::string> ordem;
    auto observa = [&](QObject* o, const char* nome) {
        ASSERT_NE(o, nullptr) << nome;
        QObject::connect(o, &QObject::destroyed, [&ordem, nome] { ordem.push_back(nome); });
    };
    observa(F_PesquisaGlobal, "F_PesquisaGlobal");
    observa(F_PesquisaGlobal2, "F_PesquisaGlobal2");
    observa(F_PesquisaGlobal5, "F_PesquisaGlobal5");
    observa(F_Erro, "F_Erro");
    observa(DataModule_Library, "DataModule_Library");
    QPointer<QObject> relatorio = F_PesquisaGlobal5Report;
    ASSERT_NE(qobject_cast<TF_PesquisaGlobal5Report*>(relatorio.data()), nullptr);
    shell::libExit();
    shell::libExit();
    EXPECT_EQ(ordem, (std::vector<std::string>{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5", "F_Erro",
                                               "DataModule_Library"}));
    EXPECT_TRUE(F_PesquisaGlobal.isNull() && F_PesquisaGlobal2.isNull() && F_PesquisaGlobal5.isNull());
    // The multi-select dialog stays with the application object until the unload.
    EXPECT_FALSE(relatorio.isNull());
    EXPECT_EQ(relatorio.data(), F_PesquisaGlobal5Report.data());
}

TEST(PesquisaGlobalModulo, LibExitLiberaNaOrdem)
{
    if (ehFilho()) GTEST_SKIP();
    EXPECT_EQ(rodaFilho("PesquisaGlobalModulo.ChildLibExitLiberaNaOrdem"), 0);
}
