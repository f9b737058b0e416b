#pragma once
// Search dialog over a query the caller prepares: the caller writes its statement into Query
// (with the parameter WordSearch when the search area is to show) and sets ResultField and
// WordSearch; the user narrows the list by typing (contents, start or end of the compared
// column) and sorts it by a column title, toggling ascending and descending. Open returns one
// column of the accepted row, GetResults any column of the last accepted row.

#include "pesquisa_comum.h"

#include "db/query.h"
#include "db/value.h"
#include "widgets/controls.h"
#include "widgets/data_controls.h"
#include "widgets/form.h"

#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

class TF_PesquisaGlobal : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal() override;

    // Set by the caller before Open.
    int ResultField = 1;
    bool WordSearch = false;

    // Components, in declaration order.
    db::Query Query{"Data_Base"}; // not a QObject, so not among components()
    widgets::DataSource* DataSource1;
    widgets::ToolBarStrip* Panel_ToolBar;
    QWidget* ToolBar1;
    widgets::SpeedButton* B_OK;
    widgets::SpeedButton* B_Cancela;
    QFrame* Panel1;
    QLineEdit* Word_Search;
    widgets::SpeedButton* B_Pesquisa;
    QLabel* Label1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    widgets::DBGrid* DBGrid1;

    // Shows the dialog modally; the value of column ResultField (counted from 1) of the
    // accepted row, or null when the user cancels or closes it.
    db::Value Open();
    // Column `index` (counted from 1) of the last accepted row; a cancelled Open leaves it as it
    // was. Null outside 1 to the number of columns, or before any row was accepted.
    db::Value GetResults(int index) const;

    // Sorts the grid's query by the clicked column: ascending, then descending on the next
    // click of the same title. A sort the database refuses says "Erro no filtro!" and puts the
    // list back as it was.
    void OrdenaGridPorColuna(widgets::DBGrid* Grid, widgets::GridColumn& Column);

    // Handlers.
    void FormShow();
    void FormKeyPress(int& Key);
    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(widgets::GridColumn& Column);

    // The F3 search of the grid, enabled only with WordSearch.
    QAction* acaoF3() const { return f3_; }

private:
    void defineParametro(const QString& texto);

    std::vector<db::Value> Results;
    QAction* f3_ = nullptr;
};
