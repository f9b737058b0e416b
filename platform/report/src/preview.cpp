// The preview window: a page index from one layout pass, and pages laid out again and painted
// only as they come into view.

#include "report/preview.h"
#include "report/report.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace report {

namespace {

constexpr int kGap = 16;   // screen pixels around and between pages
constexpr int kShadow = 4; // offset of the shadow under a page
// Zoom steps for zooming in and out; fitting may land between them (and below the first,
// in a small window).
constexpr double kSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr double kFitMin = 0.05;
// Pages held beyond those in view, on each side: the next page is ready before it is asked for.
constexpr int kNeighbours = 1;

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// ---------------------------------------------------------------- the pages

class PageView : public QAbstractScrollArea {
public:
    using ZoomMode = PreviewWindow::ZoomMode;

    PageView(Report& report, const Layout& head, const std::vector<int>& firstRows, QWidget* parent)
        : QAbstractScrollArea(parent)
        , report_(report)
        , head_(head)
        , firstRows_(firstRows)
        , current_(firstRows.empty() ? 0 : 1)
    {
        setFrameShape(QFrame::NoFrame);
        // Always there, so that fitting the page does not make it come and go.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setAutoFillBackground(false);
        prefetch_.setSingleShot(true);
        prefetch_.setInterval(0);
        QObject::connect(&prefetch_, &QTimer::timeout, this, [this] { prefetch(); });
    }

    std::function<void()> currentChanged, zoomChanged;

    int pageCount() const { return static_cast<int>(firstRows_.size()); }
    int currentPage() const { return current_; }
    ZoomMode zoomMode() const { return mode_; }
    double zoom() const { return zoom_; }

    void goToPage(int number)
    {
        if (pageCount() == 0) return;
        number = std::clamp(number, 1, pageCount());
        {
            // The page asked for is the current one, whatever else the view shows with it.
            const QSignalBlocker quiet(verticalScrollBar());
            verticalScrollBar()->setValue(clampToInt((number - 1) * pitch()));
        }
        viewport()->update();
        setCurrent(number);
    }

    void setZoomMode(ZoomMode mode)
    {
        mode_ = mode;
        if (mode_ != ZoomMode::Custom) applyZoom(fittedZoom());
    }

    void setZoom(double z)
    {
        mode_ = ZoomMode::Custom;
        applyZoom(std::clamp(z, std::begin(kSteps)[0], std::end(kSteps)[-1]));
    }

    void zoomIn()
    {
        for (double s : kSteps)
            if (s > zoom_ * 1.01) return setZoom(s);
    }

    void zoomOut()
    {
        for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
            if (*it < zoom_ / 1.01) return setZoom(*it);
    }

    std::vector<int> heldPages() const
    {
        std::vector<int> out;
        for (const auto& h : held_) out.push_back(h->number);
        std::sort(out.begin(), out.end());
        return out;
    }

    const Page* heldPage(int number) const
    {
        for (const auto& h : held_)
            if (h->number == number) return &h->page;
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
        if (pageCount() == 0) {
            p.setPen(Qt::white);
            p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Não há páginas para visualizar."));
            return;
        }
        const auto [first, last] = pagesInView();
        for (int i = first; i <= last; ++i) {
            const QRectF r = pageRect(i);
            p.fillRect(r.translated(kShadow, kShadow), QColor(0, 0, 0, 90));
            Held& h = held(i + 1);
            if (h.error.isEmpty()) {
                p.drawImage(r, imageOf(h));
            } else {
                p.fillRect(r, Qt::white);
                p.setPen(Qt::darkRed);
                p.drawText(r.adjusted(kGap, kGap, -kGap, -kGap), Qt::AlignCenter | Qt::TextWordWrap, h.error);
            }
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        forgetAllBut(first - kNeighbours, last + kNeighbours);
        prefetch_.start();
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        if (mode_ != ZoomMode::Custom) applyZoom(fittedZoom());
        else updateScrollBars();
    }

    void scrollContentsBy(int, int) override
    {
        viewport()->update();
        // Scrolled by hand: the current page is the one across the middle of the view.
        if (pageCount() == 0) return;
        const double middle = verticalScrollBar()->value() + viewport()->height() / 2.0;
        setCurrent(std::clamp(static_cast<int>(std::floor((middle - kGap / 2.0) / pitch())), 0, pageCount() - 1) + 1);
    }

    void wheelEvent(QWheelEvent* e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            if (e->angleDelta().y() > 0) zoomIn();
            else if (e->angleDelta().y() < 0) zoomOut();
            e->accept();
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }

private:
    struct Held {
        int number = 0;
        Page page;
        QString error; // the page could not be laid out
        QImage image;  // painted at `scale` device pixels per report pixel
        double scale = 0;
    };

    static int clampToInt(double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, double(INT_MAX / 2))); }

