// The filter dialog through its real widgets, offscreen, on a small table of a demo database:
// the statements it composes and validates, the value prompts, the sort page, and the
// shown and hidden ways of running it.

#include "modal_driver.h"
#include "test_support.h"

#include "framework/filtro_global.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kErroNoFiltro = QStringLiteral("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r");

QStringList itens(const QListWidget* l)
{
    QStringList r;
    for (int i = 0; i < l->count(); ++i)
        r << l->item(i)->text();
    return r;
}

void clica(QAbstractButton* b) { b->click(); }

void seleciona(QListWidget* l, const QString& texto)
{
    const auto achados = l->findItems(texto, Qt::MatchExactly);
    l->setCurrentItem(achados.isEmpty() ? nullptr : achados.first());
}

// Drives the dialog while it is shown modally: each poll that finds it on top runs the next
// step, and the driver's watchdog closes it instead of letting the run hang.
struct Condutor {
    using Passo = std::function<void(TF_FiltroGlobal&)>;
    testsupport::ModalDriver driver{10000};
    Condutor(TF_FiltroGlobal* f, const std::vector<Passo>& passos)
    {
        for (const Passo& p : passos)
            driver.when([f](QWidget* w) { return w == f; }, [f, p](QWidget*) { p(*f); });
    }
    bool estourou() const { return driver.timedOut || driver.pending() != 0; }
};

struct FiltroGlobal : ::testing::Test {
    testsupport::AttachedDb base;
    db::Query tabela{"Data_Base"};
    std::unique_ptr<TF_FiltroGlobal> F;
    std::vector<widgets::MessageRequest> mensagens;
    std::vector<QString> perguntas; // input box captions, in order
    std::deque<QString> respostas;  // answers; none left means the box was cancelled
    std::vector<QString> erros;     // exceptions routed to the application-wide handler

    void SetUp() override
    {
        base.exec("CREATE TABLE ORBIS_MAT.T_FILTRO (CODIGO NUMBER, NOME VARCHAR2(40), DATA DATE, EMPRESA NUMBER)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (1, 'ANA', TO_DATE('15/03/2024', 'DD/MM/YYYY'), 1)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (2, 'BRUNO', TO_DATE('01/01/2024', 'DD/MM/YYYY'), 1)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (3, 'D''AVILA', TO_DATE('31/12/2023', 'DD/MM/YYYY'), 1)");
        base.exec("INSERT INTO ORBIS_MAT.T_FILTRO VALUES (11, 'ZECA', TO_DATE('10/10/2024', 'DD/MM/YYYY'), 2)");
        tabela.setSqlText("SELECT CODIGO, NOME, DATA FROM ORBIS_MAT.T_FILTRO WHERE EMPRESA = :EMPRESA");
        tabela.paramByName("EMPRESA").setDataType(db::FieldType::Float);
        tabela.paramByName("EMPRESA").setValue(1.0);
        tabela.open();

        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            mensagens.push_back(r);
            return int(widgets::Ok);
        });
        widgets::Dialogs::setInputAnswer([this](const widgets::InputRequest& r) {
            perguntas.push_back(r.caption);
            if (respostas.empty()) return r.defaultText;
            QString s = respostas.front();
            respostas.pop_front();
            return s;
        });
        widgets::setApplicationExceptionHandler(
            [this](QObject*, std::exception_ptr e) { erros.push_back(widgets::exceptionText(e)); });

        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
    }
    void TearDown() override
    {
        F.reset();
        widgets::Dialogs::setMessageAnswer(nullptr);
        widgets::Dialogs::setInputAnswer(nullptr);
        widgets::setApplicationExceptionHandler(nullptr);
        tabela.close();
    }

    QString base_() const { return QStringLiteral("SELECT * FROM ( ") + F->SQL_MAINTABLE + QStringLiteral(") X"); }

    // Fills the dialog from the table without showing it; the prompts then act on its lists.
    void preenche()
    {
        F->Filtro(tabela, true);
        mensagens.clear();
    }

    // Opens a statement the dialog returned the way the list screen does, and gives the codes.
    std::vector<int> codigos(const QString& sql)
    {
        db::Query q("Data_Base");
        q.setSqlText(sql.toStdString());
        for (const auto& p : F->ParametersValues) {
            q.paramByName(p.name).setDataType(static_cast<db::FieldType>(p.dataType));
            q.paramByName(p.name).setValue(p.value);
        }
        q.open();
        std::vector<int> r;
        for (q.first(); !q.eof(); q.next())
            r.push_back(static_cast<int>(q.fieldByName("CODIGO").asInteger()));
        return r;
    }
};

} // namespace

