// The layout pass: pages, band instances and placed printables, computed without painting.

#include "report/report.h"
#include "text_metrics.h"

#include "db/query.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace report {

namespace {

// Puts the dataset back on the row it stood on, also when a before-print handler throws.
class RowKeeper {
public:
    explicit RowKeeper(db::Query* q) : q_(q), row_(q ? q->recNo() : -1) {}
    ~RowKeeper()
    {
        if (!q_ || row_ < 0 || !q_->active()) return;
        try {
            q_->moveTo(row_);
        } catch (...) {
            // Only the grid's position is at stake; the report itself is complete.
        }
    }
    RowKeeper(const RowKeeper&) = delete;
    RowKeeper& operator=(const RowKeeper&) = delete;

private:
    db::Query* q_;
    int row_;
};

class Builder {
public:
    Builder(Report& r, Layout& out, const Report::PageSink& sink)
        : r_(r)
        , out_(out)
        , sink_(sink)
        , pageHeader_(r.findBand(BandKind::PageHeader))
        , columnHeader_(r.findBand(BandKind::ColumnHeader))
        , detail_(r.findBand(BandKind::Detail))
        , pageFooter_(r.findBand(BandKind::PageFooter))
    {
        const PageSetup& ps = r.pageSetup();
        left_ = mmToPixelsExact(ps.leftMargin);
        top_ = mmToPixelsExact(ps.topMargin);
        bottom_ = top_ + r.printableHeight();
    }

    bool pageOpen() const { return open_; }

    // Builds one page only, numbered `number`: the first page break ends the work instead of
    // opening the next page.
    void onePage(int number)
    {
        pages_ = number - 1;
        onePage_ = true;
    }
    bool stopped() const { return stopped_; }

    void detail()
    {
        if (!open_) startPage();
        if (!detail_) return;
        auto band = build(*detail_);
        if (!band) return;
        const double footerTop = bottom_ - (pageFooter_ ? pageFooter_->height : 0);
        // A band taller than an empty page still goes somewhere rather than loop for ever.
        if (detailsOnPage_ > 0 && y_ + band->rect.height() > footerTop + 1e-6) {
            finishPage();
            if (onePage_) {
                stopped_ = true;
                return;
            }
            startPage();
        }
        place(std::move(*band));
        ++detailsOnPage_;
    }

    // Opens the page with the current row's detail the way the full pass reached it: a page
    // after the first was opened by a detail that no longer fitted on the page before, and
    // that detail was built before the page was opened. Building in the same order gives the
    // same page again, down to the band events' order.
    void resume()
    {
        if (pages_ == 0 || !detail_) {
            detail();
            return;
        }
        auto band = build(*detail_);
        startPage();
        if (!band) return;
        place(std::move(*band));
        ++detailsOnPage_;
    }

    void startPage()
    {
        if (!sink_ || out_.pages.empty()) out_.pages.emplace_back();
        Page& page = out_.pages.back();
        page.number = ++pages_;
        db::Query* q = r_.dataSet;
        page.firstRow = q && q->active() && !q->eof() ? q->recNo() : -1;
        open_ = true;
        detailsOnPage_ = 0;
        y_ = top_;
        for (Band* b : {pageHeader_, columnHeader_})
            if (b)
                if (auto band = build(*b)) place(std::move(*band));
    }

    void finishPage()
    {
        if (!open_) return;
        open_ = false;
        if (pageFooter_)
            if (auto band = build(*pageFooter_)) {
                y_ = bottom_ - band->rect.height();
                place(std::move(*band));
            }
        if (sink_) {
            // Handed over and forgotten: a long listing never has to be held in memory whole.
            sink_(out_, out_.pages.back());
            out_.pages.back().bands.clear();
        }
    }

    int pageCount() const { return pages_; }

private:
    int pageNumber() const { return pages_; }

    void place(PlacedBand band)
    {
        const double dy = y_;
        band.rect.translate(left_, dy);
        for (auto& it : band.items) it.rect.translate(left_, dy);
        y_ += band.rect.height();
        out_.pages.back().bands.push_back(std::move(band));
    }

    TextStyle& style(const TextPrintable& p)
    {
        auto it = styles_.find(&p);
        if (it == styles_.end()) it = styles_.emplace(&p, std::make_unique<TextStyle>(p.font())).first;
        return *it->second;
    }

    QString textOf(const TextPrintable& p)
    {
        switch (p.kind()) {
        case Printable::Kind::Label:
            return static_cast<const Label&>(p).caption;
        case Printable::Kind::SystemData: {
            const auto& s = static_cast<const SystemData&>(p);
            return s.text + (s.data == SystemData::Data::PageNumber ? QString::number(pageNumber()) : out_.printedAt);
        }
        case Printable::Kind::DataText: {
            const auto& d = static_cast<const DataText&>(p);
            auto it = fields_.find(&d);
            if (it == fields_.end()) {
                db::Field* field = d.dataSet && d.dataSet->active() ? d.dataSet->findField(d.fieldName.toStdString()) : nullptr;
                it = fields_.emplace(&d, field).first;
            }
            const db::Field* f = it->second;
            if (!f || f->dataSet().isEmpty()) return {};
            return r_.fieldText ? r_.fieldText(*f) : r_.defaultFieldText(*f);
        }
        default:
            return {};
        }
    }

