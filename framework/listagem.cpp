#include "framework/listagem.h"

#include "db/query.h"

#include <array>

namespace framework {

Qt::Alignment alinhamentoPorTipo(db::FieldType tipo, RegraAlinhamento regra)
{
    using T = db::FieldType;
    switch (tipo) {
    case T::Smallint:
    case T::Integer:
    case T::Word:
    case T::Float:
    case T::Currency:
    case T::BCD:
    case T::LargeInt:
        return Qt::AlignRight;
    case T::String:
    case T::DateTime:
        return regra == RegraAlinhamento::B ? Qt::AlignRight : Qt::AlignLeft;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace framework

namespace {

// How far the footer's date and page fields move when the page turns: the landscape
// printable width (277 mm) less the portrait one (190 mm), in report pixels.
constexpr int kDeslocamentoPaisagem = 328;

struct Destino {
    report::Report& relatorio;
    report::Band& cabecalho;
    report::Band& detalhe;
    std::array<report::Printable*, 4> rodape; // date and page fields with their captions
};

void adicionaColuna(Destino d, const QString& titulo, int largura, const QString& campo,
                    Qt::Alignment alinhamentoTitulo, Qt::Alignment alinhamentoValor)
{
    auto* cab = d.cabecalho.add<report::Label>();
    cab->autoSize = false;
    cab->caption = titulo;
    cab->width = largura;
    cab->setBold(true);
    cab->alignment = alinhamentoTitulo & Qt::AlignHorizontal_Mask;
    cab->transparent = true;

    auto* valor = d.detalhe.add<report::DataText>();
    valor->autoSize = false;
    valor->dataSet = d.relatorio.dataSet;
    valor->fieldName = campo;
    valor->width = cab->width;
    valor->left = cab->left;
    valor->alignment = alinhamentoValor & Qt::AlignHorizontal_Mask;

    if (valor->right() > d.detalhe.width() && d.relatorio.orientation() == report::Orientation::Portrait) {
        d.relatorio.setOrientation(report::Orientation::Landscape);
        for (report::Printable* p : d.rodape) p->left += kDeslocamentoPaisagem;
    }
    if (valor->right() > d.detalhe.width()) {
        d.cabecalho.remove(cab);
        d.detalhe.remove(valor);
    }
}

db::FieldType tipoDoCampo(db::Query* q, const QString& campo)
{
    const db::Field* f = q ? q->findField(campo.toStdString()) : nullptr;
    return f ? f->dataType() : db::FieldType::Unknown;
}

// The listing shows a field as the grid shows it.
QString textoComoNaGrade(const db::Field& f) { return widgets::GridModel::displayText(f.value(), f.dataType()); }

} // namespace

// ---------------------------------------------------------------- TF_Listagem

TF_Listagem::TF_Listagem(QObject* owner)
    : TF_Relatorio_Default(owner)
{
    setObjectName(QStringLiteral("F_Listagem"));
    ColumnHeaderBand1 = addBand(report::BandKind::ColumnHeader, QStringLiteral("ColumnHeaderBand1"), 18);
    ColumnHeaderBand1->color = QColor(0xC0, 0xC0, 0xC0);
    DetailBand1 = addBand(report::BandKind::Detail, QStringLiteral("DetailBand1"), 14);
    DetailBand1->color = Qt::white;
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9);
    DetailBand1->setFont(f);
    fieldText = textoComoNaGrade;
}

void TF_Listagem::CriaRelatorio(widgets::DBGrid* Grid)
{
    dataSet = Grid ? Grid->dataSet() : nullptr;
    if (!dataSet) return;
    for (const widgets::GridColumn& c : Grid->columns())
        if (c.visible) AdicionaColuna(c.title.caption, c.width, c.fieldName, c.title.alignment, c.displayAlignment());
}

void TF_Listagem::AdicionaColuna(const QString& titulo, int largura, const QString& campo,
                                 Qt::Alignment alinhamentoTitulo, Qt::Alignment alinhamentoValor)
{
    adicionaColuna({*this, *ColumnHeaderBand1, *DetailBand1, {QRLabel5, QRSysData1, QRLabel6, QRSysData2}}, titulo,
                   largura, campo, alinhamentoTitulo, alinhamentoValor);
}

// ---------------------------------------------------------------- TF_Listagem5

TF_Listagem5::TF_Listagem5(QObject* owner)
    : TF_Relatorio_Default5(owner)
{
    setObjectName(QStringLiteral("F_Listagem5"));
    DetailBand1 = addBand(report::BandKind::Detail, QStringLiteral("DetailBand1"), 17);
    DetailBand1->color = Qt::white;
    ColumnHeaderBand1 = addBand(report::BandKind::ColumnHeader, QStringLiteral("ColumnHeaderBand1"), 20);
    ColumnHeaderBand1->color = QColor(0xC0, 0xC0, 0xC0);
    fieldText = textoComoNaGrade;
}

void TF_Listagem5::CriaRelatorio(widgets::DBGrid* Grid)
{
    dataSet = Grid ? Grid->dataSet() : nullptr;
    if (!dataSet) return;
    for (const widgets::GridColumn& c : Grid->columns())
        AdicionaColuna(c.title.caption, c.width, c.fieldName,
                       framework::alinhamentoPorTipo(tipoDoCampo(dataSet, c.fieldName), framework::RegraAlinhamento::A));
}

void TF_Listagem5::CriaRelatorio(widgets::GridTableView* cxGridTV)
{
    dataSet = cxGridTV ? cxGridTV->dataSet : nullptr;
    if (!dataSet) return;
    const bool soVisiveis = cxGridTV->banded();
    for (const widgets::GridTableView::Column& c : cxGridTV->columns)
        if (c.visible || !soVisiveis)
            AdicionaColuna(c.caption, c.width, c.fieldName,
                           framework::alinhamentoPorTipo(tipoDoCampo(dataSet, c.fieldName), framework::RegraAlinhamento::B));
}

void TF_Listagem5::AdicionaColuna(const QString& titulo, int largura, const QString& campo, Qt::Alignment alinhamento)
{
    adicionaColuna({*this, *ColumnHeaderBand1, *DetailBand1, {QRLabel5, QRSysData1, QRLabel6, QRSysData2}}, titulo,
                   largura, campo, alinhamento, alinhamento);
}
