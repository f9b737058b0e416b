#pragma once
// The base of the list screens: one main query in a grid, with new, change (or view),
// delete, filter, sort by column title, print and exit. Filter and sort rewrite the
// statement as text around an inline view, so they work for any statement a derived screen
// gives, with its parameters kept across every rewrite.

#include "toolbar.h"

#include "db/query.h"
#include "widgets/controls.h"
#include "widgets/data_controls.h"
#include "widgets/form.h"

#include <QStringList>

namespace report {
class Report;
}

class TF_EntryGrid2 : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_EntryGrid2(QWidget* owner = nullptr);
    ~TF_EntryGrid2() override;

    // Public fields, in declaration order.
    QString SQL_INICIAL_Filtro;
    QString ULTIMO_CRITERIO_Filtro;
    QString ULTIMO_ORDER_BY_Filtro;
    QString ULTIMA_CONDICAO_EXTRA;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    db::Query* MainTableFiltro = nullptr;
    report::Report* Report = nullptr;
    widgets::DBGrid* Grid = nullptr;
    widgets::GridTableView* cxGridTV = nullptr;
    widgets::GridTableView* cxGridBandTV = nullptr;
    db::Query* MainTable = nullptr;
    QStringList ReportFields;
    QString Log_Orbis;

    // Components, in declaration order.
    widgets::PopupMenu* PopupMenu1;
    widgets::MenuItem* Novo1;
    widgets::MenuItem* Altera1;
    widgets::MenuItem* Exclui1;
    QAction* N1;
    widgets::MenuItem* Filtro1;
    widgets::MenuItem* Imprime1;
    QAction* N2;
    widgets::MenuItem* Sair1;
    QAction* N3;
    widgets::MenuItem* Permisses1;
    QFrame* Panel_ToolBar;
    QWidget* ToolBar1;
    widgets::SpeedButton* B_Novo;
    widgets::SpeedButton* B_Altera;
    widgets::SpeedButton* B_Exclui;
    QWidget* ToolButton5;
    widgets::SpeedButton* B_Filtro;
    widgets::SpeedButton* B_Print;
    QWidget* ToolButton6;
    widgets::SpeedButton* B_Sair;
    QFrame* Panel_TopToolBar;
    QFrame* Bevel_Panel;

    // Public operations.
    void SetMaintableFiltro(db::Query* Query) { MainTableFiltro = Query; }
    QString GetCriterioFiltro() const { return ULTIMO_CRITERIO_Filtro; }
    QString GetSQLPrincipal() const { return SQL_INICIAL_Filtro; }
    void AplicaFiltro(const QString& Condicao);
    void AtualizaValueFields(const QString& pChaveUnica);

    // Handlers; a derived screen that handles the same event calls these first.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormKeyPress(int& Key);
    void B_SairClick();
    void B_PrintClick();
    void B_FiltroClick();
    void B_AlteraClick();
    void B_ExcluiClick();
    void Novo1Click();
    void Altera1Click();
    void Exclui1Click();
    void Filtro1Click();
    void Imprime1Click();
    void Sair1Click();
    // Bound by the derived screen to its grid's title clicks.
    void OnCliqueTitulo(widgets::GridColumn& Column);

    QWidget* clientArea() const { return body_; }

private:
    void filtra(bool oculto, const QString* condicao);

    framework::ToolbarParts toolbar_;
    QWidget* body_;
};
