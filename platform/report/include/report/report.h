#pragma once
// Banded report engine. A report is a page setup, a handful of bands (page header, column
// header, detail, page footer) and the printables placed on them. Printing happens in two
// steps: prepare() walks the dataset and computes every page as placed items in the report's
// own units, without painting; paintPage() then draws pages on a printer, a PDF writer or
// the preview. Keeping the steps apart lets tests check the layout exactly. Long reports
// never need all their pages at once: printing and PDF take each page from prepare() as it
// is complete, and the preview lays out again (preparePage) only the pages it shows.
//
// Units: positions and sizes of bands and printables are screen pixels at 96 per inch
// (zoom 100); the paper and its margins are millimetres.

#include "report/layout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace db {
class Field;
class Query;
} // namespace db

namespace report {

class Band;
class Report;

enum class Orientation { Portrait, Landscape };
enum class BandKind { PageHeader, ColumnHeader, Detail, PageFooter };

// Millimetres to report pixels, cut to whole pixels the way band widths are: 190 mm gives
// 718, 277 mm gives 1046.
int mmToPixels(double mm);
double mmToPixelsExact(double mm);

struct PageSetup {
    // Paper as it stands in portrait; the orientation turns it.
    double paperWidth = 210.0, paperLength = 297.0;
    double topMargin = 10.0, bottomMargin = 10.0, leftMargin = 10.0, rightMargin = 10.0;
    Orientation orientation = Orientation::Portrait;

    double pageWidthMm() const { return orientation == Orientation::Portrait ? paperWidth : paperLength; }
    double pageHeightMm() const { return orientation == Orientation::Portrait ? paperLength : paperWidth; }
};

// ---------------------------------------------------------------- printables

class Printable {
public:
    enum class Kind { Label, DataText, SystemData, Image, Shape };
    virtual ~Printable();
    Printable(const Printable&) = delete;
    Printable& operator=(const Printable&) = delete;

    Kind kind() const { return kind_; }
    Band* band() const { return band_; }
    bool isText() const { return kind_ == Kind::Label || kind_ == Kind::DataText || kind_ == Kind::SystemData; }

    QString name;
    int left = 0, top = 0, width = 64, height = 17;
    bool enabled = true; // a disabled printable stays in the design but is not printed
    int tag = 0;         // free for the report's own bookkeeping

    int right() const { return left + width; }

protected:
    explicit Printable(Kind k) : kind_(k) {}

private:
    friend class Band;
    Kind kind_;
    Band* band_ = nullptr;
};

class TextPrintable : public Printable {
public:
    Qt::Alignment alignment = Qt::AlignLeft; // horizontal part only
    // Placed against the band's left or right edge (or centred on it) by its alignment,
    // whatever its left says; follows the band when the page turns.
    bool alignToBand = false;
    bool autoSize = true;    // width follows the text
    bool wordWrap = false;   // break lines at blanks to stay within the width
    bool autoStretch = false; // with word wrap: grow in height (and the band with it)
    bool transparent = false;
    QColor color = Qt::white; // background when not transparent

    // Without a font of its own a printable takes its band's, and a band the report's.
    void setFont(const QFont& f) { font_ = f; }
    void clearFont() { font_.reset(); }
    bool hasOwnFont() const { return font_.has_value(); }
    QFont font() const;
    void setBold(bool bold);

protected:
    using Printable::Printable;

private:
    std::optional<QFont> font_;
};

class Label : public TextPrintable {
public:
    Label() : TextPrintable(Kind::Label) {}
    QString caption;
};

// The value of one field of a dataset's current row.
class DataText : public TextPrintable {
public:
    DataText() : TextPrintable(Kind::DataText) {}
    db::Query* dataSet = nullptr;
    QString fieldName;
};

class SystemData : public TextPrintable {
public:
    enum class Data { DateTime, PageNumber };
    SystemData() : TextPrintable(Kind::SystemData) {}
    Data data = Data::DateTime;
    QString text; // printed before the value
};

class Image : public Printable {
public:
    Image() : Printable(Kind::Image) {}
    QImage picture;
    bool stretch = false; // scale to the printable's size; otherwise drawn at its own size, cut
};

// A horizontal line across the printable, through its middle.
class Shape : public Printable {
public:
    Shape() : Printable(Kind::Shape) { height = 1; }
    QColor penColor = Qt::black;
    int penWidth = 1;
};

// ---------------------------------------------------------------- bands

class Band {
public:
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;
    ~Band();

    BandKind kind() const { return kind_; }
    Report& report() const { return *report_; }
    // Bands span the page between the margins; the width follows the orientation.
    int width() const;

    QString name;
    int height = 20;
    QColor color = Qt::white;
    bool frameTop = false, frameBottom = false;