TEST_F(FiltroGlobal, OkComposesTheTestAndResultStatements)
{
    struct Case {
        QString name;
        QString criterio, extra, ordem; // ordem: the chosen sort list as comma text
        QString onde;                   // what follows the wrapper in the result
        std::vector<int> linhas;
    };
    const QString marca = QStringLiteral("/* Clausula ORDER BY */ order by ");
    const Case cases[] = {
        {u"nothing"_s, u""_s, u""_s, u""_s, u""_s, {1, 2, 3}},
        {u"blank criterion alone counts as none"_s, u"  \n "_s, u""_s, u""_s, u""_s, {1, 2, 3}},
        {u"criterion only"_s, u"CODIGO > 1"_s, u""_s, u""_s, u" where (CODIGO > 1)"_s, {2, 3}},
        {u"extra condition only, kept untrimmed inside"_s, u""_s, u" CODIGO < 3 "_s, u""_s, u" where ( CODIGO < 3 )"_s, {1, 2}},
        {u"both, joined by AND"_s, u"CODIGO > 1"_s, u"CODIGO < 3"_s, u""_s, u" where (CODIGO > 1) AND (CODIGO < 3)"_s, {2}},
        {u"blank criterion with an extra condition"_s, u"   "_s, u"CODIGO = 1"_s, u""_s, u" where (CODIGO = 1)"_s, {1}},
        {u"sort list, descending item fixed up"_s, u""_s, u""_s, u"\"CODIGO desc\",NOME"_s,
         marca + u"\"CODIGO\" desc,NOME"_s, {3, 2, 1}},
        {u"criterion and sort: no blank before the marker"_s, u"CODIGO < 3"_s, u""_s, u"NOME,\"CODIGO DESC\""_s,
         u" where (CODIGO < 3)"_s + marca + u"NOME,\"CODIGO\" DESC"_s, {1, 2}},
        {u"sort by a quoted title-click item"_s, u""_s, u""_s, u"\"DATA\""_s, marca + u"DATA"_s, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
        F->MemoWhere->setPlainText(c.criterio);
        F->CONDICAO_EXTRA = c.extra;
        F->SetOrderSelectCommaText(c.ordem);

        const QString r = F->Filtro(tabela, true);

        EXPECT_EQ(r, base_() + c.onde);
        EXPECT_EQ(F->ResultCommand, r);
        // The test statement: the same with " and 1 = 0" (or " where 1 = 0") before the sort.
        QString teste = base_() + c.onde;
        const qsizetype m = teste.indexOf(QStringLiteral("/* Clausula"));
        const QString antes = m < 0 ? teste : teste.left(m);
        const QString depois = m < 0 ? QString() : teste.mid(m);
        teste = antes + (antes == base_() ? QStringLiteral(" where 1 = 0") : QStringLiteral(" and 1 = 0")) + depois;
        EXPECT_EQ(QString::fromStdString(F->Query1.sqlText()), teste + QStringLiteral("\r\n"));
        EXPECT_FALSE(F->Query1.active());
        EXPECT_TRUE(mensagens.empty());
        EXPECT_EQ(codigos(r), c.linhas);
    }
}

TEST(FiltroCommaText, BothWaysAndSortListFixUp)
{
    struct Ida {
        QStringList itens;
        QString texto;
    };
    const Ida idas[] = {
        {{}, u""_s},
        {{u""_s}, u"\"\""_s},
        {{u"CODIGO"_s, u"NOME desc"_s}, u"CODIGO,\"NOME desc\""_s},
        {{u"A,B"_s, u"x\"y"_s, u"tab\there"_s}, u"\"A,B\",\"x\"\"y\",\"tab\there\""_s},
        {{u"a"_s, u""_s, u"b"_s}, u"a,,b"_s},
    };
    for (const auto& c : idas) {
        EXPECT_EQ(ListaParaCommaText(c.itens), c.texto);
        EXPECT_EQ(CommaTextParaLista(c.texto), c.itens) << c.texto.toStdString();
    }

    struct Volta {
        QString texto;
        QStringList itens;
    };
    const Volta voltas[] = {
        {u"a b,c"_s, {u"a"_s, u"b"_s, u"c"_s}}, // an unquoted item also ends at a blank
        {u"  \"CODIGO\"  ,  NOME  "_s, {u"CODIGO"_s, u"NOME"_s}},
        {u"a,"_s, {u"a"_s, u""_s}},
        {u"\"unterminated"_s, {u"unterminated"_s}},
        {u"\"a\"b"_s, {u"a"_s, u"b"_s}},
    };
    for (const auto& c : voltas)
        EXPECT_EQ(CommaTextParaLista(c.texto), c.itens) << c.texto.toStdString();

    struct Ajuste {
        QString de, para;
    };
    const Ajuste ajustes[] = {
        {u"\"CODIGO desc\",NOME"_s, u"\"CODIGO\" desc,NOME"_s},
        {u"\"A DESC\",\"B desc\""_s, u"\"A\" DESC,\"B\" desc"_s},
        {u"NOME"_s, u"NOME"_s},
        {u"\"NOME X\""_s, u"\"NOME X\""_s},
        {u"\"NOME X desc\""_s, u"\"NOME X\" desc"_s},
    };
    for (const auto& c : ajustes)
        EXPECT_EQ(TF_FiltroGlobal::AjustaOrderBy(c.de), c.para);
}

TEST_F(FiltroGlobal, FormataValorByFieldClass)
{
    preenche();
    struct Case {
        QString campo;
        QString digitado, esperado; // empty esperado: refused as a date
    };
    const Case cases[] = {
        {u"CODIGO"_s, u"12"_s, u"12"_s},
        {u"CODIGO"_s, u" 1 OR 1 = 1"_s, u" 1 OR 1 = 1"_s}, // numbers go bare: the OK step judges the criterion
        {u"NOME"_s, u"ABC"_s, u"'ABC'"_s},
        {u"NOME"_s, u" a "_s, u"' a '"_s},
        {u"NOME"_s, u"O'BRIEN"_s, u"'O''BRIEN'"_s},
        {u"NOME"_s, u"'; DELETE"_s, u"'''; DELETE'"_s},
        {u"DATA"_s, u"15/03/2024"_s, u"TO_DATE('15/03/2024', 'DD-MM-YYYY')"_s},
        {u"DATA"_s, u" 1/2/2024 "_s, u"TO_DATE('01/02/2024', 'DD-MM-YYYY')"_s},
        {u"DATA"_s, u"29/02/2024"_s, u"TO_DATE('29/02/2024', 'DD-MM-YYYY')"_s},
        {u"DATA"_s, u"29/02/2023"_s, u""_s},
        {u"DATA"_s, u"2024-03-15"_s, u""_s},
        {u"DATA"_s, u"15/13/2024"_s, u""_s},
        {u"DATA"_s, u""_s, u""_s},
        {u"DATA"_s, u"15/03/2024')"_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.campo + u" <- "_s + c.digitado).toStdString());
        mensagens.clear();
        seleciona(F->ListFieldWhere, c.campo);
        if (c.esperado.isEmpty()) {
            EXPECT_THROW(F->FormataValor(c.digitado), db::Abort);
            ASSERT_EQ(mensagens.size(), 1u);
            EXPECT_EQ(mensagens[0].text, QStringLiteral("Data Inválida!\n\rEstilo válido : DD/MM/AAAA"));
            EXPECT_EQ(mensagens[0].type, widgets::MsgType::Error);
            EXPECT_EQ(mensagens[0].buttons, int(widgets::Ok));
        } else {
            EXPECT_EQ(F->FormataValor(c.digitado), c.esperado);
            EXPECT_TRUE(mensagens.empty());
        }
    }
}

