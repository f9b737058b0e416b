#pragma once
// The report's preview window. Opening it walks the dataset once and keeps only where each
// page starts (one row number per page); a page is laid out again and painted when it comes
// into view, and only the pages in view and their neighbours are held. A listing of a
// million rows previews in the memory of a handful of pages.
//
// The toolbar prints (through the print dialog, page range included) and saves a PDF; both
// prepare the report again page by page. Keys: PgUp/PgDn previous and next page, Home/End
// and Ctrl+Home/Ctrl+End first and last page, + and - zoom, Esc closes.
//
// The window is modal over the report's dataset: the dataset must not change while it is
// open. Its current row is put back after every page laid out, so it stands where it stood
// when the window closes.

#include "report/layout.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QSpinBox;

namespace report {

class Report;
class PageView;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // Runs the layout pass (with a wait cursor) and sets the window up maximised, the first
    // page fitted in view.
    explicit PreviewWindow(Report& report, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    int pageCount() const;
    int currentPage() const; // from 1; 0 when there are no pages
    void goToPage(int number);

    enum class ZoomMode { FitInView, FitWidth, Custom };
    ZoomMode zoomMode() const;
    double zoom() const; // 1 is the paper's actual size on a 96 dpi screen
    void fitInView();
    void fitWidth();
    void zoomIn();
    void zoomOut();

    // The pages laid out and held now (numbers from 1, ascending), and one of them; nullptr
    // when that page is not held.
    std::vector<int> heldPages() const;
    const Page* heldPage(int number) const;

    // Toolbar actions carry object names: imprimir, salvarPdf, fechar, paginaInteira,
    // larguraPagina, ampliar, reduzir, primeira, anterior, proxima, ultima; the page box is
    // the spin box named pagina.

private:
    void print();
    void saveAsPdf();
    void showCurrentPage();
    void showZoom();

    Report& report_;
    Layout head_;                // the pass's title, paper and issue time; no pages
    std::vector<int> firstRows_; // one per page
    PageView* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QAction* fitInView_ = nullptr;
    QAction* fitWidth_ = nullptr;
};

} // namespace report
