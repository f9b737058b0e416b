#pragma once
// Listings built at run time from the columns of a grid: one report column per grid column,
// its caption as the heading and its field printed for every row. Columns are laid side by
// side; the first one that does not fit turns the page to landscape, and a column that does
// not fit even then is left out.
//
// A list screen prints its grid like this:
//     TF_Listagem rel;
//     rel.CriaRelatorio(grid);
//     rel.QRLabel1->caption = QStringLiteral("Listagem ") + windowTitle();
//     rel.preview(this);

#include "framework/relatorio_default.h"

#include "widgets/data_controls.h"

namespace framework {

// Which field types a column is right-justified for.
enum class RegraAlinhamento {
    A, // numbers
    B, // numbers, texts and date-times
};
Qt::Alignment alinhamentoPorTipo(db::FieldType tipo, RegraAlinhamento regra);

} // namespace framework

class TF_Listagem : public TF_Relatorio_Default {
    Q_OBJECT
public:
    explicit TF_Listagem(QObject* owner = nullptr);

    report::Band* ColumnHeaderBand1;
    report::Band* DetailBand1;

    // The grid's visible columns, with the grid's own alignments.
    void CriaRelatorio(widgets::DBGrid* Grid);

private:
    void AdicionaColuna(const QString& titulo, int largura, const QString& campo, Qt::Alignment alinhamentoTitulo,
                        Qt::Alignment alinhamentoValor);
};

class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject* owner = nullptr);

    report::Band* DetailBand1;
    report::Band* ColumnHeaderBand1;

    // Every column of the grid, hidden ones included, right-justified by rule A.
    void CriaRelatorio(widgets::DBGrid* Grid);
    // A plain table view: every column, hidden ones included; a banded one: the visible
    // columns only. Both right-justified by rule B.
    void CriaRelatorio(widgets::GridTableView* cxGridTV);

private:
    void AdicionaColuna(const QString& titulo, int largura, const QString& campo, Qt::Alignment alinhamento);
};