TEST_F(FiltroGlobal, ValuePromptsAppendToTheCriterion)
{
    preenche();
    struct Case {
        QString name;
        widgets::SpeedButton* TF_FiltroGlobal::*botao;
        QString campo;
        std::vector<QString> respostas;
        std::vector<QString> perguntas;
        QString acrescimo;
    };
    const Case cases[] = {
        {u"= on text"_s, &TF_FiltroGlobal::SpeedButton3, u"NOME"_s, {u"ABC"_s}, {u"Valor igual a"_s}, u" \"NOME\" = 'ABC'"_s},
        {u"<> on a number"_s, &TF_FiltroGlobal::SpeedButton6, u"CODIGO"_s, {u"5"_s}, {u"Diferente de"_s}, u" \"CODIGO\" <> 5"_s},
        {u"< on a date"_s, &TF_FiltroGlobal::SpeedButton14, u"DATA"_s, {u"15/03/2024"_s}, {u"Menor que"_s},
         u" \"DATA\" < TO_DATE('15/03/2024', 'DD-MM-YYYY')"_s},
        {u"<= quote doubled"_s, &TF_FiltroGlobal::SpeedButton13, u"NOME"_s, {u"D'AVILA"_s}, {u"Menor ou igual a"_s},
         u" \"NOME\" <= 'D''AVILA'"_s},
        {u">"_s, &TF_FiltroGlobal::SpeedButton16, u"CODIGO"_s, {u"1"_s}, {u"Maior que"_s}, u" \"CODIGO\" > 1"_s},
        {u">="_s, &TF_FiltroGlobal::SpeedButton15, u"CODIGO"_s, {u"1"_s}, {u"Maior ou igual a"_s}, u" \"CODIGO\" >= 1"_s},
        {u"cancelled prompt appends nothing"_s, &TF_FiltroGlobal::SpeedButton3, u"NOME"_s, {}, {u"Valor igual a"_s}, u""_s},
        {u"Iniciado por, trimmed"_s, &TF_FiltroGlobal::SpeedButton7, u"NOME"_s, {u" x "_s}, {u"Iniciado por"_s},
         u" \"NOME\" like 'x%'"_s},
        {u"Contendo, trimmed"_s, &TF_FiltroGlobal::SpeedButton11, u"NOME"_s, {u" x "_s}, {u"Contendo"_s},
         u" \"NOME\" like '%x%'"_s},
        {u"Finalizado por, quote doubled"_s, &TF_FiltroGlobal::SpeedButton10, u"NOME"_s, {u"O'B"_s}, {u"Finalizado por"_s},
         u" \"NOME\" like '%O''B'"_s},
        {u"pattern ignores the field type"_s, &TF_FiltroGlobal::SpeedButton11, u"CODIGO"_s, {u"1"_s}, {u"Contendo"_s},
         u" \"CODIGO\" like '%1%'"_s},
        {u"pattern of blanks only"_s, &TF_FiltroGlobal::SpeedButton7, u"NOME"_s, {u"  "_s}, {u"Iniciado por"_s},
         u" \"NOME\" like '%'"_s},
        {u"Período on dates"_s, &TF_FiltroGlobal::SpeedButton12, u"DATA"_s, {u"01/01/2024"_s, u"31/12/2024"_s},
         {u"Valor Inicial"_s, u"Valor Final"_s},
         u" \"DATA\" BETWEEN TO_DATE('01/01/2024', 'DD-MM-YYYY') AND TO_DATE('31/12/2024', 'DD-MM-YYYY')"_s},
        {u"Período on text, quote doubled, empty end"_s, &TF_FiltroGlobal::SpeedButton12, u"NOME"_s, {u"A'"_s},
         {u"Valor Inicial"_s, u"Valor Final"_s}, u" \"NOME\" BETWEEN 'A''' AND ''"_s},
        {u"E"_s, &TF_FiltroGlobal::SpeedButton9, u"NOME"_s, {}, {}, u" AND "_s},
        {u"OU"_s, &TF_FiltroGlobal::SpeedButton8, u"NOME"_s, {}, {}, u" OR "_s},
        {u"("_s, &TF_FiltroGlobal::SpeedButton4, u"NOME"_s, {}, {}, u" ( "_s},
        {u")"_s, &TF_FiltroGlobal::SpeedButton5, u"NOME"_s, {}, {}, u" ) "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        F->MemoWhere->setPlainText(QStringLiteral("CODIGO > 0"));
        seleciona(F->ListFieldWhere, c.campo);
        respostas.assign(c.respostas.begin(), c.respostas.end());
        perguntas.clear();
        clica(F.get()->*c.botao);
        EXPECT_EQ(F->MemoWhere->toPlainText(), QStringLiteral("CODIGO > 0") + c.acrescimo);
        EXPECT_EQ(perguntas, c.perguntas);
        EXPECT_TRUE(mensagens.empty());
        EXPECT_TRUE(erros.empty());
    }
}

TEST_F(FiltroGlobal, QuoteInAnAnswerSearchesForThatQuote)
{
    struct Case {
        widgets::SpeedButton* TF_FiltroGlobal::*botao;
        QString resposta;
    };
    const Case cases[] = {{&TF_FiltroGlobal::SpeedButton3, u"D'AVILA"_s}, {&TF_FiltroGlobal::SpeedButton11, u"'"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resposta.toStdString());
        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
        preenche();
        F->MemoWhere->clear();
        seleciona(F->ListFieldWhere, QStringLiteral("NOME"));
        respostas = {c.resposta};
        clica((*F).*c.botao);
        const QString r = F->Filtro(tabela, true);
        EXPECT_TRUE(mensagens.empty());
        EXPECT_EQ(codigos(r), std::vector<int>{3});
    }
}

TEST_F(FiltroGlobal, DatePromptRefusedAppendsNothing)
{
    preenche();
    struct Case {
        widgets::SpeedButton* TF_FiltroGlobal::*botao;
        std::vector<QString> respostas;
        std::size_t perguntas;
    };
    const Case cases[] = {
        {&TF_FiltroGlobal::SpeedButton3, {u"32/01/2024"_s}, 1},
        {&TF_FiltroGlobal::SpeedButton12, {u"01/01/2024"_s, u"31/02/2024"_s}, 2},
        {&TF_FiltroGlobal::SpeedButton12, {u"ontem"_s, u"31/01/2024"_s}, 1}, // refused before the second prompt
    };
    for (const auto& c : cases) {
        mensagens.clear();
        perguntas.clear();
        F->MemoWhere->setPlainText(QStringLiteral("CODIGO > 0"));
        seleciona(F->ListFieldWhere, QStringLiteral("DATA"));
        respostas.assign(c.respostas.begin(), c.respostas.end());
        clica((*F).*c.botao);
        EXPECT_EQ(F->MemoWhere->toPlainText(), QStringLiteral("CODIGO > 0"));
        EXPECT_EQ(perguntas.size(), c.perguntas);
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_EQ(mensagens[0].text, QStringLiteral("Data Inválida!\n\rEstilo válido : DD/MM/AAAA"));
        EXPECT_TRUE(erros.empty()) << "the silent abort never reaches the handler";
    }
}

TEST_F(FiltroGlobal, NoFieldSelected)
{
    preenche();
    F->ListFieldWhere->setCurrentRow(-1);
    F->MemoWhere->setPlainText(QStringLiteral("CODIGO > 0"));

    // Comparisons ask first, then say so and append nothing.
    respostas = {QStringLiteral("1")};
    clica(F->SpeedButton3);
    EXPECT_EQ(perguntas, std::vector<QString>{QStringLiteral("Valor igual a")});
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].text, QStringLiteral("Selecione um campo disponível!"));
    EXPECT_EQ(mensagens[0].type, widgets::MsgType::Error);
    EXPECT_EQ(mensagens[0].buttons, int(widgets::Ok));

    // The range says so before asking anything.
    mensagens.clear();
    perguntas.clear();
    clica(F->SpeedButton12);
    EXPECT_TRUE(perguntas.empty());
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].text, QStringLiteral("Selecione um campo disponível!"));

    // Patterns raise an error for the error window, without a message box of their own.
    mensagens.clear();
    for (auto* b : {F->SpeedButton7, F->SpeedButton10, F->SpeedButton11})
        clica(b);
    EXPECT_TRUE(perguntas.empty());
    EXPECT_TRUE(mensagens.empty());
    EXPECT_EQ(erros, std::vector<QString>(3, QStringLiteral("Nenhum campo foi selecionado !")));
    EXPECT_EQ(F->MemoWhere->toPlainText(), QStringLiteral("CODIGO > 0"));

    // A field that is current but not selected does not count.
    F->ListFieldWhere->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    mensagens.clear();
    clica(F->SpeedButton12);
    EXPECT_EQ(mensagens.size(), 1u);
}

