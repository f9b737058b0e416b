#include "errors/processar_contabilizacao_inconsistencia.h"

#include "framework/relatorio_default.h"
#include "foundation/routines.h"

#include "db/value.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

namespace {

// Report positions are given in millimetres.
int mm(double v) { return static_cast<int>(std::lround(report::mmToPixelsExact(v))); }

QFont arial(double pontos, bool negrito = false, bool italico = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    f.setItalic(italico);
    return f;
}

// One text line of the given size, in report pixels.
int alturaTexto(double pontos) { return static_cast<int>(std::ceil(pontos * 96.0 / 72.0 * 1.2)); }

template <class T>
T* item(report::Band* band, const char* name, double left, double top, double width)
{
    T* p = band->add<T>(QString::fromLatin1(name));
    p->left = mm(left);
    p->top = mm(top);
    p->width = mm(width);
    return p;
}

report::Label* rotulo(report::Band* band, const char* name, const QString& caption, double left, double top,
                      double width, const QFont& font)
{
    auto* l = item<report::Label>(band, name, left, top, width);
    l->caption = caption;
    l->setFont(font);
    l->height = alturaTexto(font.pointSizeF());
    l->transparent = true;
    return l;
}

// A line of 0.75 point (one pixel at 96 per inch). Lines the design draws past the right
// margin stop at it, where the texts above them end.
report::Shape* linha(report::Band* band, const char* name, double left, double top, double width)
{
    auto* s = item<report::Shape>(band, name, left, top, width);
    s->width = std::min(s->width, band->width() - s->left);
    s->penWidth = 1;
    return s;
}

QString dataCurta(double dia)
{
    int y, mo, d, h, mi, s;
    db::decodeDateTime(dia, y, mo, d, h, mi, s);
    return QDate(y, mo, d).toString(framework::formatoDataQt());
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setCaption(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);
    // The screens' own font; the grid's widths (a date in 74 pixels) are measured for it.
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPointSize(8);
    setFont(fonte);

    add(&DS_Inconsistencia, QStringLiteral("DS_Inconsistencia"), QStringLiteral("TDataSource"));
    Q_Inconsistencia.name = "Q_Inconsistencia";
    Q_Inconsistencia.setSql({"select i.*,",
                             "       substr(i.descricao_erro, 1, 250) descricao",
                             "  from orbis_fis.inconsistencia_contabilizacao i",
                             "order by i.data,",
                             "         i.especie"});

    ToolButton1 = add(framework::addDivider(toolbar_, 8), QStringLiteral("ToolButton1"), QStringLiteral("TToolButton"));
    B_Imprime = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), 70, 26),
                    QStringLiteral("B_Imprime"), QStringLiteral("TSpeedButton"));
    framework::addToToolbar(toolbar_, B_Imprime);

    Relatorio = add(new report::Report(this), QStringLiteral("Relatorio"), QStringLiteral("TppReport"));
    montaRelatorio();

    montaGrade();

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    B_Imprime->OnClick = [this] { B_ImprimeClick(); };
    Q_Inconsistencia.afterOpen = [this](db::Query&) { contaLinhas(); };

    // Opened as the screen is built; a failure here ends the creation.
    Q_Inconsistencia.open();
    runCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The base classes hide the window and its children as they go, and the grid's header
    // reports that: nothing of this class may be called by then.
    disconnect(cxGrid1->horizontalHeader(), nullptr, this, nullptr);
    disconnect(cxGrid1->horizontalScrollBar(), nullptr, this, nullptr);
    cxGrid1->removeEventFilter(this);
    rodape_->removeEventFilter(this);
    // The grid lives on as a child widget after the data source member is gone.
    cxGrid1->setDataSource(nullptr);
    Relatorio->dataSet = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::montaGrade()
{
    cxGrid1 = add(new widgets::DBGrid(clientArea()), QStringLiteral("cxGrid1"), QStringLiteral("TcxGrid"));
    cxGrid1->setReadOnly(true);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->setDataSource(&DS_Inconsistencia);

    cxGrid1DBTableView1 = add(new widgets::GridTableView(this), QStringLiteral("cxGrid1DBTableView1"),
                              QStringLiteral("TcxGridDBTableView"));
    cxGrid1DBTableView1->dataSet = &Q_Inconsistencia;

    struct Coluna {
        const char* titulo;
        const char* campo;
        int largura;
        Qt::Alignment alinhamento;
    };
    // The last column takes whatever width is left.
    static const Coluna colunas[] = {
        {"Empresa", "CODIGO_EMPRESA", 76, Qt::AlignRight}, {"Data", "DATA", 74, Qt::AlignLeft},
        {"Chave", "CHAVE", 69, Qt::AlignLeft},             {"Espécie", "ESPECIE", 126, Qt::AlignLeft},
        {"Documento", "DOCUMENTO", 146, Qt::AlignLeft},    {"Descrição", "DESCRICAO", 300, Qt::AlignLeft},
    };
    for (const Coluna& c : colunas) {
        widgets::GridColumn col;
        col.fieldName = QString::fromLatin1(c.campo);
        col.title.caption = QString::fromUtf8(c.titulo);
        col.title.alignment = Qt::AlignHCenter;
        col.alignment = c.alinhamento;
        col.width = c.largura;
        cxGrid1->columns().push_back(col);
        cxGrid1DBTableView1->columns.push_back({col.title.caption, col.fieldName, c.largura, true});
    }
    cxGrid1->columnsChanged();
    cxGrid1->horizontalHeader()->setStretchLastSection(true);

    // The footer line under the grid: one cell, under the first column, that follows its
    // width and the grid's horizontal scrolling.
    rodape_ = new QFrame(clientArea());
    rodape_->setObjectName(QStringLiteral("cxGrid1DBTableView1FooterLine"));
    static_cast<QFrame*>(rodape_)->setFrameShape(QFrame::NoFrame);
    rodape_->setAutoFillBackground(true);
    rodape_->setFixedHeight(21);
    cxGrid1DBTableView1Footer = new QLabel(rodape_);
    cxGrid1DBTableView1Footer->setObjectName(QStringLiteral("cxGrid1DBTableView1Footer"));
    cxGrid1DBTableView1Footer->setFrameShape(QFrame::Panel);
    cxGrid1DBTableView1Footer->setFrameShadow(QFrame::Sunken);
    cxGrid1DBTableView1Footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cxGrid1DBTableView1Footer->setIndent(3);

    auto* v = new QVBoxLayout(clientArea());
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(cxGrid1, 1);
    v->addWidget(rodape_);

    QHeaderView* h = cxGrid1->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, [this] { posicionaRodape(); });
    connect(h, &QHeaderView::geometriesChanged, this, [this] { posicionaRodape(); });
    connect(cxGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { posicionaRodape(); });
    cxGrid1->installEventFilter(this);
    rodape_->installEventFilter(this);
    posicionaRodape();
}

