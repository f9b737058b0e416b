// The incoming-invoice parameters screens driven as a clerk drives them: keys and clicks on
// the real widgets offscreen, the database read back after every step. Every case runs on
// each engine of the run (the embedded database always, PostgreSQL when the test script
// started a server).

#include "engines.h"
#include "host_session.h"
#include "modal_driver.h"
#include "module_session.h"

#include "foundation/data_module.h"
#include "errors/erro.h"
#include "framework/filtro_global.h"
#include "shell/module.h"
#include "nota_entrada/parametro_nota_entrada.h"
#include "nota_entrada/parametro_nota_entrada_detalhe.h"
#include "report/report.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QHeaderView>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace testsupport;

namespace {

const QString kAvisoVariasOrdens = QStringLiteral(
    "Atenção! Para utilizara o recurso de várias Ordens de Compra para uma mesma Nota Fiscal, não será possível fazer "
    "as validações de Itens, Valores e Prazo. Por favor verifique.");
const QString kAvisoConsole = QStringLiteral(
    "Atenção! Operação não permitida. Para utilizar essa opção é necessário aivar a configuração para Ativar Nota de "
    "Entrada Unificada. Por favor verifique.");

using Detalhe = TF_Parametro_Nota_Entrada_Detalhe;

// One clerk's session on one engine: the host's connection with its company, the module
// synchronised on it, and the list screen shown as the export shows it.
struct Sessao : ModuleSession {
    std::vector<widgets::MessageRequest>& mensagens = messages;
    std::function<int(const widgets::MessageRequest&)>& resposta = answer;
    std::unique_ptr<TF_Parametro_Nota_Entrada> lista;

    Sessao(EngineDb& e, const std::string& usuario, int empresa)
        : ModuleSession(e, {.user = usuario,
                            .prepare = [empresa](db::Connection& c) { host::setSessionContext(c, empresa); },
                            .sync = true,
                            .recordErrors = false})
    {
    }
    ~Sessao() { lista.reset(); }

    TF_Parametro_Nota_Entrada& abre()
    {
        lista = std::make_unique<TF_Parametro_Nota_Entrada>();
        lista->show();
        ativa(lista.get());
        lista->DBGrid1->setFocus();
        return *lista;
    }
    static void ativa(QWidget* w)
    {
        activateNow(w);
    }
    void tecla(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        ativa(lista.get());
        QTest::keyClick(lista->DBGrid1, static_cast<Qt::Key>(key), mods);
    }
    // Clicks the grid row of a company.
    void escolheLinha(int empresa)
    {
        db::Query& q = lista->Q_Parametro;
        q.fetchAll();
        for (int r = 0; r < q.fetchedCount(); ++r) {
            if (q.valueAt(r, q.fieldByName("CODIGO_EMPRESA").index()).asInt() == empresa) {
                const QRect cell = lista->DBGrid1->visualRect(lista->DBGrid1->model()->index(r, 1));
                QTest::mouseClick(lista->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        }
        ADD_FAILURE() << "no row for company " << empresa;
    }
    Rows linha(int empresa, const std::string& colunas)
    {
        return oracleRows(engine.admin(), "select " + colunas
                                              + " from orbis_mat.nota_entrada_parametros where codigo_empresa = :e",
                          {db::Value(empresa)});
    }
    std::int64_t quantas()
    {
        return oracleRows(engine.admin(), "select count(*) from orbis_mat.nota_entrada_parametros")[0][0].asInt();
    }
    std::vector<int> empresasDaLista()
    {
        std::vector<int> out;
        db::Query& q = lista->Q_Parametro;
        q.fetchAll();
        const int f = q.fieldByName("CODIGO_EMPRESA").index();
        out.reserve(static_cast<std::size_t>(q.fetchedCount()));
        for (int r = 0; r < q.fetchedCount(); ++r) out.push_back(static_cast<int>(q.valueAt(r, f).asInt()));
        return out;
    }
    void configuracao(int ativa)
    {
        oracleExec(engine.admin(), "update orbis.config_orbis set ativa_nota_entrada_unificada = :a", {db::Value(ativa)});
    }
};

QString nivel(Detalhe* d, const char* campo)
{
    return QString::fromStdString(d->MainTable->fieldByName(campo).asString());
}

// Chooses a level with a click on its option, as the clerk does.
void marca(widgets::DBRadioGroup* g, int opcao) { QTest::mouseClick(g->button(opcao), Qt::LeftButton); }

// Picks a company in the lookup with the arrow keys.
void escolheEmpresa(widgets::DBLookupComboBox* combo, int empresa)
{
    int alvo = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(QStringLiteral("( %1)").arg(empresa, 2, 10, QLatin1Char('0')))) alvo = i;
    if (alvo < 0) {
        ADD_FAILURE() << "company " << empresa << " is not offered";
        return;
    }
    combo->setFocus();
    while (combo->currentIndex() < alvo) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > alvo) QTest::keyClick(combo, Qt::Key_Up);
}

void grava(Detalhe* d)
{
    Sessao::ativa(d);
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_S, Qt::ControlModifier);
}