TEST_F(FiltroGlobal, LimparAndRestaurar)
{
    F->MemoWhere->setPlainText(QStringLiteral("CODIGO = 1"));
    preenche();
    F->MemoWhere->setPlainText(QStringLiteral("CODIGO = 2 AND"));
    clica(F->SpeedButton1);
    EXPECT_EQ(F->MemoWhere->toPlainText(), QString());
    clica(F->SpeedButton2);
    EXPECT_EQ(F->MemoWhere->toPlainText(), QStringLiteral("CODIGO = 1"));
}

TEST_F(FiltroGlobal, SortPageAddAndRemove)
{
    // Chosen items, with " desc" in any case, leave the available list. The name itself is
    // the column's: the hidden run sorts by it, and a quoted name is exact.
    F->SetOrderSelectCommaText(QStringLiteral("\"NOME DESC\""));
    preenche();
    EXPECT_EQ(itens(F->ListFieldOrder), (QStringList{u"CODIGO"_s, u"DATA"_s}));
    EXPECT_EQ(itens(F->ListFieldWhere), (QStringList{u"CODIGO"_s, u"DATA"_s, u"NOME"_s}));

    struct Passo {
        QString name;
        std::function<void()> faz;
        QStringList disponiveis, escolhidos;
    };
    const Passo passos[] = {
        {u"add with nothing selected does nothing"_s, [&] { clica(F->B_adiciona); }, {u"CODIGO"_s, u"DATA"_s}, {u"NOME DESC"_s}},
        {u"add descending"_s,
         [&] {
             seleciona(F->ListFieldOrder, QStringLiteral("DATA"));
             F->ckDesc->setChecked(true);
             clica(F->B_adiciona);
         },
         {u"CODIGO"_s}, {u"NOME DESC"_s, u"DATA desc"_s}},
        {u"add ascending by double click"_s,
         [&] {
             F->ckDesc->setChecked(false);
             seleciona(F->ListFieldOrder, QStringLiteral("CODIGO"));
             emit F->ListFieldOrder->itemDoubleClicked(F->ListFieldOrder->currentItem());
         },
         {}, {u"NOME DESC"_s, u"DATA desc"_s, u"CODIGO"_s}},
        {u"remove takes a lower-case desc off"_s,
         [&] {
             seleciona(F->ListFieldOrderSelect, QStringLiteral("DATA desc"));
             clica(F->B_Remove);
         },
         {u"DATA"_s}, {u"NOME DESC"_s, u"CODIGO"_s}},
        {u"remove keeps a capital DESC and sorts without regard to case"_s,
         [&] {
             seleciona(F->ListFieldOrderSelect, QStringLiteral("NOME DESC"));
             emit F->ListFieldOrderSelect->itemDoubleClicked(F->ListFieldOrderSelect->currentItem());
         },
         {u"DATA"_s, u"NOME DESC"_s}, {u"CODIGO"_s}},
        {u"remove with nothing selected does nothing"_s, [&] { clica(F->B_Remove); }, {u"DATA"_s, u"NOME DESC"_s}, {u"CODIGO"_s}},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.name.toStdString());
        p.faz();
        EXPECT_EQ(itens(F->ListFieldOrder), p.disponiveis);
        EXPECT_EQ(itens(F->ListFieldOrderSelect), p.escolhidos);
    }
    EXPECT_EQ(F->OrderSelectCommaText(), QStringLiteral("CODIGO"));
}

