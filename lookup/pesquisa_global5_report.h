#pragma once
// The multi-select search dialog: lists the rows of a caller's statement, lets the user narrow
// them by column, operator and value (and by active or inactive rows when the statement has an
// active-flag column) and returns a list of texts: the chosen column of the accepted row, or of
// every row the user ticked.
//
// Ticks are never written anywhere, not even into the query's rows: the dialog keeps them as a
// small record per row position of the result (see MarcasSelecao in the .cpp), so that select
// all and invert cost the same over ten rows and over a million, and the grid goes on reading
// the result a page at a time as it scrolls.

#include "framework/global_form5.h"
#include "lookup/pesquisa_comum.h"

#include "db/query.h"
#include "db/value.h"
#include "widgets/controls.h"
#include "widgets/data_controls.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QRadioButton;
class QTableView;

// What a caller fills before every Open; LimpaParametros puts it back as below.
struct TParametrosPesquisa {
    // The caller's complete query; it is used as an inline view, so no closing semicolon.
    QString Sql;
    // Which column's value is returned: counted from 1 over the statement's columns in single
    // mode, and from 0 in multi-select mode, where column 0 is SEL.
    db::Value ResultField{1};
    // Entry of the search-column list (counted from 1) selected at first.
    db::Value DefaultField{2};
    // Entry of the operator list (counted from 1) selected at first; 3 is "Contendo".
    db::Value DefaultOperator{3};
    // Name of the active-flag column (1 active, 0 inactive); empty means none. A program
    // constant of the caller: it must be a plain column name, or Open refuses the call.
    QString nomeCampoAtivo;
    // Carried for the caller; this dialog always shows its search area.
    pgStyle Style = pgWordSearch;
    // Multi-select mode: the statement's first column is the selection flag SEL (0 or 1).
    bool utilizaMultiplasSelecao = false;
};

class ModeloPesquisa5Report;
class MarcasSelecao;

class TF_PesquisaGlobal5Report : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog modally over parametrosPesquisa. The list of texts when the user
    // accepted (empty when nothing was ticked); no list when the user cancelled or the
    // statement could not be run. The parameters are reset on every way out.
    std::optional<QStringList> Open();
    void LimpaParametros();
    // Puts the statement back to the caller's, without search or active condition, and
    // opens it. Every tick goes with the rows it belonged to.
    void MontaConsulta();
    // The predicate of the other search dialogs (lookup::Predicado): what follows the column
    // expression, the value only ever as a string literal with its quotes doubled.
    static QString Predicado(const QString& operador, const QString& valor) { return lookup::Predicado(operador, valor); }

    // Components, in declaration order.
    db::Query Query{"Data_Base"};
    widgets::DataSource DataSource1{nullptr, &Query};
    widgets::SpeedButton* B_OK;
    widgets::SpeedButton* B_Cancela;
    QWidget* ToolButton1;
    widgets::SpeedButton* B_Localiza;
    QFrame* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    QFrame* pnlAtivo;
    QCheckBox* chkAtivos;
    QCheckBox* chkInativos;
    QTableView* cxGrid1;
    // The grid's eleven columns as the table view describes them: grdColunSelecionado,
    // cxGrid1DBTableView1Column2 to cxGrid1DBTableView1Column10, grdAtivo.
    widgets::GridTableView* cxGrid1DBTableView1;
    QFrame* pnlMultiplasSelecao;
    widgets::SpeedButton* b_SelecionarTodos;
    widgets::SpeedButton* b_DesmarcarTodos;
    widgets::SpeedButton* b_InverterSelecao;
    QAction* AcaoF3;

    // Grid column positions in cxGrid1DBTableView1->columns and in the grid.
    static constexpr int grdColunSelecionado = 0;
    static constexpr int grdAtivo = 10;

    // Handlers.
    void FormShow();
    void FormKeyPress(int& Key);
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Word_SearchChange();
    void chkAtivosClick();
    void chkInativosClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void cxGrid1DBTableView1DblClick();
    void cxGrid1DBTableView1HeaderClick(int coluna);

    // Whether the columns share the grid's width (off with more than three search columns).
    bool ColumnAutoWidth() const { return columnAutoWidth_; }

private:
    void preparaAbertura();
    void ajustaColunas();
    bool exatamenteUmaLinha();
    // Fills the list as it goes, so a failure half way leaves what was gathered so far.
    void coletaResultado(QStringList& lista);
    void pesquisa();

    std::unique_ptr<MarcasSelecao> marcas_;
    ModeloPesquisa5Report* modelo_ = nullptr;
    bool multipla_ = false;
    bool painelAtivo_ = false;
    bool columnAutoWidth_ = true;
    bool naAbertura_ = false;

    friend class ModeloPesquisa5Report;
};