bool TF_ProcessarContabilizacaoInconsistencia::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == cxGrid1 || watched == rodape_) && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
        posicionaRodape();
    return TF_Single_Form5::eventFilter(watched, e);
}

void TF_ProcessarContabilizacaoInconsistencia::posicionaRodape()
{
    if (!rodape_ || !cxGrid1DBTableView1Footer) return;
    QHeaderView* h = cxGrid1->horizontalHeader();
    const int x = cxGrid1->frameWidth() + h->sectionViewportPosition(0);
    cxGrid1DBTableView1Footer->setGeometry(x, 1, h->sectionSize(0), rodape_->height() - 2);
}

void TF_ProcessarContabilizacaoInconsistencia::contaLinhas()
{
    // The grid reads its rows as it scrolls; the footer's count must not make it read them
    // all. The list is never refreshed while the screen is open, so one count at each
    // opening stays true.
    db::Query q("Data_Base");
    q.setSqlText("select count(i.codigo_empresa) total from orbis_fis.inconsistencia_contabilizacao i");
    q.open();
    total_ = q.isEmpty() ? 0 : q.fieldByName("TOTAL").asInteger();
    cxGrid1DBTableView1Footer->setText(QStringLiteral("Total:")
                                       + QLocale(QLocale::Portuguese, QLocale::Brazil).toString(total_));
}