TEST_F(FiltroGlobal, ShownOkReturnsTheResultAndCancelTheStatementUnchanged)
{
    struct Case {
        QString name;
        std::function<void(TF_FiltroGlobal&)> fecha;
        bool aceito;
    };
    const Case cases[] = {
        {u"OK"_s, [](TF_FiltroGlobal& f) { clica(f.B_OK); }, true},
        {u"Cancela"_s, [](TF_FiltroGlobal& f) { clica(f.B_Cancela); }, false},
        {u"closing the window"_s, [](TF_FiltroGlobal& f) { f.close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
        F->MemoWhere->setPlainText(QStringLiteral("CODIGO = 2"));
        QString legenda;
        int pagina = -1;
        Condutor condutor(F.get(), {[&](TF_FiltroGlobal& f) {
                              legenda = f.caption();
                              pagina = f.PageControl1->currentIndex();
                              c.fecha(f);
                          }});
        const QString r = F->Filtro(tabela, false);
        EXPECT_FALSE(condutor.estourou());
        EXPECT_EQ(legenda, QStringLiteral("Filtro"));
        EXPECT_EQ(pagina, 0);
        if (c.aceito) {
            EXPECT_EQ(r, base_() + QStringLiteral(" where (CODIGO = 2)"));
        } else {
            EXPECT_EQ(r, QString::fromStdString(tabela.sqlText()));
        }
        EXPECT_TRUE(mensagens.empty());
    }
}

TEST_F(FiltroGlobal, InvalidCriterionIsReportedAndTheShownDialogStaysOpen)
{
    F->MemoWhere->setPlainText(QStringLiteral("CODIGO = = 1"));
    bool abertoDepoisDoErro = false;
    Condutor condutor(F.get(), {[](TF_FiltroGlobal& f) { clica(f.B_OK); },
                                [&](TF_FiltroGlobal& f) {
                                    abertoDepoisDoErro = f.isVisible();
                                    f.MemoWhere->setPlainText(QStringLiteral("CODIGO = 1"));
                                    clica(f.B_OK);
                                }});
    const QString r = F->Filtro(tabela, false);
    EXPECT_FALSE(condutor.estourou());
    EXPECT_TRUE(abertoDepoisDoErro);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].text.startsWith(kErroNoFiltro)) << mensagens[0].text.toStdString();
    EXPECT_GT(mensagens[0].text.size(), kErroNoFiltro.size()) << "the database's own text follows";
    EXPECT_EQ(mensagens[0].type, widgets::MsgType::Error);
    EXPECT_EQ(mensagens[0].buttons, int(widgets::Ok));
    EXPECT_TRUE(erros.empty());
    EXPECT_EQ(r, base_() + QStringLiteral(" where (CODIGO = 1)"));
}

