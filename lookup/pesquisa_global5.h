#pragma once
// Search dialog over a caller's statement, as TF_PesquisaGlobal2 with an initial order column:
// a search that finds exactly one row accepts it at once, ROWID columns are neither shown nor
// offered for searching (the caller may still ask for one as the result), and the search
// button waits for a search text.

#include "pesquisa_por_coluna.h"

class TF_PesquisaGlobal5 : public lookup::PesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);

    // "&Localizar", enabled only while the search text is not empty (Enter and F3 search
    // all the same).
    widgets::SpeedButton* B_Localiza;
    void B_LocalizaClick() { Pesquisa(); }

    // As TF_PesquisaGlobal2::Open, with the operators counted in this dialog's order
    // ("Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"), DefaultField
    // counting ROWID columns too, and OrderField: a column name the list starts ordered by
    // (ascending), or empty.
    db::Value Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                   const QString& OrderField);
};
