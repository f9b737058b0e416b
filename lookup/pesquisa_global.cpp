#include "pesquisa_global.h"

#include "framework/list_statement.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>

namespace {

QString semBrancos(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner)
    : widgets::Form(owner)
{
    setCaption(QStringLiteral("Pesquisa "));
    resize(560, 400);
    auto* corpo = new QVBoxLayout(this);
    corpo->setContentsMargins(0, 0, 0, 0);
    corpo->setSpacing(0);

    Query.name = "Query";
    DataSource1 = add(new widgets::DataSource(this, &Query), QStringLiteral("DataSource1"), QStringLiteral("TDataSource"));

    Panel_ToolBar = add(new widgets::ToolBarStrip(this, 76, 26), QStringLiteral("Panel_ToolBar"), QStringLiteral("TPanel"));
    ToolBar1 = add(Panel_ToolBar->toolBar(), QStringLiteral("ToolBar1"), QStringLiteral("TToolBar"));
    B_OK = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&OK"), {}, 76, 26), QStringLiteral("B_OK"),
               QStringLiteral("TSpeedButton"));
    Panel_ToolBar->addButton(B_OK, 76);
    B_Cancela = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Cancela"), {}, 76, 26),
                    QStringLiteral("B_Cancela"), QStringLiteral("TSpeedButton"));
    Panel_ToolBar->addButton(B_Cancela, 76);
    corpo->addWidget(Panel_ToolBar);

    Panel1 = add(new QFrame(this), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    auto* grade = new QGridLayout(Panel1);
    grade->setContentsMargins(6, 6, 6, 4);
    grade->setHorizontalSpacing(6);
    grade->setVerticalSpacing(4);
    Word_Search = add(new QLineEdit(Panel1), QStringLiteral("Word_Search"), QStringLiteral("TEdit"));
    B_Pesquisa = add(widgets::makeSpeedButton(Panel1, QStringLiteral("&Pesquisar"), {}, 86, 24),
                     QStringLiteral("B_Pesquisa"), QStringLiteral("TSpeedButton"));
    grade->addWidget(Word_Search, 0, 0);
    grade->addWidget(B_Pesquisa, 0, 1);
    grade->setColumnStretch(0, 1);
    auto* modos = new QHBoxLayout;
    Label1 = add(new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1), QStringLiteral("Label1"), QStringLiteral("TLabel"));
    auto radio = [this](const char* legenda, const char* dica, const char* nome) {
        auto* r = add(new QRadioButton(QString::fromUtf8(legenda), Panel1), QString::fromLatin1(nome),
                      QStringLiteral("TRadioButton"));
        r->setToolTip(QString::fromUtf8(dica));
        return r;
    };
    RadioButton1 = radio("Conteúdo", "Considera o conteúdo do campo para executar a pesquisa", "RadioButton1");
    RadioButton2 = radio("Iniciado por", "Considera o início do campo para executar a pesquisa", "RadioButton2");
    RadioButton3 = radio("Finalizado por", "Considera o final do campo para executar a pesquisa", "RadioButton3");
    RadioButton1->setChecked(true);
    modos->addWidget(Label1);
    modos->addWidget(RadioButton1);
    modos->addWidget(RadioButton2);
    modos->addWidget(RadioButton3);
    modos->addStretch(1);
    grade->addLayout(modos, 1, 0, 1, 2);
    corpo->addWidget(Panel1);

    DBGrid1 = add(new widgets::DBGrid(this), QStringLiteral("DBGrid1"), QStringLiteral("TDBGrid"));
    DBGrid1->setReadOnly(true);
    DBGrid1->verticalHeader()->setVisible(true); // the row indicator
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setDataSource(DataSource1);
    corpo->addWidget(DBGrid1, 1);

    // F3 searches from the grid.
    f3_ = new QAction(DBGrid1);
    f3_->setShortcut(QKeySequence(Qt::Key_F3));
    f3_->setShortcutContext(Qt::WidgetShortcut);
    DBGrid1->addAction(f3_);

    // Event bindings.
    B_OK->OnClick = [this] { B_OKClick(); };
    B_Cancela->OnClick = [this] { B_CancelaClick(); };
    B_Pesquisa->OnClick = [this] { B_PesquisaClick(); };
    DBGrid1->OnDblClick = [this] { DBGrid1DblClick(); };
    DBGrid1->OnTitleClick = [this](widgets::GridColumn& c) { DBGrid1TitleClick(c); };
    OnShow = [this] { FormShow(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
    connect(f3_, &QAction::triggered, this, [this] { widgets::guarded(this, [this] { B_PesquisaClick(); }); });
    connect(DataSource1, &widgets::DataSource::dataSetChanged, this, [this](db::DataEvent ev, int) {
        if (ev == db::DataEvent::Opened) lookup::MontaColunas(DBGrid1, Query, false);
    });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    runDestroy();
    DBGrid1->setDataSource(nullptr);
    DataSource1->setDataSet(nullptr);
}

db::Value TF_PesquisaGlobal::Open()
{
    if (isVisible()) db::usageError("A pesquisa já está aberta");
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        move(r.topLeft());
    }
    const int resultado = showModal();
    if (resultado == QDialog::Accepted) {
        // An empty list accepted gives a row of nulls; a list that never opened, no row at all.
        std::vector<db::Value> linha;
        if (Query.active())
            for (int i = 0; i < Query.fieldCount(); ++i)
                linha.push_back(Query.recNo() >= 0 ? Query.field(i).value() : db::Value());
        Results = std::move(linha);
    }
    Query.close();
    if (resultado != QDialog::Accepted) return {};
    return GetResults(ResultField);
}

