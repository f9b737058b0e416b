#include "pesquisa_por_coluna.h"

#include "framework/list_statement.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lookup {

PesquisaPorColuna::PesquisaPorColuna(const Variante& v, QWidget* owner)
    : widgets::Form(owner)
    , v_(v)
{
    setCaption(QStringLiteral("Pesquisa "));
    resize(620, 420);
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
    ComboBox1 = add(new QComboBox(Panel1), QStringLiteral("ComboBox1"), QStringLiteral("TComboBox"));
    ComboBox1->setMinimumWidth(150);
    ComboBox2 = add(new QComboBox(Panel1), QStringLiteral("ComboBox2"), QStringLiteral("TComboBox"));
    ComboBox2->addItems(v_.operadores);
    ComboBox2->setMinimumWidth(90);
    Word_Search = add(new QLineEdit(Panel1), QStringLiteral("Word_Search"), QStringLiteral("TEdit"));
    botaoPesquisa_ = add(widgets::makeSpeedButton(Panel1, v_.legendaBotao, v_.dicaBotao, 86, 24), v_.botao,
                         QStringLiteral("TSpeedButton"));
    grade->addWidget(ComboBox1, 0, 0);
    grade->addWidget(ComboBox2, 0, 1);
    grade->addWidget(Word_Search, 0, 2);
    grade->addWidget(botaoPesquisa_, 0, 3);
    grade->setColumnStretch(2, 1);
    auto* opcoes = new QHBoxLayout;
    const lookup::OpcoesDeCaixa caixa = lookup::criaOpcoesDeCaixa(*this, Panel1, opcoes);
    RadioMaiuscula = caixa.maiuscula;
    RadioMinuscula = caixa.minuscula;
    RadioIdentico = caixa.identico;
    grade->addLayout(opcoes, 1, 0, 1, 4);
    corpo->addWidget(Panel1);

    DBGrid1 = add(new widgets::DBGrid(this), QStringLiteral("DBGrid1"), QStringLiteral("TDBGrid"));
    DBGrid1->setReadOnly(true);
    DBGrid1->verticalHeader()->setVisible(true); // the row indicator
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setDataSource(DataSource1);
    corpo->addWidget(DBGrid1, 1);

    f3_ = new QAction(this);
    f3_->setShortcut(QKeySequence(Qt::Key_F3));
    f3_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f3_);

    // Event bindings.
    B_OK->OnClick = [this] { B_OKClick(); };
    B_Cancela->OnClick = [this] { B_CancelaClick(); };
    botaoPesquisa_->OnClick = [this] { Pesquisa(); };
    DBGrid1->OnDblClick = [this] { DBGrid1DblClick(); };
    DBGrid1->OnTitleClick = [this](widgets::GridColumn& c) { DBGrid1TitleClick(c); };
    OnShow = [this] { FormShow(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
    connect(f3_, &QAction::triggered, this, [this] { widgets::guarded(this, [this] { Pesquisa(); }); });
    if (v_.botaoSoComTexto) {
        botaoPesquisa_->setEnabled(false);
        connect(Word_Search, &QLineEdit::textChanged, this,
                [this](const QString& t) { botaoPesquisa_->setEnabled(!t.isEmpty()); });
    }
    // Whatever statement the caller gave, its columns are the grid's, after every open.
    connect(DataSource1, &widgets::DataSource::dataSetChanged, this, [this](db::DataEvent ev, int) {
        if (ev == db::DataEvent::Opened) MontaColunas(DBGrid1, Query, v_.ocultaRowid);
    });
}

PesquisaPorColuna::~PesquisaPorColuna()
{
    runDestroy();
    DBGrid1->setDataSource(nullptr);
    DataSource1->setDataSet(nullptr);
}

OpcaoCaixa PesquisaPorColuna::caixa() const
{
    if (RadioMaiuscula->isChecked()) return OpcaoCaixa::Maiusculas;
    if (RadioMinuscula->isChecked()) return OpcaoCaixa::Minusculas;
    return OpcaoCaixa::Identico;
}

db::Value PesquisaPorColuna::abre(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    if (isVisible()) db::usageError("A pesquisa já está aberta");
    Query.close();
    Query.setSql(instrucao::LinhasDaPesquisa(SQL, OrderField));
    AbreConsulta(Query); // a statement the database refuses goes back to the caller, nothing shown

    tipos_.clear();
    for (int i = 0; i < Query.fieldCount(); ++i)
        tipos_[QString::fromStdString(Query.field(i).fieldName())] = Query.field(i).dataType();
    if (ResultField < 1 || ResultField > Query.fieldCount()) {
        const int colunas = Query.fieldCount();
        Query.close();
        db::usageError("ResultField " + std::to_string(ResultField) + " fora das colunas da instrução (1 a "
                       + std::to_string(colunas) + ")");
    }

    areaVisivel_ = Style == pgWordSearch;
    botaoPesquisa_->setVisible(areaVisivel_);
    Panel1->setVisible(areaVisivel_);
    f3_->setEnabled(areaVisivel_);
    if (areaVisivel_) {
        ComboBox1->clear();
        for (int i = 0; i < Query.fieldCount(); ++i)
            ComboBox1->addItem(QString::fromStdString(Query.field(i).fieldName()));
        ComboBox1->setCurrentIndex(DefaultField >= 1 && DefaultField <= ComboBox1->count() ? DefaultField - 1 : -1);
        ComboBox2->setCurrentIndex(DefaultOperator >= 1 && DefaultOperator <= ComboBox2->count() ? DefaultOperator - 1
                                                                                                : -1);
        if (v_.ocultaRowid) {
            // The default counts the ROWID columns too. When it named one, the column that
            // followed it takes its place.
            for (int i = ComboBox1->count() - 1; i >= 0; --i) {
                if (MaiusculasSimples(ComboBox1->itemText(i)) != QLatin1String("ROWID")) continue;
                const int atual = ComboBox1->currentIndex();
                ComboBox1->removeItem(i);
                if (atual == i) ComboBox1->setCurrentIndex(std::min(i, ComboBox1->count() - 1));
            }
        }
    }

    if (v_.centralizada) {
        if (QScreen* tela = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(tela->availableGeometry().center());
            move(r.topLeft());
        }
    }
    const int resultado = showModal();
    db::Value valor;
    if (resultado == QDialog::Accepted && Query.active() && Query.recNo() >= 0)
        valor = Query.field(ResultField - 1).value();
    Query.close();
    return valor;
}

void PesquisaPorColuna::FormShow()
{
    if (v_.ocultaRowid) {
        if (areaVisivel_) {
            Word_Search->setFocus();
            Word_Search->selectAll();
        } else {
            DBGrid1->setFocus();
        }
        return;
    }
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled()) Word_Search->setFocus();
}

