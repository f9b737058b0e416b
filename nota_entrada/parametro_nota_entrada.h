#pragma once
// The list of incoming-invoice parameters: one row per company the user may see. New,
// change, view and delete go through the detail screen, which edits the current row of
// Q_Parametro in place; the row is written with Upd_Parametro inside a transaction.

#include "framework/entry_grid2.h"

#include "db/query.h"
#include "widgets/data_controls.h"

#include <QPointer>

class TF_Parametro_Nota_Entrada_Detalhe;

class TF_Parametro_Nota_Entrada : public TF_EntryGrid2 {
    Q_OBJECT
public:
    explicit TF_Parametro_Nota_Entrada(QWidget* owner = nullptr);
    ~TF_Parametro_Nota_Entrada() override;

    // Components of its own, in declaration order.
    db::Query Q_Parametro{"Data_Base"};
    widgets::DataSource DS_Parametro{nullptr, &Q_Parametro};
    db::UpdateSql Upd_Parametro;
    widgets::DBGrid* DBGrid1;

    // The detail screen this list created and owns.
    TF_Parametro_Nota_Entrada_Detalhe* detalhe() const { return detalhe_; }

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void B_NovoClick();
    void B_AlteraClick();
    void B_ExcluiClick();
    void B_PrintClick();
    void DBGrid1DblClick();
    void Q_ParametroAfterInsert(db::Query& DataSet);
    void Q_ParametroBeforePost(db::Query& DataSet);

private:
    TF_Parametro_Nota_Entrada_Detalhe* detalhe_ = nullptr;
};