    double pageWidth() const { return head_.pageSize.width() * zoom_; }
    double pageHeight() const { return head_.pageSize.height() * zoom_; }
    double pitch() const { return pageHeight() + kGap; }

    double fittedZoom() const
    {
        const QSizeF paper = head_.pageSize;
        if (paper.isEmpty()) return 1;
        const double byWidth = (viewport()->width() - 2.0 * kGap) / paper.width();
        const double byHeight = (viewport()->height() - 2.0 * kGap) / paper.height();
        const double z = mode_ == ZoomMode::FitWidth ? byWidth : std::min(byWidth, byHeight);
        return std::clamp(z, kFitMin, std::end(kSteps)[-1]);
    }

    void applyZoom(double z)
    {
        const bool changed = std::abs(z - zoom_) > 1e-9;
        // Keep in view what was across the middle of the view, and the current page current.
        const int keep = current_;
        const double before = (verticalScrollBar()->value() + viewport()->height() / 2.0) / pitch();
        zoom_ = z;
        {
            const QSignalBlocker quietV(verticalScrollBar()), quietH(horizontalScrollBar());
            updateScrollBars();
            if (mode_ != ZoomMode::FitInView && changed)
                verticalScrollBar()->setValue(clampToInt(before * pitch() - viewport()->height() / 2.0));
        }
        if (mode_ == ZoomMode::FitInView) goToPage(keep);
        viewport()->update();
        if (changed && zoomChanged) zoomChanged();
    }

    void updateScrollBars()
    {
        const QSize view = viewport()->size();
        const double height = kGap + pageCount() * pitch();
        const double width = pageWidth() + 2.0 * kGap;
        verticalScrollBar()->setRange(0, std::max(0, clampToInt(height - view.height())));
        verticalScrollBar()->setPageStep(view.height());
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setRange(0, std::max(0, clampToInt(width - view.width())));
        horizontalScrollBar()->setPageStep(view.width());
        horizontalScrollBar()->setSingleStep(20);
    }

    QRectF pageRect(int index) const
    {
        const double w = pageWidth();
        const double x = w + 2.0 * kGap <= viewport()->width() ? (viewport()->width() - w) / 2
                                                                : kGap - horizontalScrollBar()->value();
        const double y = kGap + index * pitch() - verticalScrollBar()->value();
        return QRectF(std::round(x), std::round(y), std::round(w), std::round(pageHeight()));
    }

    // The pages that show at least a pixel (indexes from 0). Page i spans kGap + i * pitch
    // down to pageHeight below that.
    std::pair<int, int> pagesInView() const
    {
        const double top = verticalScrollBar()->value() + 1.0;
        const double bottom = verticalScrollBar()->value() + viewport()->height() - 1.0 - kGap;
        const int count = pageCount() - 1;
        const int first = std::clamp(static_cast<int>(std::floor(top / pitch())), 0, count);
        const int last = static_cast<int>(std::ceil(bottom / pitch() - 1e-9)) - 1;
        return {first, std::clamp(last, first, count)};
    }

    void setCurrent(int number)
    {
        if (number == current_) return;
        current_ = number;
        if (currentChanged) currentChanged();
    }

    Held& held(int number)
    {
        for (auto& h : held_)
            if (h->number == number) return *h;
        auto h = std::make_unique<Held>();
        h->number = number;
        try {
            h->page = report_.preparePage(head_, number, firstRows_[static_cast<std::size_t>(number - 1)]);
        } catch (const std::exception& e) {
            h->error = QStringLiteral("A página %1 não pôde ser montada: %2").arg(number).arg(QString::fromUtf8(e.what()));
        } catch (...) {
            h->error = QStringLiteral("A página %1 não pôde ser montada.").arg(number);
        }
        held_.push_back(std::move(h));
        return *held_.back();
    }

    const QImage& imageOf(Held& h) const
    {
        const double ratio = devicePixelRatioF();
        const double scale = zoom_ * ratio;
        if (h.image.isNull() || h.scale != scale) {
            QImage img(std::max(1, static_cast<int>(std::ceil(head_.pageSize.width() * scale))),
                       std::max(1, static_cast<int>(std::ceil(head_.pageSize.height() * scale))), QImage::Format_RGB32);
            img.fill(Qt::white);
            // Fonts are sized in points: the image's resolution makes them come out at the scale.
            const int dotsPerMeter = std::max(1, static_cast<int>(std::lround(96.0 * scale / 0.0254)));
            img.setDotsPerMeterX(dotsPerMeter);
            img.setDotsPerMeterY(dotsPerMeter);
            {
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                Report::paintPage(h.page, p, scale);
            }
            img.setDevicePixelRatio(ratio);
            h.image = std::move(img);
            h.scale = scale;
        }
        return h.image;
    }