void TF_ProcessarContabilizacaoInconsistencia::montaRelatorio()
{
    report::PageSetup ps;
    ps.paperWidth = 210.079;
    ps.paperLength = 296.863;
    ps.topMargin = 6.35;
    ps.leftMargin = 6.35;
    ps.rightMargin = 6.35;
    ps.bottomMargin = 19.05;
    ps.orientation = report::Orientation::Portrait;
    Relatorio->setPageSetup(ps);
    Relatorio->title = QStringLiteral("Report");
    Relatorio->font = arial(8);
    Relatorio->dataSet = &Q_Inconsistencia;
    Relatorio->dateFormat = framework::formatoDataQt();
    // The date of printing goes without its time.
    Relatorio->timeFormat = QString();
    Relatorio->fieldText = [this](const db::Field& f) -> QString {
        if (f.isNull()) return {};
        if (db::isDateTimeType(f.dataType())) return dataCurta(f.asDateTime());
        QString t = Relatorio->defaultFieldText(f);
        // Line ends of the server's text become plain line breaks for the wrapped memo.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return t;
    };

    ppHeaderBand1 = Relatorio->addBand(report::BandKind::PageHeader, QStringLiteral("ppHeaderBand1"), mm(38.1));
    ppDetailBand1 = Relatorio->addBand(report::BandKind::Detail, QStringLiteral("ppDetailBand1"), mm(3.704));
    ppFooterBand1 = Relatorio->addBand(report::BandKind::PageFooter, QStringLiteral("ppFooterBand1"), mm(5.027));

    report::Band* h = ppHeaderBand1;
    ppLabel1 = rotulo(h, "ppLabel1", QStringLiteral("Relação Inconsistências Contabilização"), 99.748, 11.377, 97.102,
                      arial(14, true));
    ppLabel1->alignment = Qt::AlignRight; // sized to its text, it keeps its right edge
    ppLine1 = linha(h, "ppLine1", 0.265, 18.256, 202.142);
    ppLabel2 = rotulo(h, "ppLabel2", QStringLiteral("Empresa:"), 0.794, 20.638, 14.023, arial(9, false, true));
    pplbEmpresa = rotulo(h, "pplbEmpresa", QStringLiteral("-"), 15.610, 20.638, 113.242, arial(9, false, true));
    pplbEmpresa->autoSize = false;
    ppLabel3 = rotulo(h, "ppLabel3", QStringLiteral("Período:"), 2.117, 25.4, 12.7, arial(9, false, true));
    pplbPeriodo = rotulo(h, "pplbPeriodo", QStringLiteral("-"), 15.610, 25.4, 67.733, arial(9, false, true));
    pplbPeriodo->autoSize = false;
    ppLine2 = linha(h, "ppLine2", 0, 32.808, 202.142);
    ppLabel5 = rotulo(h, "ppLabel5", QStringLiteral("Empresa"), 0.794, 33.338, 11.113, arial(8));
    ppLabel4 = rotulo(h, "ppLabel4", QStringLiteral("Data"), 13.229, 33.338, 5.821, arial(8));
    ppLabel8 = rotulo(h, "ppLabel8", QStringLiteral("Chave"), 40.217, 33.338, 8.202, arial(8));
    ppLabel6 = rotulo(h, "ppLabel6", QStringLiteral("Espécie"), 49.477, 33.338, 10.054, arial(8));
    ppLabel7 = rotulo(h, "ppLabel7", QStringLiteral("Documento"), 86.519, 33.338, 14.288, arial(8));
    ppLabel9 = rotulo(h, "ppLabel9", QStringLiteral("Descrição"), 107.95, 33.338, 12.965, arial(8));
    ppLine3 = linha(h, "ppLine3", 0, 37.306, 202.142);

    report::Band* d = ppDetailBand1;
    auto campo = [&](const char* name, const char* field, double left, double width, Qt::Alignment a) {
        auto* t = item<report::DataText>(d, name, left, 0, width);
        t->dataSet = &Q_Inconsistencia;
        t->fieldName = QString::fromLatin1(field);
        t->alignment = a;
        t->autoSize = false;
        t->transparent = true;
        t->height = d->height;
        t->setFont(arial(8));
        return t;
    };
    ppDBText5 = campo("ppDBText5", "CODIGO_EMPRESA", 0.529, 11.113, Qt::AlignRight);
    ppDBText4 = campo("ppDBText4", "DATA", 13.229, 16.933, Qt::AlignLeft);
    ppDBText8 = campo("ppDBText8", "CHAVE", 30.956, 17.463, Qt::AlignRight);
    ppDBText6 = campo("ppDBText6", "ESPECIE", 49.213, 35.983, Qt::AlignLeft);
    ppDBText12 = campo("ppDBText12", "DOCUMENTO", 86.519, 20.638, Qt::AlignLeft);
    // The whole description, not the grid's first 250 characters.
    ppDBMemo1 = campo("ppDBMemo1", "DESCRICAO_ERRO", 107.95, 85.461, Qt::AlignLeft);
    ppDBMemo1->wordWrap = true;
    ppDBMemo1->autoStretch = true;

    report::Band* f = ppFooterBand1;
    ppLine6 = linha(f, "ppLine6", 0, 0, 202.142);
    ppLabel28 = rotulo(f, "ppLabel28", QStringLiteral("Orbis - Sistemas Corporativos - RB"), 0, 0.529, 52.652, arial(9));
    ppLabel29 = rotulo(f, "ppLabel29", QStringLiteral("Emissão:"), 138.377, 0.529, 14.023, arial(9));
    ppSystemVariable5 = item<report::SystemData>(f, "ppSystemVariable5", 153.723, 0.529, 16.404);
    ppSystemVariable5->data = report::SystemData::Data::DateTime;
    ppSystemVariable5->setFont(arial(9));
    ppSystemVariable5->height = alturaTexto(9);
    ppSystemVariable5->transparent = true;
    ppLabel30 = rotulo(f, "ppLabel30", QStringLiteral("Pag.:"), 178.859, 0.529, 7.408, arial(9));
    ppSystemVariable6 = item<report::SystemData>(f, "ppSystemVariable6", 194.998, 0.529, 1.852);
    ppSystemVariable6->data = report::SystemData::Data::PageNumber;
    ppSystemVariable6->alignment = Qt::AlignRight; // sized to the number, it keeps its right edge
    ppSystemVariable6->setFont(arial(9));
    ppSystemVariable6->height = alturaTexto(9);
    ppSystemVariable6->transparent = true;

    Relatorio->beforePrint = [this](report::Report&, bool&) { RelatorioBeforePrint(); };
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = BuscaNomeEmpresa(BuscaEmpresaAtual().asFloat());
    const QString inicio = dataCurta(DataHoraServidor());
    const QString fim = dataCurta(DataHoraServidor());
    sPeriodoContabil = inicio + QStringLiteral(" a ") + fim;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() { TF_Single_Form5::FormShow(); }

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    pplbEmpresa->caption = sEmpresaContabil;
    pplbPeriodo->caption = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // Straight to the printer through the print dialog, which also prints to a PDF file;
    // never a preview.
    QPrinter impressora(QPrinter::HighResolution);
    Relatorio->setUpPrinter(impressora);
    QPrintDialog dialogo(&impressora, this);
    if (dialogo.exec() != QDialog::Accepted) return;
    if (!Relatorio->print(impressora)) throw std::runtime_error("O relatório não pôde ser impresso.");
}

bool TF_ProcessarContabilizacaoInconsistencia::SalvaPdf(const QString& path) { return Relatorio->savePdf(path); }
