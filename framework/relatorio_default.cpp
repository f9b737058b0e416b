#include "framework/relatorio_default.h"

#include "foundation/date_format.h"
#include "foundation/routines.h"

namespace framework {

void carregaLogotipo(report::Image& image)
{
    if (!image.enabled || image.tag != 0) return;
    image.tag = 1;
    try {
        const std::unique_ptr<QImage> logo = BuscaLogotipoEmpresa();
        image.picture = logo ? *logo : QImage();
    } catch (...) {
        // The logo is decoration: a listing is printed without it rather than not at all.
    }
}

QString formatoDataQt()
{
    QString f = foundation::shortDateFormat();
    if (f.isEmpty()) f = QStringLiteral("dd/mm/yyyy");
    // In the module's notation a date's month is "m"; Qt's "m" is the minute.
    f.replace(QLatin1Char('m'), QLatin1Char('M'));
    return f;
}

} // namespace framework

namespace {

QFont fonte(const QString& family, double points)
{
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

template <class T>
T* em(report::Band* band, const char* name, int left, int top)
{
    T* p = band->add<T>(QString::fromLatin1(name));
    p->left = left;
    p->top = top;
    return p;
}

// Both layouts share the page setup (A4 portrait, 10 mm margins, the defaults of the engine)
// and the report font.
void paginaPadrao(report::Report& r)
{
    r.setPageSetup(report::PageSetup{});
    r.font = fonte(QStringLiteral("Arial"), 10);
    r.dateFormat = framework::formatoDataQt();
    // Hours and minutes: with seconds the issue date no longer fits its fixed 120 pixels.
    r.timeFormat = QStringLiteral("hh:mm");
}

} // namespace

// ---------------------------------------------------------------- TF_Relatorio_Default

TF_Relatorio_Default::TF_Relatorio_Default(QObject* owner)
    : report::Report(owner)
{
    setObjectName(QStringLiteral("F_Relatorio_Default"));
    paginaPadrao(*this);
    printIfEmpty = false;

    QRBand2 = addBand(report::BandKind::PageHeader, QStringLiteral("QRBand2"), 49);
    QRBand4 = addBand(report::BandKind::PageFooter, QStringLiteral("QRBand4"), 34);
    QRBand4->frameTop = true;

    QRImage1 = em<report::Image>(QRBand2, "QRImage1", 2, 2);
    QRImage1->width = 146;
    QRImage1->height = 41;
    QRImage1->stretch = true;

    QRLabel1 = em<report::Label>(QRBand2, "QRLabel1", 0, 20);
    QRLabel1->caption = QStringLiteral("Título do Relatório");
    QRLabel1->width = 153;
    QRLabel1->height = 24;
    QRLabel1->left = QRBand2->width() - QRLabel1->width;
    QRLabel1->alignment = Qt::AlignRight;
    QRLabel1->alignToBand = true;
    QRLabel1->autoSize = false;
    QRLabel1->wordWrap = true;
    QRLabel1->autoStretch = true;
    QRLabel1->setFont(fonte(QStringLiteral("Tahoma"), 14));
    QRLabel1->transparent = false;
    QRLabel1->color = Qt::white;

    QRShape1 = em<report::Shape>(QRBand2, "QRShape1", 0, 43);
    QRShape1->width = QRBand2->width();
    QRShape1->enabled = false;

    QRShape2 = em<report::Shape>(QRBand4, "QRShape2", 0, 0);
    QRShape2->width = QRBand4->width();
    QRShape2->enabled = false;

    QRLabel4 = em<report::Label>(QRBand4, "QRLabel4", -2, 4);
    QRLabel4->caption = QStringLiteral("ORBIS - Sistemas Corporativos");
    QRLabel4->setFont(fonte(QStringLiteral("Arial"), 10));

    QRLabel5 = em<report::Label>(QRBand4, "QRLabel5", 435, 4);
    QRLabel5->caption = QStringLiteral("Emissão:");

    QRSysData1 = em<report::SystemData>(QRBand4, "QRSysData1", 496, 4);
    QRSysData1->data = report::SystemData::Data::DateTime;
    QRSysData1->width = 120;
    QRSysData1->autoSize = false;

    QRLabel6 = em<report::Label>(QRBand4, "QRLabel6", 624, 4);
    QRLabel6->caption = QStringLiteral("Página:");

    QRSysData2 = em<report::SystemData>(QRBand4, "QRSysData2", 676, 4);
    QRSysData2->data = report::SystemData::Data::PageNumber;
    QRSysData2->width = 42;
    QRSysData2->autoSize = false;
    QRSysData2->alignment = Qt::AlignRight;

    beforePrint = [this](report::Report& sender, bool& printReport) { F_Relatorio_DefaultBeforePrint(sender, printReport); };
}

void TF_Relatorio_Default::F_Relatorio_DefaultBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default::CarregaLogotipo() { framework::carregaLogotipo(*QRImage1); }

// ---------------------------------------------------------------- TF_Relatorio_Default5

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject* owner)
    : report::Report(owner)
{
    setObjectName(QStringLiteral("F_Relatorio_Default5"));
    paginaPadrao(*this);
    printIfEmpty = true;
    title = QStringLiteral("Visualização");

    QRBand2 = addBand(report::BandKind::PageHeader, QStringLiteral("QRBand2"), 66);
    QRBand4 = addBand(report::BandKind::PageFooter, QStringLiteral("QRBand4"), 33);
    QRBand4->frameTop = true;

    QRLabel4 = em<report::Label>(QRBand4, "QRLabel4", 0, 4);
    QRLabel4->caption = QStringLiteral(" ORBIS - Sistemas Corporativos");
    QRLabel4->alignToBand = true;
    QRLabel4->alignment = Qt::AlignLeft;
    QRLabel4->setFont(fonte(QStringLiteral("Arial"), 10));

    QRLabel5 = em<report::Label>(QRBand4, "QRLabel5", 393, 4);
    QRLabel5->caption = QStringLiteral("Emissão:");

    QRSysData1 = em<report::SystemData>(QRBand4, "QRSysData1", 451, 4);
    QRSysData1->data = report::SystemData::Data::DateTime;
    QRSysData1->width = 68;

    QRLabel6 = em<report::Label>(QRBand4, "QRLabel6", 624, 4);
    QRLabel6->caption = QStringLiteral("Página:");

    QRSysData2 = em<report::SystemData>(QRBand4, "QRSysData2", 672, 4);
    QRSysData2->data = report::SystemData::Data::PageNumber;
    QRSysData2->width = 46;
    QRSysData2->autoSize = false;
    QRSysData2->alignment = Qt::AlignRight;
    QRSysData2->alignToBand = true;

    QRLabel1 = em<report::Label>(QRBand2, "QRLabel1", 0, 40);
    QRLabel1->caption = QStringLiteral("Título do Relatório");
    QRLabel1->width = 157;
    QRLabel1->height = 23;
    QRLabel1->left = QRBand2->width() - QRLabel1->width;
    QRLabel1->alignment = Qt::AlignRight;
    QRLabel1->alignToBand = true;
    QRLabel1->setFont(fonte(QStringLiteral("Arial"), 14));
    QRLabel1->transparent = false;
    QRLabel1->color = Qt::white;

    QRImage1 = em<report::Image>(QRBand2, "QRImage1", 4, 2);
    QRImage1->width = 145;
    QRImage1->height = 61;
    QRImage1->stretch = true;

    QRShape2 = em<report::Shape>(QRBand2, "QRShape2", 0, 61);
    QRShape2->width = QRBand2->width();
    QRShape2->enabled = false;

    ShapeRodape = em<report::Shape>(QRBand4, "ShapeRodape", 0, 4);
    ShapeRodape->width = QRBand4->width();
    ShapeRodape->enabled = false;

    beforePrint = [this](report::Report& sender, bool& printReport) { QuickRepBeforePrint(sender, printReport); };
    QRBand2->beforePrint = [this](report::Band& sender, bool& printBand) { QRBand2BeforePrint(sender, printBand); };
}

void TF_Relatorio_Default5::QuickRepBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::QRBand2BeforePrint(report::Band&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::CarregaLogotipo() { framework::carregaLogotipo(*QRImage1); }