    void forgetAllBut(int firstIndex, int lastIndex)
    {
        std::erase_if(held_, [&](const auto& h) { return h->number - 1 < firstIndex || h->number - 1 > lastIndex; });
    }

    // Lays out and paints one neighbour of the pages in view per turn of the event loop, so
    // that paging on shows a page at once and the window stays responsive meanwhile.
    void prefetch()
    {
        if (pageCount() == 0 || !isVisible()) return;
        const auto [first, last] = pagesInView();
        for (int i = first - kNeighbours; i <= last + kNeighbours; ++i) {
            if (i < 0 || i >= pageCount() || heldPage(i + 1)) continue;
            Held& h = held(i + 1);
            if (h.error.isEmpty()) imageOf(h);
            prefetch_.start();
            return;
        }
    }

    Report& report_;
    const Layout& head_;
    const std::vector<int>& firstRows_;
    ZoomMode mode_ = ZoomMode::FitInView;
    double zoom_ = 1;
    int current_;
    std::vector<std::unique_ptr<Held>> held_;
    QTimer prefetch_;
};

// ---------------------------------------------------------------- the window

PreviewWindow::PreviewWindow(Report& report, QWidget* parent)
    : QDialog(parent)
    , report_(report)
{
    {
        const WaitCursor wait;
        head_ = report.prepare([this](const Layout&, const Page& page) { firstRows_.push_back(page.firstRow); });
    }
    firstRows_.shrink_to_fit();
    if (!report.title.isEmpty()) setWindowTitle(report.title);

    view_ = new PageView(report_, head_, firstRows_, this);
    auto* bar = new QToolBar(this);
    const int n = pageCount();

    const auto action = [&](const char* name, const QString& text, const QString& tip,
                            const QList<QKeySequence>& keys, const QIcon& icon = {}) {
        auto* a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(tip);
        a->setShortcuts(keys);
        bar->addAction(a);
        return a;
    };
    QStyle* st = style();

    QAction* imprimir = action("imprimir", QStringLiteral("Imprimir"), QStringLiteral("Imprimir (Ctrl+P)"),
                               {QKeySequence::Print});
    connect(imprimir, &QAction::triggered, this, &PreviewWindow::print);
    QAction* salvar = action("salvarPdf", QStringLiteral("Salvar PDF"), QStringLiteral("Salvar como PDF (Ctrl+S)"),
                             {QKeySequence::Save});
    connect(salvar, &QAction::triggered, this, &PreviewWindow::saveAsPdf);
    bar->addSeparator();

    fitInView_ = action("paginaInteira", QStringLiteral("Página inteira"), QStringLiteral("Mostrar a página inteira"), {});
    fitWidth_ = action("larguraPagina", QStringLiteral("Largura da página"), QStringLiteral("Ajustar à largura da página"), {});
    for (QAction* a : {fitInView_, fitWidth_}) a->setCheckable(true);
    fitInView_->setChecked(true);
    connect(fitInView_, &QAction::triggered, this, &PreviewWindow::fitInView);
    connect(fitWidth_, &QAction::triggered, this, &PreviewWindow::fitWidth);
    QAction* ampliar = action("ampliar", QStringLiteral("Ampliar"), QStringLiteral("Ampliar (+)"),
                              {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence::ZoomIn});
    connect(ampliar, &QAction::triggered, this, &PreviewWindow::zoomIn);
    QAction* reduzir = action("reduzir", QStringLiteral("Reduzir"), QStringLiteral("Reduzir (-)"),
                              {QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut});
    connect(reduzir, &QAction::triggered, this, &PreviewWindow::zoomOut);
    zoomLabel_ = new QLabel(bar);
    zoomLabel_->setObjectName(QStringLiteral("zoom"));
    zoomLabel_->setMinimumWidth(zoomLabel_->fontMetrics().horizontalAdvance(QStringLiteral(" 400% ")));
    zoomLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(zoomLabel_);
    bar->addSeparator();

    QAction* primeira = action("primeira", QStringLiteral("Primeira"), QStringLiteral("Primeira página (Home)"),
                               {QKeySequence(Qt::CTRL | Qt::Key_Home), QKeySequence(Qt::Key_Home)},
                               st->standardIcon(QStyle::SP_MediaSkipBackward));
    connect(primeira, &QAction::triggered, this, [this] { goToPage(1); });
    QAction* anterior = action("anterior", QStringLiteral("Anterior"), QStringLiteral("Página anterior (PgUp)"),
                               {QKeySequence(Qt::Key_PageUp)}, st->standardIcon(QStyle::SP_MediaSeekBackward));
    connect(anterior, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pagina"));
    pageBox_->setRange(n > 0 ? 1 : 0, n);
    pageBox_->setPrefix(QStringLiteral("Página "));
    pageBox_->setSuffix(QStringLiteral(" de %1").arg(n));
    pageBox_->setAlignment(Qt::AlignCenter);
    // Go once the number is typed, not at each digit.
    pageBox_->setKeyboardTracking(false);
    pageBox_->setToolTip(QStringLiteral("Digite o número da página e tecle Enter"));
    bar->addWidget(pageBox_);
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { goToPage(page); });
    connect(pageBox_, &QSpinBox::editingFinished, view_, [this] { view_->setFocus(); });
    QAction* proxima = action("proxima", QStringLiteral("Próxima"), QStringLiteral("Próxima página (PgDn)"),
                              {QKeySequence(Qt::Key_PageDown)}, st->standardIcon(QStyle::SP_MediaSeekForward));
    connect(proxima, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    QAction* ultima = action("ultima", QStringLiteral("Última"), QStringLiteral("Última página (End)"),
                             {QKeySequence(Qt::CTRL | Qt::Key_End), QKeySequence(Qt::Key_End)},
                             st->standardIcon(QStyle::SP_MediaSkipForward));
    connect(ultima, &QAction::triggered, this, [this] { goToPage(pageCount()); });

    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction* fechar = action("fechar", QStringLiteral("Fechar"), QStringLiteral("Fechar a visualização (Esc)"), {});
    connect(fechar, &QAction::triggered, this, &QDialog::reject);

    if (n == 0) {
        for (QAction* a : {imprimir, salvar, fitInView_, fitWidth_, ampliar, reduzir, primeira, anterior, proxima, ultima})
            a->setEnabled(false);
        pageBox_->setEnabled(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);

    view_->currentChanged = [this] { showCurrentPage(); };
    view_->zoomChanged = [this] { showZoom(); };
    showCurrentPage();
    showZoom();
    view_->setFocus();
    resize(900, 700); // the size it comes back to from maximised
    setWindowState(windowState() | Qt::WindowMaximized);
}

PreviewWindow::~PreviewWindow() = default;

int PreviewWindow::pageCount() const { return static_cast<int>(firstRows_.size()); }
int PreviewWindow::currentPage() const { return view_->currentPage(); }
void PreviewWindow::goToPage(int number) { view_->goToPage(number); }
PreviewWindow::ZoomMode PreviewWindow::zoomMode() const { return view_->zoomMode(); }
double PreviewWindow::zoom() const { return view_->zoom(); }
std::vector<int> PreviewWindow::heldPages() const { return view_->heldPages(); }
const Page* PreviewWindow::heldPage(int number) const { return view_->heldPage(number); }

void PreviewWindow::fitInView()
{
    view_->setZoomMode(ZoomMode::FitInView);
    showZoom();
}

void PreviewWindow::fitWidth()
{
    view_->setZoomMode(ZoomMode::FitWidth);
    showZoom();
}

void PreviewWindow::zoomIn()
{
    view_->zoomIn();
    showZoom();
}

void PreviewWindow::zoomOut()
{
    view_->zoomOut();
    showZoom();
}

void PreviewWindow::showCurrentPage()
{
    const int page = view_->currentPage(), n = pageCount();
    {
        const QSignalBlocker quiet(pageBox_);
        pageBox_->setValue(page);
    }
    for (const char* name : {"primeira", "anterior"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(page > 1);
    for (const char* name : {"proxima", "ultima"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(page < n);
}

void PreviewWindow::showZoom()
{
    fitInView_->setChecked(view_->zoomMode() == ZoomMode::FitInView);
    fitWidth_->setChecked(view_->zoomMode() == ZoomMode::FitWidth);
    zoomLabel_->setText(QStringLiteral("%1%").arg(std::lround(view_->zoom() * 100)));
}

void PreviewWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    report_.setUpPrinter(printer);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    bool printed = false;
    {
        const WaitCursor wait;
        printed = report_.print(printer);
    }
    if (!printed) QMessageBox::warning(this, windowTitle(), QStringLiteral("O relatório não pôde ser impresso."));
}

void PreviewWindow::saveAsPdf()
{
    QString name = report_.title.isEmpty() ? QStringLiteral("Relatorio") : report_.title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar como PDF"), name + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    bool saved = false;
    {
        const WaitCursor wait;
        saved = report_.savePdf(path);
    }
    if (!saved) QMessageBox::warning(this, windowTitle(), QStringLiteral("O arquivo %1 não pôde ser gravado.").arg(path));
}

} // namespace report