void PesquisaPorColuna::FormKeyPress(int& Key)
{
    QWidget* foco = QApplication::focusWidget();
    if (Key == 13) {
        Key = 0;
        if (foco == Word_Search) {
            Pesquisa();
            if (isVisible()) DBGrid1->setFocus();
        } else if (foco == DBGrid1 || DBGrid1->isAncestorOf(foco)) {
            B_OKClick();
        } else {
            focusNextControl();
        }
    } else if (Key == 27) {
        Key = 0;
        B_CancelaClick();
    }
}

void PesquisaPorColuna::B_OKClick() { done(QDialog::Accepted); }
void PesquisaPorColuna::B_CancelaClick() { done(QDialog::Rejected); }
void PesquisaPorColuna::DBGrid1DblClick() { B_OKClick(); }

void PesquisaPorColuna::reabre(std::vector<std::string> linhas, const std::optional<db::Value>& parametro)
{
    ReabreConsulta(Query, std::move(linhas), [&](db::Query& q) {
        if (!parametro) return;
        db::Param& p = q.paramByName(kParametroValor);
        p.setDataType(db::FieldType::Unknown); // the type follows the value: a number, or a date
        p.setValue(*parametro);
    }, this);
}

void PesquisaPorColuna::Pesquisa()
{
    const QString coluna = ComboBox1->currentText();
    const QString operador = ComboBox2->currentText();
    if (coluna.isEmpty() || operador.isEmpty()) {
        widgets::Dialogs::message(QStringLiteral("Escolha a coluna e o operador da pesquisa."), widgets::MsgType::Warning,
                                  widgets::Ok, this);
        throw db::Abort();
    }
    const auto tipo = tipos_.find(coluna);
    const Condicao condicao = MontaCondicao(coluna, tipo == tipos_.end() ? db::FieldType::Unknown : tipo->second,
                                            operador, Word_Search->text(), caixa(), this);

    widgets::WaitCursor ampulheta;
    auto linhas = instrucao::ComCondicao(Query.sql(), condicao.linha);
    if (!linhas) db::usageError("A pesquisa não foi aberta por Open");
    reabre(std::move(*linhas), condicao.parametro);

    if (!v_.aceitaUmaLinha) return;
    if (Query.isEmpty()) return;
    // One row read and nothing behind it: one more read says whether it is the only one,
    // without reading the whole result.
    if (Query.fetchedCount() == 1) Query.fetchMore(1);
    Query.first();
    if (Query.fetchedCount() == 1) B_OKClick();
}

void PesquisaPorColuna::DBGrid1TitleClick(widgets::GridColumn& Column)
{
    widgets::WaitCursor ampulheta;
    auto linhas = instrucao::OrdenadasPor(Query.sql(), Column.fieldName);
    if (!linhas) db::usageError("A pesquisa não foi aberta por Open");
    // The search's bound value is still in the statement: it keeps its value through setSql.
    ReabreConsulta(Query, std::move(*linhas), {}, this);
}

} // namespace lookup