db::Value TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > static_cast<int>(Results.size())) return {};
    return Results[static_cast<std::size_t>(index - 1)];
}

void TF_PesquisaGlobal::defineParametro(const QString& texto)
{
    const QString t = lookup::MaiusculasSimples(semBrancos(texto));
    QString padrao;
    if (RadioButton2->isChecked()) padrao = t + u'%';
    else if (RadioButton3->isChecked()) padrao = u'%' + t;
    else padrao = u'%' + t + u'%';
    db::Param& p = Query.paramByName("WordSearch");
    p.setDataType(db::FieldType::String);
    p.setValue(db::Value(padrao.toStdString()));
}

void TF_PesquisaGlobal::FormShow()
{
    f3_->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        defineParametro(Word_Search->text());
    } else {
        Panel1->hide();
    }
    Query.close();
    lookup::AbreConsulta(Query);
}

void TF_PesquisaGlobal::FormKeyPress(int& Key)
{
    QWidget* foco = QApplication::focusWidget();
    const bool naGrade = foco == DBGrid1 || DBGrid1->isAncestorOf(foco);
    if (Key == 13) {
        Key = 0;
        if (foco == Word_Search) {
            B_PesquisaClick();
            DBGrid1->setFocus();
        } else if (naGrade) {
            B_OKClick();
        } else {
            focusNextControl();
        }
    } else if (Key == 27 && naGrade) {
        Key = 0;
        B_CancelaClick();
    }
}

void TF_PesquisaGlobal::B_OKClick() { done(QDialog::Accepted); }
void TF_PesquisaGlobal::B_CancelaClick() { done(QDialog::Rejected); }
void TF_PesquisaGlobal::DBGrid1DblClick() { B_OKClick(); }
void TF_PesquisaGlobal::DBGrid1TitleClick(widgets::GridColumn& Column) { OrdenaGridPorColuna(DBGrid1, Column); }

void TF_PesquisaGlobal::B_PesquisaClick()
{
    widgets::WaitCursor ampulheta;
    const QString texto = Word_Search->text();
    lookup::ReabreConsulta(Query, Query.sql(), [&](db::Query&) { defineParametro(texto); }, this);
}

void TF_PesquisaGlobal::OrdenaGridPorColuna(widgets::DBGrid* Grid, widgets::GridColumn& Column)
{
    db::Query* q = Grid ? Grid->dataSet() : nullptr;
    if (!q) return;
    std::optional<widgets::WaitCursor> ampulheta(std::in_place);

    const std::vector<std::string> antigas = q->sql();
    const std::string antigo = q->sqlText();
    struct Parametro {
        std::string nome;
        db::FieldType tipo;
        db::Value valor;
    };
    std::vector<Parametro> parametros;
    parametros.reserve(static_cast<std::size_t>(q->paramCount()));
    for (int i = 0; i < q->paramCount(); ++i)
        parametros.push_back({q->param(i).name(), q->param(i).dataType(), q->param(i).value()});
    auto restauraParametros = [&] {
        for (const Parametro& p : parametros)
            if (db::Param* alvo = q->findParam(p.nome)) {
                alvo->setDataType(p.tipo);
                alvo->setValue(p.valor);
            }
    };

    const QString novo = instrucao::OrdenacaoPorColuna(antigo, Column.fieldName);

    try {
        lookup::ReabreConsulta(*q, {novo.toStdString()}, [&](db::Query&) { restauraParametros(); }, this);
    } catch (const db::Abort&) {
        throw;
    } catch (const std::exception&) {
        ampulheta.reset();
        widgets::Dialogs::message(QStringLiteral("Erro no filtro!"), widgets::MsgType::Error, widgets::Ok, this);
        q->close();
        q->setSql(antigas);
        restauraParametros();
        lookup::AbreConsulta(*q);
    }
}