    void setFont(const QFont& f) { font_ = f; }
    bool hasOwnFont() const { return font_.has_value(); }
    QFont font() const;

    // Runs each time the band is about to be printed; clearing `print` skips this instance.
    std::function<void(Band& band, bool& print)> beforePrint;

    // Adds a printable. It starts at left 1 on an empty band, otherwise 10 pixels right of
    // the rightmost edge of the band's printables, at top 0.
    template <class T>
    T* add(const QString& printableName = {})
    {
        auto p = std::make_unique<T>();
        T* raw = p.get();
        raw->name = printableName;
        adopt(std::move(p));
        return raw;
    }
    // Takes the printable off the band and destroys it.
    void remove(Printable* p);

    const std::vector<std::unique_ptr<Printable>>& printables() const { return printables_; }
    Printable* find(const QString& name) const;
    // The rightmost right edge of the band's printables; 0 when it holds none.
    int printablesRight() const;

private:
    friend class Report;
    Band(Report* r, BandKind k) : report_(r), kind_(k) {}
    void adopt(std::unique_ptr<Printable> p);

    Report* report_;
    BandKind kind_;
    std::optional<QFont> font_;
    std::vector<std::unique_ptr<Printable>> printables_;
};

// ---------------------------------------------------------------- report

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    // --- page
    const PageSetup& pageSetup() const { return page_; }
    void setPageSetup(const PageSetup& p) { page_ = p; }
    Orientation orientation() const { return page_.orientation; }
    // Every band takes the new printable width at once.
    void setOrientation(Orientation o) { page_.orientation = o; }
    int printableWidth() const;
    int printableHeight() const;

    // --- what is printed
    QString title;        // preview window, print job and PDF document title
    QFont font;           // default for bands and printables
    db::Query* dataSet = nullptr; // one detail band per row; none set: the detail band once
    bool printIfEmpty = true;     // an empty dataset still gives a page (without details)

    // Texts of system data and date fields (Qt date-time formats).
    QString dateFormat = QStringLiteral("dd/MM/yyyy");
    QString timeFormat = QStringLiteral("hh:mm:ss");
    // How a data-aware text shows its field; empty: dates in dateFormat (with the time when
    // there is one), numbers and texts as the value converts.
    std::function<QString(const db::Field&)> fieldText;
    QString defaultFieldText(const db::Field& f) const;

    // Runs once at the start of each preparation; clearing `print` gives an empty layout.
    std::function<void(Report& report, bool& print)> beforePrint;

    // --- bands. One band of each kind is printed: the first added of that kind.
    Band* addBand(BandKind kind, const QString& name, int height);
    Band* findBand(BandKind kind) const;
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }
    Printable* findPrintable(const QString& name) const;

    // --- output
    // Runs the before-print events and walks the dataset from its first row to its end
    // (the current row is put back afterwards). Nothing is painted. With a sink, each page
    // is handed to it as soon as it is complete and is not kept in the layout returned.
    using PageSink = std::function<void(const Layout& layout, const Page& page)>;
    Layout prepare(const PageSink& sink = {});
    // One page again, as prepare() laid it out: the dataset moves to the row the page started
    // at (its Page::firstRow) and that page alone is built, with its number and the issue time
    // of `prepared` (what prepare() returned). The report's before-print event is not run
    // again: it ran for the preparation this page belongs to. The current row is put back.
    Page preparePage(const Layout& prepared, int number, int firstRow);
    // Draws pages of a layout (all, or first..last counted from 0) on a paged device whose
    // painting origin is the paper's top left corner.
    bool paint(const Layout& layout, QPagedPaintDevice& device, int first = 0, int last = -1) const;
    static void paintPage(const Page& page, QPainter& painter, double scale);
    // False when there is nothing to print or the file cannot be written.
    bool writePdf(const Layout& layout, const QString& path) const;
    // Prepares and writes page by page.
    bool savePdf(const QString& path);
    // Sets the printer up for this report's paper (full page, no margins of its own).
    void setUpPrinter(QPrinter& printer) const;
    // Prepares and prints page by page. A page range set on the printer (the print dialog's
    // "pages from ... to") prints only those pages; the others are laid out, not painted.
    bool print(QPrinter& printer);

    // Shows the report in the preview window (report/preview.h), returning when it closes.
    // When a handler is installed (tests, batch runs) it receives the whole prepared layout
    // instead and no window is shown.
    void preview(QWidget* parent = nullptr);
    using PreviewHandler = std::function<void(Report& report, const Layout& layout)>;
    static PreviewHandler& previewHandler();

private:
    PageSetup page_;
    std::vector<std::unique_ptr<Band>> bands_;
};

} // namespace report