    std::optional<PlacedBand> build(Band& b)
    {
        bool print = true;
        if (b.beforePrint) b.beforePrint(b, print);
        if (!print) return std::nullopt;

        PlacedBand pb;
        pb.band = &b;
        const double bandWidth = b.width();
        double bandHeight = b.height;
        pb.items.reserve(b.printables().size());
        for (const auto& up : b.printables()) {
            const Printable& p = *up;
            if (!p.enabled) continue;
            PlacedItem it;
            it.source = &p;
            double x = p.left, w = p.width, h = p.height;
            if (p.isText()) {
                const auto& tp = static_cast<const TextPrintable&>(p);
                TextStyle& st = style(tp);
                it.text = textOf(tp);
                if (tp.wordWrap && !tp.autoSize) {
                    const QStringList lines = st.wrap(it.text, w);
                    it.text = lines.join(QLatin1Char('\n'));
                    const double needed = std::ceil(static_cast<double>(lines.size()) * st.lineSpacing());
                    if (tp.autoStretch) {
                        h = std::max(h, needed);
                        bandHeight = std::max(bandHeight, p.top + h);
                    } else if (needed > h + 0.5) {
                        it.clip = true;
                    }
                } else if (tp.autoSize) {
                    const double tw = std::ceil(st.width(it.text));
                    const Qt::Alignment ha = tp.alignment & Qt::AlignHorizontal_Mask;
                    // A sized text keeps the edge it is aligned to.
                    if (ha & Qt::AlignRight) x += w - tw;
                    else if (ha & Qt::AlignHCenter) x += (w - tw) / 2;
                    w = tw;
                } else if (!st.fits(it.text, w)) {
                    it.clip = true;
                }
                if (tp.alignToBand) {
                    const Qt::Alignment ha = tp.alignment & Qt::AlignHorizontal_Mask;
                    if (ha & Qt::AlignRight) x = bandWidth - w;
                    else if (ha & Qt::AlignHCenter) x = (bandWidth - w) / 2;
                    else x = 0;
                }
            }
            it.rect = QRectF(x, p.top, w, h);
            pb.items.push_back(std::move(it));
        }
        // The band cuts off what reaches below it.
        for (auto& it : pb.items)
            if (it.rect.bottom() > bandHeight) it.rect.setBottom(std::max(it.rect.top(), bandHeight));
        pb.rect = QRectF(0, 0, bandWidth, bandHeight);
        return pb;
    }

    Report& r_;
    Layout& out_;
    const Report::PageSink& sink_;
    int pages_ = 0;
    Band* pageHeader_;
    Band* columnHeader_;
    Band* detail_;
    Band* pageFooter_;
    double left_ = 0, top_ = 0, bottom_ = 0, y_ = 0;
    bool open_ = false;
    bool onePage_ = false, stopped_ = false;
    int detailsOnPage_ = 0;
    std::unordered_map<const TextPrintable*, std::unique_ptr<TextStyle>> styles_;
    std::unordered_map<const DataText*, db::Field*> fields_; // looked up once per preparation
};

} // namespace

Layout Report::prepare(const PageSink& sink)
{
    Layout out;
    out.title = title;
    out.landscape = page_.orientation == Orientation::Landscape;
    out.pageSize = QSizeF(mmToPixelsExact(page_.pageWidthMm()), mmToPixelsExact(page_.pageHeightMm()));
    out.printedAt = QDateTime::currentDateTime().toString(dateFormat + QLatin1Char(' ') + timeFormat);

    bool print = true;
    if (beforePrint) beforePrint(*this, print);
    if (!print) return out;

    Builder b(*this, out, sink);
    if (!dataSet) {
        // Without a dataset the report is one record long.
        b.detail();
    } else if (dataSet->active()) {
        // Walk the rows as they come; the engine reads them page by page and nothing here
        // needs to know how many there are.
        RowKeeper keep(dataSet);
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) b.detail();
    }
    if (!b.pageOpen() && b.pageCount() == 0 && printIfEmpty) b.startPage();
    b.finishPage();
    if (sink) out.pages.clear();
    return out;
}

Page Report::preparePage(const Layout& prepared, int number, int firstRow)
{
    Layout out;
    out.printedAt = prepared.printedAt;
    const PageSink keepThePage; // the builder holds on to its sink
    Builder b(*this, out, keepThePage);
    b.onePage(number);
    if (!dataSet) {
        b.detail();
    } else if (firstRow >= 0 && dataSet->active()) {
        RowKeeper keep(dataSet);
        if (dataSet->moveTo(firstRow)) {
            b.resume();
            while (!b.stopped()) {
                dataSet->next();
                if (dataSet->eof()) break;
                b.detail();
            }
        }
    }
    // A page no row opens: the empty report's page, or what is left of a page past the
    // dataset's end.
    if (out.pages.empty()) b.startPage();
    b.finishPage();
    return std::move(out.pages.front());
}

} // namespace report
