#pragma once
// Search dialog over a caller's statement: the caller hands over the statement, the column
// whose value it wants back, the search column and operator to start with, and whether the
// search area shows; the user narrows the list by column, operator and value and sorts it by
// a column title (always ascending).

#include "pesquisa_por_coluna.h"

class TF_PesquisaGlobal2 : public lookup::PesquisaPorColuna {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);

    // "&Pesquisar", always enabled.
    widgets::SpeedButton* B_Pesquisa;
    void B_PesquisaClick() { Pesquisa(); }

    // Shows the dialog modally over SQL (a complete query, no closing semicolon) and returns
    // the value of column ResultField (counted from 1) of the accepted row, or null when the
    // user cancels or closes the dialog. DefaultField and DefaultOperator (counted from 1:
    // "Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>") apply with
    // pgWordSearch. A statement the database refuses is raised here, before anything shows.
    db::Value Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
};
