// One paint routine for every output: the preview, the printer and PDF files all draw
// prepared pages through paintPage.

#include "report/preview.h"
#include "report/report.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace report {

namespace {

QRectF scaled(const QRectF& r, double s) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); }

QPageLayout pageLayoutOf(const PageSetup& ps)
{
    const QPageSize size(QSizeF(ps.paperWidth, ps.paperLength), QPageSize::Millimeter);
    return QPageLayout(size,
                       ps.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool begin(QPainter& p, QPaintDevice* device)
{
    if (!p.begin(device)) return false;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    return true;
}

} // namespace

void Report::paintPage(const Page& page, QPainter& p, double s)
{
    const QPen textPen(Qt::black);
    p.setPen(textPen);
    p.setBrush(Qt::NoBrush);
    // Setting the same font again still costs the PDF engine; keep track of the one set.
    const TextPrintable* fontOf = nullptr;
    QFont current;
    bool haveFont = false;

    for (const PlacedBand& pb : page.bands) {
        const Band& band = *pb.band;
        const QRectF br = scaled(pb.rect, s);
        // The paper is white already.
        if (band.color != Qt::white) p.fillRect(br, band.color);
        if (band.frameTop || band.frameBottom) {
            p.setPen(QPen(Qt::black, s));
            if (band.frameTop) p.drawLine(br.topLeft(), br.topRight());
            if (band.frameBottom) p.drawLine(br.bottomLeft(), br.bottomRight());
            p.setPen(textPen);
        }
        for (const PlacedItem& it : pb.items) {
            const QRectF r = scaled(it.rect, s);
            switch (it.source->kind()) {
            case Printable::Kind::Image: {
                const auto& img = static_cast<const Image&>(*it.source);
                if (img.picture.isNull()) break;
                if (img.stretch) {
                    p.drawImage(r, img.picture);
                } else {
                    p.save();
                    p.setClipRect(r);
                    p.drawImage(QRectF(r.topLeft(), QSizeF(img.picture.size()) * s), img.picture);
                    p.restore();
                }
                break;
            }
            case Printable::Kind::Shape: {
                const auto& sh = static_cast<const Shape&>(*it.source);
                const double y = r.center().y();
                p.setPen(QPen(sh.penColor, sh.penWidth * s));
                p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
                p.setPen(textPen);
                break;
            }
            default: {
                const auto& tp = static_cast<const TextPrintable&>(*it.source);
                if (!tp.transparent && tp.color != band.color) p.fillRect(r, tp.color);
                if (it.text.isEmpty()) break;
                if (&tp != fontOf) {
                    fontOf = &tp;
                    QFont f = tp.font();
                    if (!haveFont || f != current) {
                        current = f;
                        haveFont = true;
                        p.setFont(current);
                    }
                }
                const int flags = static_cast<int>(tp.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
                if (it.clip) {
                    p.save();
                    p.setClipRect(r);
                    p.drawText(r, flags, it.text);
                    p.restore();
                } else {
                    p.drawText(r, flags | Qt::TextDontClip, it.text);
                }
                break;
            }
            }
        }
    }
}

bool Report::paint(const Layout& layout, QPagedPaintDevice& device, int first, int last) const
{
    const int count = static_cast<int>(layout.pages.size());
    if (last < 0 || last >= count) last = count - 1;
    first = std::max(first, 0);
    if (first > last) return false;
    QPainter p;
    if (!begin(p, &device)) return false;
    const double s = device.logicalDpiX() / 96.0;
    for (int i = first; i <= last; ++i) {
        if (i > first) device.newPage();
        paintPage(layout.pages[static_cast<std::size_t>(i)], p, s);
    }
    return p.end();
}

namespace {

void setUpPdf(QPdfWriter& w, const PageSetup& page, const QString& title)
{
    w.setPageLayout(pageLayoutOf(page));
    w.setTitle(title);
    w.setCreator(QStringLiteral("ORBIS - Sistemas Corporativos"));
}

} // namespace

bool Report::writePdf(const Layout& layout, const QString& path) const
{
    if (layout.pages.empty()) return false;
    QPdfWriter w(path);
    setUpPdf(w, page_, layout.title);
    return paint(layout, w);
}

bool Report::savePdf(const QString& path)
{
    // The writer is opened with the first page, so that nothing to print leaves no file.
    std::unique_ptr<QPdfWriter> writer;
    QPainter p;
    bool ok = true;
    double scale = 1;
    prepare([&](const Layout& layout, const Page& page) {
        if (!writer) {
            writer = std::make_unique<QPdfWriter>(path);
            setUpPdf(*writer, page_, layout.title);
            ok = begin(p, writer.get());
            scale = writer->logicalDpiX() / 96.0;
        } else if (ok) {
            writer->newPage();
        }
        if (ok) paintPage(page, p, scale);
    });
    return writer && ok && p.end();
}

void Report::setUpPrinter(QPrinter& printer) const
{
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(page_));
    printer.setDocName(title);
}

bool Report::print(QPrinter& printer)
{
    setUpPrinter(printer);
    // The dialog's "pages from ... to" (or a list of ranges) reaches the printer as ranges.
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    QPainter p;
    bool ok = true, started = false;
    const double scale = printer.logicalDpiX() / 96.0;
    prepare([&](const Layout&, const Page& page) {
        if (!ranges.isEmpty() && !ranges.contains(page.number)) return;
        if (!started) {
            started = true;
            ok = begin(p, &printer);
        } else if (ok) {
            printer.newPage();
        }
        if (ok) paintPage(page, p, scale);
    });
    return started && ok && p.end();
}

Report::PreviewHandler& Report::previewHandler()
{
    static PreviewHandler handler;
    return handler;
}

void Report::preview(QWidget* parent)
{
    if (const auto& handler = previewHandler()) {
        const Layout layout = prepare();
        handler(*this, layout);
        return;
    }
    PreviewWindow window(*this, parent);
    window.exec();
}

} // namespace report