void sai(Detalhe* d)
{
    Sessao::ativa(d);
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
}

bool travados(Detalhe* d)
{
    bool todos = true;
    for (auto* g : {d->AdrockDBRadioGroup12, d->AdrockDBRadioGroup11, d->AdrockDBRadioGroup10, d->AdrockDBRadioGroup9,
                    d->AdrockDBRadioGroup8})
        todos = todos && !g->isEnabled();
    return todos;
}

bool destravados(Detalhe* d)
{
    bool todos = true;
    for (auto* g : {d->AdrockDBRadioGroup12, d->AdrockDBRadioGroup11, d->AdrockDBRadioGroup10, d->AdrockDBRadioGroup9,
                    d->AdrockDBRadioGroup8})
        todos = todos && g->isEnabled();
    return todos;
}

struct Caso {
    const char* nome;
    const char* usuario;
    int empresa; // the session's company
    std::function<void(Sessao&)> roteiro;
};

const Caso kCasos[] = {
    {"novo registro: chave da sequência, empresa da sessão, gravado numa transação", "ADMIN", 5, [](Sessao& s) {
         s.abre();
         const std::int64_t antes = s.quantas();
         ModalDriver d;
         bool lookupPronto = false;
         db::Value chave;
         QString niveis, texto;
         bool pisVazio = false, semOpcaoPis = false;
         d.when<Detalhe>([&](Detalhe* t) {
             lookupPronto = t->DBLookupComboBox1->isEnabled() && t->focusWidget() == t->DBLookupComboBox1;
             texto = t->DBLookupComboBox1->currentText();
             chave = t->MainTable->fieldByName("ID_NOTA_ENTRADA_PARAMETROS").value();
             for (const char* c : {"TOTAL_NOTA", "ORDEM_COMPRA", "TITULOS", "ITENS", "TRIBUTACAO", "RATEIO_FRETE",
                                   "ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO",
                                   "DOC_REFERENCIADO", "VALOR_COMBINADO", "PATRIMONIO", "APROVACAO_EMISSAO"})
                 niveis += nivel(t, c);
             pisVazio = t->MainTable->fieldByName("PIS_COFINS").isNull();
             semOpcaoPis = t->cxDBRDG_PISCOFINS->itemIndex() == -1;
             grava(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         EXPECT_TRUE(lookupPronto) << "the company lookup is enabled and focused";
         EXPECT_EQ(texto, QStringLiteral("( 05) Farmácia Popular do Maranhão Ltda"));
         EXPECT_GT(chave.asInt(), 4) << "a key from the sequence, after the demo rows";
         EXPECT_EQ(niveis, QStringLiteral("IIIIIIIIIIIIIII"));
         EXPECT_TRUE(pisVazio);
         EXPECT_TRUE(semOpcaoPis) << "an empty level shows no option";
         EXPECT_EQ(s.quantas(), antes + 1);
         const Rows r = s.linha(5, "id_nota_entrada_parametros, forma_baixar_divergencia, permite_varias_ordens_compra, "
                                   "consulta_chave_acesso_sefaz, utiliza_console_divergencia, pis_cofins");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asInt(), chave.asInt());
         EXPECT_EQ(r[0][1].asInt(), 0);
         EXPECT_EQ(r[0][2].asInt(), 1);
         EXPECT_EQ(r[0][3].asInt(), 0);
         EXPECT_EQ(r[0][4].asInt(), 0);
         EXPECT_TRUE(r[0][5].isNull());
         EXPECT_FALSE(s.lista->Q_Parametro.updatesPending());
         EXPECT_FALSE(DataModule_Library->Database1.inTransaction());
         EXPECT_TRUE(s.mensagens.empty());
     }},
    {"cancelar um novo registro gasta um valor da sequência", "ADMIN", 5, [](Sessao& s) {
         s.abre();
         ModalDriver d;
         db::Value primeira, segunda;
         d.when<Detalhe>([&](Detalhe* t) {
             primeira = t->MainTable->fieldByName("ID_NOTA_ENTRADA_PARAMETROS").value();
             sai(t);
         });
         s.tecla(Qt::Key_Insert);
         ModalDriver d2;
         d2.when<Detalhe>([&](Detalhe* t) {
             segunda = t->MainTable->fieldByName("ID_NOTA_ENTRADA_PARAMETROS").value();
             sai(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut || d2.timedOut);
         EXPECT_EQ(segunda.asInt(), primeira.asInt() + 1);
         EXPECT_TRUE(s.linha(5, "codigo_empresa").empty()) << "nothing written";
         EXPECT_EQ(s.lista->Q_Parametro.state(), db::DataSetState::Browse);
     }},
    {"alterar um registro: empresa fixa, foco em Totais da Nota", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         s.escolheLinha(2);
         ModalDriver d;
         bool empresaFixa = false, focoTotais = false;
         d.when<Detalhe>([&](Detalhe* t) {
             empresaFixa = !t->DBLookupComboBox1->isEnabled();
             focoTotais = t->AdrockDBRadioGroup1->isAncestorOf(t->focusWidget());
             marca(t->AdrockDBRadioGroup1, 2); // Totais da Nota: Obrigatório
             marca(t->cxDBRDG_PISCOFINS, 0);   // PIS/COFINS: Ignorar
             t->DBEditMascaraDocumento->setFocus();
             t->DBEditMascaraDocumento->selectAll();
             QTest::keyClicks(t->DBEditMascaraDocumento, QStringLiteral("NF-123"));
             grava(t);
         });
         s.tecla(Qt::Key_Return, Qt::AltModifier);
         EXPECT_FALSE(d.timedOut);
         EXPECT_TRUE(empresaFixa);
         EXPECT_TRUE(focoTotais);
         const Rows r = s.linha(2, "total_nota, pis_cofins, mascara_numero_documento, ordem_compra");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asString(), "O");
         EXPECT_EQ(r[0][1].asString(), "I");
         EXPECT_EQ(r[0][2].asString(), "NF-123");
         EXPECT_EQ(r[0][3].asString(), "O") << "what the clerk did not touch stays";
     }},
    {"usuário sem permissão de alteração só visualiza", "CONSULTA", 1, [](Sessao& s) {
         s.abre();
         EXPECT_EQ(s.lista->B_Altera->caption(), QStringLiteral("&Visualiza"));
         EXPECT_FALSE(s.lista->B_Exclui->isEnabled());
         s.escolheLinha(1);
         ModalDriver d;
         bool gravaTravado = false;
         d.when<Detalhe>([&](Detalhe* t) {
             gravaTravado = !t->B_Grava->isEnabled() && !t->B_Novo->isEnabled() && !t->Grava1->isEnabled();
             marca(t->AdrockDBRadioGroup1, 1);
             grava(t); // Ctrl+S is withdrawn with the button
             sai(t);   // and leaving asks nothing
         });
         s.tecla(Qt::Key_Return, Qt::AltModifier);
         EXPECT_FALSE(d.timedOut);
         EXPECT_TRUE(gravaTravado);
         EXPECT_TRUE(s.mensagens.empty()) << "no unsaved-changes question for a viewer";
         EXPECT_EQ(s.linha(1, "total_nota")[0][0].asString(), "I") << "nothing saved";
         EXPECT_EQ(s.lista->Q_Parametro.state(), db::DataSetState::Browse);
     }},
    {"excluir com confirmação", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         s.escolheLinha(2);
         s.resposta = [](const widgets::MessageRequest&) { return int(widgets::Yes); };
         s.tecla(Qt::Key_Delete, Qt::ControlModifier);
         ASSERT_EQ(s.mensagens.size(), 1u);
         EXPECT_EQ(s.mensagens[0].text, QStringLiteral("Deseja excluir registro?"));
         EXPECT_TRUE(s.linha(2, "codigo_empresa").empty());
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{1, 3, 6}));
     }},
    {"excluir sem confirmação não apaga", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         s.escolheLinha(2);
         s.resposta = [](const widgets::MessageRequest&) { return int(widgets::No); };
         s.tecla(Qt::Key_Delete, Qt::ControlModifier);
         EXPECT_EQ(s.mensagens.size(), 1u);
         EXPECT_EQ(s.linha(2, "codigo_empresa").size(), 1u);
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{1, 2, 3, 6}));
     }},
    {"o banco recusa uma segunda linha da mesma empresa", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         const std::int64_t antes = s.quantas();
         ModalDriver d;
         QString mensagem;
         bool emEdicao = false, aberta = false, semTransacao = false;
         db::Value empresa, chave, chaveDepois;
         d.when<Detalhe>([&](Detalhe* t) {
             chave = t->MainTable->fieldByName("ID_NOTA_ENTRADA_PARAMETROS").value();
             marca(t->AdrockDBRadioGroup6, 1);
             // The error window comes up over the detail screen; the clerk reads it and presses Enter.
             ModalDriver erro;
             erro.when<TF_Erro>([&](TF_Erro* w) {
                 mensagem = w->Memo1->toPlainText();
                 QTest::keyClick(w->Memo1, Qt::Key_Return);
             });
             grava(t);
             emEdicao = t->MainTable->state() == db::DataSetState::Insert || t->MainTable->state() == db::DataSetState::Edit;
             aberta = t->isVisible();
             semTransacao = !DataModule_Library->Database1.inTransaction();
             empresa = t->MainTable->fieldByName("CODIGO_EMPRESA").value();
             chaveDepois = t->MainTable->fieldByName("ID_NOTA_ENTRADA_PARAMETROS").value();
             // The clerk picks the company meant, and the same row saves.
             escolheEmpresa(t->DBLookupComboBox1, 4);
             grava(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         EXPECT_EQ(mensagem, QStringLiteral("Já existe um registro de parâmetros de nota de entrada para esta empresa.\n"
                                            "Altere o registro existente em vez de incluir outro."));
         EXPECT_TRUE(emEdicao && aberta && semTransacao) << "rolled back, back in edit, screen open";
         EXPECT_EQ(empresa.asInt(), 1) << "the clerk's values are kept";
         EXPECT_EQ(chaveDepois.asInt(), chave.asInt());
         auto* erro = qobject_cast<TF_Erro*>(F_Erro.data());
         ASSERT_NE(erro, nullptr);
         EXPECT_FALSE(erro->sMensagemTecnica.isEmpty()) << "the technical text is kept for support";
         EXPECT_EQ(s.quantas(), antes + 1) << "only the corrected row was written";
         const Rows r = s.linha(4, "id_nota_entrada_parametros, ordem_compra");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asInt(), chave.asInt());
         EXPECT_EQ(r[0][1].asString(), "A");
     }},
    {"várias ordens de compra: aviso, foco na caixa, nada gravado", "ADMIN", 4, [](Sessao& s) {
         s.abre();
         ModalDriver d;
         bool emEdicao = false, focoNaCaixa = false;
         std::size_t avisos = 0;
         d.when<Detalhe>([&](Detalhe* t) {
             marca(t->AdrockDBRadioGroup12, 1); // Item em Falta: Advertência
             grava(t);
             avisos = s.mensagens.size();
             emEdicao = t->isVisible() && t->MainTable->state() == db::DataSetState::Insert;
             focoNaCaixa = t->focusWidget() == t->DBCheckBox1;
             QTest::mouseClick(t->DBCheckBox1, Qt::LeftButton); // one order per invoice
             grava(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         ASSERT_EQ(avisos, 1u);
         EXPECT_EQ(s.mensagens[0].text, kAvisoVariasOrdens);
         EXPECT_EQ(s.mensagens[0].type, widgets::MsgType::Warning);
         EXPECT_TRUE(emEdicao);
         EXPECT_TRUE(focoNaCaixa);
         const Rows r = s.linha(4, "permite_varias_ordens_compra, item_falta");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asInt(), 0);
         EXPECT_EQ(r[0][1].asString(), "A");
     }},
    {"console com a configuração em 1: trava e destrava os cinco níveis", "ADMIN", 4, [](Sessao& s) {
         s.abre();
         ModalDriver d;
         bool travou = false, destravou = false;
         QString niveisLigado, niveisDesligado;
         std::size_t avisosComVarias = 0;
         d.when<Detalhe>([&](Detalhe* t) {
             auto* console = t->cbUtilizaConsoleDivergenciaComprasSuprimentos;
             QTest::mouseClick(console, Qt::LeftButton);
             travou = travados(t);
             for (const char* c : {"ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO"})
                 niveisLigado += nivel(t, c);
             QTest::mouseClick(console, Qt::LeftButton);
             destravou = destravados(t);
             for (const char* c : {"ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO"})
                 niveisDesligado += nivel(t, c);
             QTest::mouseClick(console, Qt::LeftButton);
             grava(t); // several orders still allowed: refused
             avisosComVarias = s.mensagens.size();
             QTest::mouseClick(t->DBCheckBox1, Qt::LeftButton);
             grava(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         EXPECT_TRUE(travou);
         EXPECT_EQ(niveisLigado, QStringLiteral("OOOOO"));
         EXPECT_TRUE(destravou);
         EXPECT_EQ(niveisDesligado, QStringLiteral("OOOOO")) << "turning the console off keeps the levels";
         ASSERT_EQ(avisosComVarias, 1u);
         EXPECT_EQ(s.mensagens[0].text, kAvisoVariasOrdens);
         const Rows r = s.linha(4, "utiliza_console_divergencia, permite_varias_ordens_compra, item_falta, prazo");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asInt(), 1);
         EXPECT_EQ(r[0][1].asInt(), 0);
         EXPECT_EQ(r[0][2].asString(), "O");
         EXPECT_EQ(r[0][3].asString(), "O");
     }},
    {"console com a configuração diferente de 1: aviso e caixa desmarcada", "ADMIN", 4, [](Sessao& s) {
         s.configuracao(0);
         s.abre();
         ModalDriver d;
         bool desmarcada = false, livres = false;
         db::Value coluna;
         d.when<Detalhe>([&](Detalhe* t) {
             QTest::mouseClick(t->cbUtilizaConsoleDivergenciaComprasSuprimentos, Qt::LeftButton);
             desmarcada = !t->cbUtilizaConsoleDivergenciaComprasSuprimentos->isChecked();
             livres = destravados(t);
             coluna = t->MainTable->fieldByName("UTILIZA_CONSOLE_DIVERGENCIA").value();
             t->MainTable->cancel();
             sai(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         ASSERT_EQ(s.mensagens.size(), 1u);
         EXPECT_EQ(s.mensagens[0].text, kAvisoConsole);
         EXPECT_TRUE(desmarcada);
         EXPECT_TRUE(livres);
         EXPECT_EQ(coluna.asInt(-1), 0);
     }},
    {"abrir uma linha com o console ligado trava os níveis", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         s.escolheLinha(3);
         ModalDriver d;
         bool travou = false;
         d.when<Detalhe>([&](Detalhe* t) {
             travou = travados(t) && t->cbUtilizaConsoleDivergenciaComprasSuprimentos->isChecked();
             sai(t);
         });
         s.tecla(Qt::Key_Return, Qt::AltModifier);
         EXPECT_FALSE(d.timedOut);
         EXPECT_TRUE(travou);
         EXPECT_TRUE(s.mensagens.empty());
     }},
    {"abrir uma linha com o console ligado depois que a configuração foi desligada", "ADMIN", 1, [](Sessao& s) {
         s.configuracao(0);
         s.abre();
         s.escolheLinha(3);
         ModalDriver d;
         bool desmarcada = false, livres = false, foco = false;
         int empresas = 0;
         d.when<Detalhe>([&](Detalhe* t) {
             desmarcada = !t->cbUtilizaConsoleDivergenciaComprasSuprimentos->isChecked();
             livres = destravados(t);
             foco = t->AdrockDBRadioGroup1->isAncestorOf(t->focusWidget());
             empresas = t->DBLookupComboBox1->count();
             s.resposta = [](const widgets::MessageRequest&) { return int(widgets::No); };
             sai(t); // "Dados alterados": the clerk does not save
         });
         s.tecla(Qt::Key_Return, Qt::AltModifier);
         EXPECT_FALSE(d.timedOut);
         ASSERT_GE(s.mensagens.size(), 1u);
         EXPECT_EQ(s.mensagens[0].text, kAvisoConsole);
         EXPECT_TRUE(desmarcada);
         EXPECT_TRUE(livres);
         EXPECT_TRUE(foco) << "the screen still focuses its first field";
         EXPECT_EQ(empresas, 6) << "and lists the companies";
         EXPECT_EQ(s.linha(3, "utiliza_console_divergencia")[0][0].asInt(), 1) << "nothing saved";
     }},
    {"empresa que o usuário não vê nunca aparece", "CONSULTA", 1, [](Sessao& s) {
         s.abre();
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{1, 2, 3})) << "company 6 has a row but is not shown";
         ModalDriver d;
         QStringList oferecidas;
         d.when<Detalhe>([&](Detalhe* t) {
             for (int i = 0; i < t->DBLookupComboBox1->count(); ++i) oferecidas << t->DBLookupComboBox1->itemText(i);
             sai(t);
         });
         s.tecla(Qt::Key_Insert);
         EXPECT_FALSE(d.timedOut);
         EXPECT_EQ(oferecidas, (QStringList{QStringLiteral("( 01) Comércio São João Ltda"),
                                            QStringLiteral("( 04) Distribuidora Ômega de Eletrônicos Ltda"),
                                            QStringLiteral("( 05) Farmácia Popular do Maranhão Ltda"),
                                            QStringLiteral("( 02) Indústria de Açúcar Três Corações S.A."),
                                            QStringLiteral("( 03) Transportes Pássaro Azul Ltda")}))
             << "the companies the user may see, by name";
     }},
    {"filtro e ordenação pelo título da coluna", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{1, 2, 3, 6})) << "ordered by company code";
         ModalDriver d;
         d.when<TF_FiltroGlobal>([](TF_FiltroGlobal* f) {
             f->MemoWhere->setFocus();
             QTest::keyClicks(f->MemoWhere, QStringLiteral("CODIGO_EMPRESA >= 2"));
             f->B_OK->click();
         });
         s.tecla(Qt::Key_F, Qt::ControlModifier);
         EXPECT_FALSE(d.timedOut);
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{2, 3, 6}));
         // A click on "Razão Social " sorts by name, a second one the other way.
         QHeaderView* h = s.lista->DBGrid1->horizontalHeader();
         const QPoint titulo(h->sectionViewportPosition(1) + 20, h->height() / 2);
         QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titulo);
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{6, 2, 3})) << "Cerâmica, Indústria, Transportes";
         QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titulo);
         EXPECT_EQ(s.empresasDaLista(), (std::vector<int>{3, 2, 6}));
     }},
    {"filtro por texto na coluna numérica da empresa: iniciado por, contendo, finalizado por", "ADMIN", 1, [](Sessao& s) {
         // The company code is a number; Oracle reads it as its text for LIKE.
         struct Operador {
             widgets::SpeedButton* TF_FiltroGlobal::*botao;
             const char* resposta;
             std::vector<int> empresas;
         };
         const Operador operadores[] = {
             {&TF_FiltroGlobal::SpeedButton7, "1", {1}},  // Iniciado por
             {&TF_FiltroGlobal::SpeedButton11, "3", {3}}, // Contendo
             {&TF_FiltroGlobal::SpeedButton10, "6", {6}}, // Finalizado por
         };
         s.abre();
         for (const Operador& o : operadores) {
             SCOPED_TRACE(o.resposta);
             widgets::Dialogs::setInputAnswer([&](const widgets::InputRequest&) { return QString::fromUtf8(o.resposta); });
             s.mensagens.clear();
             ModalDriver d;
             QString criterio;
             d.when<TF_FiltroGlobal>([&](TF_FiltroGlobal* f) {
                 f->MemoWhere->setPlainText({});
                 const auto achados = f->ListFieldWhere->findItems(QStringLiteral("CODIGO_EMPRESA"), Qt::MatchExactly);
                 ASSERT_FALSE(achados.isEmpty());
                 f->ListFieldWhere->setCurrentItem(achados.first());
                 (f->*o.botao)->click();
                 criterio = f->MemoWhere->toPlainText();
                 f->B_OK->click();
                 if (f->isVisible()) f->B_Cancela->click();
             });
             s.tecla(Qt::Key_F, Qt::ControlModifier);
             widgets::Dialogs::setInputAnswer(nullptr);
             EXPECT_FALSE(d.timedOut);
             EXPECT_TRUE(criterio.contains(QStringLiteral("\"CODIGO_EMPRESA\" like '"))) << criterio.toStdString();
             EXPECT_TRUE(s.mensagens.empty()) << s.mensagens.front().text.toStdString();
             EXPECT_EQ(s.empresasDaLista(), o.empresas);
         }
     }},
    {"filtro lento abandonado no tempo limite e com Esc", "CONSULTA", 1, [](Sessao& s) {
         // Counting this cross product would take the engine hours.
         const QString lento = QStringLiteral(
             "(SELECT COUNT(*) FROM ORBIS_FIS.EMPRESA A, ORBIS_FIS.EMPRESA B, ORBIS_FIS.EMPRESA C, ORBIS_FIS.EMPRESA D, "
             "ORBIS_FIS.EMPRESA E, ORBIS_FIS.EMPRESA F, ORBIS_FIS.EMPRESA G, ORBIS_FIS.EMPRESA H, ORBIS_FIS.EMPRESA I, "
             "ORBIS_FIS.EMPRESA J, ORBIS_FIS.EMPRESA K, ORBIS_FIS.EMPRESA L, ORBIS_FIS.EMPRESA M) > 0");
         db::Database& banco = DataModule_Library->Database1;
         s.abre();
         db::Query& q = s.lista->Q_Parametro;
         const std::vector<int> antes = s.empresasDaLista();
         const std::string sql = q.sqlText();
         ASSERT_FALSE(antes.empty());
         struct Forma {
             const char* nome;
             std::chrono::milliseconds limite;
             bool esc;
             QString aviso;
         };
         for (const Forma& forma :
              {Forma{"tempo limite", std::chrono::milliseconds(400), false, QStringLiteral("O filtro demorou mais que o tempo limite")},
               Forma{"Esc", std::chrono::milliseconds(0), true, QStringLiteral("Filtro cancelado.")}}) {
             SCOPED_TRACE(forma.nome);
             banco.userTextTimeLimit = forma.limite;
             s.mensagens.clear();
             // Esc comes while the engine works: the key waits in the queue until the
             // hourglass lets the screen look at its events.
             auto antesDeAbrir = q.beforeOpen;
             if (forma.esc)
                 q.beforeOpen = [&](db::Query& x) {
                     if (antesDeAbrir) antesDeAbrir(x);
                     QCoreApplication::postEvent(s.lista->DBGrid1,
                                                 new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                 };
             ModalDriver d;
             d.when<TF_FiltroGlobal>([&](TF_FiltroGlobal* f) {
                 f->MemoWhere->setFocus();
                 f->MemoWhere->clear();
                 QTest::keyClicks(f->MemoWhere, lento);
                 f->B_OK->click();
             });
             const auto inicio = std::chrono::steady_clock::now();
             s.tecla(Qt::Key_F, Qt::ControlModifier);
             q.beforeOpen = antesDeAbrir;
             EXPECT_FALSE(d.timedOut);
             EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
             ASSERT_EQ(s.mensagens.size(), 1u);
             EXPECT_TRUE(s.mensagens[0].text.startsWith(forma.aviso)) << s.mensagens[0].text.toStdString();
             // The list is what it was: statement, rows, open, and the screen still there.
             EXPECT_EQ(q.sqlText(), sql);
             EXPECT_TRUE(q.active());
             EXPECT_EQ(s.empresasDaLista(), antes);
             EXPECT_TRUE(s.lista->isVisible());
             EXPECT_EQ(s.lista->ULTIMO_CRITERIO_Filtro, lento) << "the clerk's criterion is kept for the next try";
         }
         banco.userTextTimeLimit = std::chrono::seconds(30);
     }},
    {"filtro com um texto maior que o Oracle guarda: erro do Oracle, lista como estava", "CONSULTA", 1, [](Sessao& s) {
         // One call over a ten-million-character text: the filter's trial run meets the text
         // bound at once, long before the default time limit would end it, and the dialog
         // stays open with the clerk's criterion.
         const QString enorme =
             QStringLiteral("LTRIM(RPAD('a', 1e7, 'a'), RPAD('b', 30000, 'b') || 'a') IS NOT NULL");
         ASSERT_EQ(DataModule_Library->Database1.userTextTimeLimit, std::chrono::seconds(30));
         s.abre();
         db::Query& q = s.lista->Q_Parametro;
         const std::vector<int> antes = s.empresasDaLista();
         const std::string sql = q.sqlText();
         s.mensagens.clear();
         ModalDriver d;
         std::size_t avisos = 0;
         QString criterio;
         d.when<TF_FiltroGlobal>([&](TF_FiltroGlobal* f) {
             f->MemoWhere->setFocus();
             QTest::keyClicks(f->MemoWhere, enorme);
             f->B_OK->click();
             avisos = s.mensagens.size();
             criterio = f->MemoWhere->toPlainText();
             f->B_Cancela->click();
         });
         s.tecla(Qt::Key_F, Qt::ControlModifier);
         EXPECT_FALSE(d.timedOut);
         ASSERT_EQ(avisos, 1u);
         const QString aviso = s.mensagens[0].text;
         EXPECT_TRUE(aviso.startsWith(QStringLiteral("Erro no filtro!")));
         EXPECT_TRUE(aviso.contains(QStringLiteral("ORA-01489")) || aviso.contains(QStringLiteral("ORA-06502")))
             << aviso.toStdString();
         EXPECT_EQ(criterio, enorme) << "the clerk's criterion stays in the dialog";
         EXPECT_EQ(q.sqlText(), sql);
         EXPECT_TRUE(q.active());
         EXPECT_EQ(s.empresasDaLista(), antes);
         EXPECT_TRUE(s.lista->isVisible());
     }},
    {"ordenação lenta abandonada com Esc: a lista fica como estava", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         db::Query& q = s.lista->Q_Parametro;
         // The same columns over a product far too big to sort while the clerk waits; its
         // first page still comes at once.
         std::vector<std::string> lento = {"SELECT L.* FROM ("};
         for (const std::string& linha : q.sql()) lento.push_back(linha);
         lento.push_back(") L, ORBIS_FIS.EMPRESA A, ORBIS_FIS.EMPRESA B, ORBIS_FIS.EMPRESA C, ORBIS_FIS.EMPRESA D,");
         lento.push_back("ORBIS_FIS.EMPRESA E, ORBIS_FIS.EMPRESA F, ORBIS_FIS.EMPRESA G, ORBIS_FIS.EMPRESA H");
         q.reopenAs(lento);
         ASSERT_TRUE(q.moveTo(3));
         auto lidas = [&] {
             std::vector<int> out;
             const int f = q.fieldByName("CODIGO_EMPRESA").index();
             out.reserve(static_cast<std::size_t>(q.fetchedCount()));
             for (int r = 0; r < q.fetchedCount(); ++r) out.push_back(static_cast<int>(q.valueAt(r, f).asInt()));
             return out;
         };
         const std::string sql = q.sqlText();
         const std::vector<int> antes = lidas();
         s.mensagens.clear();
         // Esc waits in the queue until the hourglass lets the screen look at its events.
         QCoreApplication::postEvent(s.lista->DBGrid1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         const auto inicio = std::chrono::steady_clock::now();
         try {
             s.lista->OnCliqueTitulo(s.lista->DBGrid1->columns().at(1));
             ADD_FAILURE() << "the sort ended";
         } catch (const db::Abort&) {
             // Told to the clerk already.
         } catch (const std::exception& e) {
             ADD_FAILURE() << e.what();
         }
         EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
         ASSERT_EQ(s.mensagens.size(), 1u);
         EXPECT_EQ(s.mensagens[0].text, QStringLiteral("Ordenação cancelada. A lista continua como estava."));
         EXPECT_EQ(q.sqlText(), sql);
         EXPECT_EQ(q.recNo(), 3);
         EXPECT_EQ(lidas(), antes);
         EXPECT_TRUE(s.lista->ULTIMO_ORDER_BY_Filtro.isEmpty()) << "a sort given up on is not remembered";
     }},
    {"listagem impressa", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         const std::filesystem::path pasta = tempDir();
         const QString pdf = QString::fromStdString((pasta / "listagem.pdf").string());
         report::Report::previewHandler() = [&](report::Report& r, const report::Layout& l) { r.writePdf(l, pdf); };
         s.tecla(Qt::Key_P, Qt::ControlModifier);
         report::Report::previewHandler() = nullptr;
         QProcess p;
         p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
         ASSERT_TRUE(p.waitForFinished(30000));
         // The title wraps within its box in the page header; its words come in order.
         const QString texto = QString::fromUtf8(p.readAllStandardOutput()).simplified();
         EXPECT_TRUE(texto.contains(QStringLiteral("Listagem Parâmetros Nota de Entrada"))) << texto.toStdString();
         EXPECT_TRUE(texto.contains(QStringLiteral("Razão Social"))) << texto.toStdString();
         for (const char* nome : {"Comércio São João Ltda", "Indústria de Açúcar Três Corações S.A.",
                                  "Transportes Pássaro Azul Ltda", "Cerâmica Itaúna Exportação S.A."})
             EXPECT_TRUE(texto.contains(QString::fromUtf8(nome))) << nome;
         std::filesystem::remove_all(pasta);
     }},
    {"outro usuário gravou o mesmo registro antes: mensagem, edição mantida, nada gravado", "ADMIN", 1, [](Sessao& s) {
         s.abre();
         s.escolheLinha(2);
         ModalDriver d;
         QString mensagem, totalNota;
         bool emEdicao = false, aberta = false, semTransacao = false;
         d.when<Detalhe>([&](Detalhe* t) {
             marca(t->AdrockDBRadioGroup1, 2); // Totais da Nota: Obrigatório
             // Meanwhile another clerk, in a session of their own, changes the same row and saves.
             oracleExec(s.engine.admin(), "update orbis_mat.nota_entrada_parametros set mascara_numero_documento = 'OUTRO'"
                                          " where codigo_empresa = 2");
             ModalDriver erro;
             erro.when<TF_Erro>([&](TF_Erro* w) {
                 mensagem = w->Memo1->toPlainText();
                 QTest::keyClick(w->Memo1, Qt::Key_Return);
             });
             grava(t);
             emEdicao = t->MainTable->state() == db::DataSetState::Edit;
             aberta = t->isVisible();
             semTransacao = !DataModule_Library->Database1.inTransaction();
             totalNota = nivel(t, "TOTAL_NOTA");
             s.resposta = [](const widgets::MessageRequest&) { return int(widgets::No); };
             sai(t); // the clerk gives up the edit
         });
         s.tecla(Qt::Key_Return, Qt::AltModifier);
         EXPECT_FALSE(d.timedOut);
         EXPECT_EQ(mensagem, QStringLiteral("O registro foi alterado ou excluído por outro usuário.\n"
                                            "Feche a tela e abra-a novamente para ver os dados atuais."));
         EXPECT_TRUE(emEdicao && aberta && semTransacao) << "rolled back, back in edit, screen open";
         EXPECT_EQ(totalNota, QStringLiteral("O")) << "the clerk's choice is kept in the edit";
         const Rows r = s.linha(2, "total_nota, mascara_numero_documento");
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][0].asString(), "A") << "nothing of the clerk's was written";
         EXPECT_EQ(r[0][1].asString(), "OUTRO") << "the other clerk's change stays";
         // The list read again shows the other clerk's change.
         db::Query& q = s.lista->Q_Parametro;
         q.close();
         q.open();
         q.fetchAll();
         std::string mascara;
         for (int i = 0; i < q.fetchedCount(); ++i)
             if (q.valueAt(i, q.fieldByName("CODIGO_EMPRESA").index()).asInt() == 2)
                 mascara = q.valueAt(i, q.fieldByName("MASCARA_NUMERO_DOCUMENTO").index()).asString();
         EXPECT_EQ(mascara, "OUTRO");
     }},
};

} // namespace

TEST(ParametrosNotaEntrada, CaminhoDoUsuarioEmCadaBanco)
{
    for (const Caso& c : kCasos) {
        for (auto& engine : engines()) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            Sessao s(*engine, c.usuario, c.empresa);
            c.roteiro(s);
        }
    }
}