TEST_F(FiltroGlobal, HiddenModeFailureShowsTheMessageAndAbortsSilently)
{
    struct Case {
        QString name;
        QString criterio, extra, ordem;
    };
    const Case cases[] = {
        {u"syntax"_s, u"CODIGO = = 1"_s, u""_s, u""_s},
        {u"unknown column"_s, u"NAO_EXISTE > 1"_s, u""_s, u""_s},
        {u"bad extra condition"_s, u""_s, u"CODIGO >"_s, u""_s},
        {u"unknown sort column"_s, u""_s, u""_s, u"NAO_EXISTE"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        mensagens.clear();
        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(tabela.sqlText());
        F->MemoWhere->setPlainText(c.criterio);
        F->CONDICAO_EXTRA = c.extra;
        F->SetOrderSelectCommaText(c.ordem);
        EXPECT_THROW(F->Filtro(tabela, true), db::Abort);
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_TRUE(mensagens[0].text.startsWith(kErroNoFiltro)) << mensagens[0].text.toStdString();
        EXPECT_FALSE(F->Query1.active());
        EXPECT_TRUE(erros.empty());
    }
}

TEST_F(FiltroGlobal, ParametersAreSavedAndGivenToTheValidation)
{
    db::Query dois("Data_Base");
    dois.setSqlText("SELECT CODIGO, NOME FROM ORBIS_MAT.T_FILTRO WHERE EMPRESA = :EMPRESA AND NOME <> :NOME");
    dois.paramByName("EMPRESA").setDataType(db::FieldType::Float);
    dois.paramByName("EMPRESA").setValue(1.0);
    dois.paramByName("NOME").setDataType(db::FieldType::String);
    dois.paramByName("NOME").setValue("ANA");
    dois.open();
    db::Query semParametros("Data_Base");
    semParametros.setSqlText("SELECT CODIGO FROM ORBIS_MAT.T_FILTRO");
    semParametros.open();

    struct Case {
        db::Query* q;
        std::vector<TF_FiltroGlobal::ParametroSalvo> esperados;
        std::vector<int> linhas;
    };
    const Case cases[] = {
        {&dois,
         {{db::Value(1.0), "EMPRESA", int(db::FieldType::Float)}, {db::Value("ANA"), "NOME", int(db::FieldType::String)}},
         {2, 3}},
        {&semParametros, {}, {1, 2, 3, 11}},
    };
    for (const auto& c : cases) {
        F = std::make_unique<TF_FiltroGlobal>();
        F->SQL_MAINTABLE = QString::fromStdString(c.q->sqlText());
        db::Query* alvo = c.q;
        const QString r = F->Filtro(alvo, true);
        EXPECT_EQ(alvo, c.q) << "the query is not replaced";
        EXPECT_EQ(F->ParametersCount, static_cast<int>(c.esperados.size()));
        ASSERT_EQ(F->ParametersValues.size(), c.esperados.size());
        for (std::size_t i = 0; i < c.esperados.size(); ++i) {
            const auto& e = c.esperados[i];
            const auto& s = F->ParametersValues[i];
            EXPECT_EQ(s.name, e.name);
            EXPECT_EQ(s.value, e.value);
            EXPECT_EQ(s.dataType, e.dataType);
            EXPECT_EQ(F->Query1.paramByName(e.name).value(), e.value);
            EXPECT_EQ(int(F->Query1.paramByName(e.name).dataType()), e.dataType);
        }
        EXPECT_EQ(codigos(r), c.linhas);
    }
}
