// The preview window over a listing of a few hundred rows: the page counter, paging by keys
// to the end with only a few pages held and each page laid out again as the full pass laid
// it out, saving a PDF from its toolbar, the grid's row put back; and printing a page range.

#include "modal_driver.h"
#include "module_fixture.h"
#include "run_tool.h"

#include "framework/listagem.h"
#include "report/preview.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::runTool;

int pdfPages(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct Listing : testsupport::ModuleFixture {
    db::Query q{"Data_Base"};
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;
    TF_Listagem rel;
    std::filesystem::path dir = testsupport::tempDir();

    explicit Listing(int rows)
    {
        sync();
        host->execute("CREATE TABLE T_PREVIEW (CODIGO INTEGER, NOME VARCHAR2(40))", {});
        host->execute("BEGIN", {});
        for (int i = 1; i <= rows; ++i)
            host->execute("INSERT INTO T_PREVIEW VALUES (?, ?)", {db::Value(i), db::Value("Nome " + std::to_string(i))});
        host->execute("COMMIT", {});
        q.setSqlText("SELECT CODIGO, NOME FROM T_PREVIEW ORDER BY CODIGO");
        q.open();
        grid.setDataSource(&ds);
        for (auto [field, width] : {std::pair{"CODIGO", 60}, std::pair{"NOME", 200}}) {
            widgets::GridColumn c;
            c.fieldName = QString::fromLatin1(field);
            c.title.caption = c.fieldName;
            c.width = width;
            grid.addColumn(c);
        }
        rel.CriaRelatorio(&grid);
        rel.title = QStringLiteral("Listagem de teste");
    }
    QString file(const char* name) const { return QString::fromStdString((dir / name).string()); }
};

QStringList detailTexts(const report::Page& page, const report::Band* band)
{
    QStringList out;
    for (const auto& b : page.bands)
        if (b.band == band)
            for (const auto& it : b.items) out << it.text;
    return out;
}

QString footerNumber(const report::Page& page)
{
    for (const auto& b : page.bands)
        for (const auto& it : b.items)
            if (it.source->name == QLatin1String("QRSysData2")) return it.text;
    return {};
}

} // namespace

TEST(ReportPreview, PagesAreLaidOutAsTheyComeIntoView)
{
    Listing f(400);
    f.q.moveTo(37);
    const report::Layout whole = f.rel.prepare();
    const int n = static_cast<int>(whole.pages.size());
    ASSERT_GT(n, 4);

    report::PreviewWindow w(f.rel);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    testsupport::activateNow(&w);
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Listagem de teste"));
    EXPECT_TRUE(w.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(w.zoomMode(), report::PreviewWindow::ZoomMode::FitInView);
    auto* box = w.findChild<QSpinBox*>(QStringLiteral("pagina"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Página 1 de %1").arg(n));
    EXPECT_EQ(w.pageCount(), n);

    // Page down to the end: each page shown is laid out again from the row it starts at, the
    // same as the full pass laid it out, and the pages held stay those around it.
    std::size_t mostHeld = 0;
    for (int page = 1; page <= n; ++page) {
        SCOPED_TRACE(page);
        if (page > 1) QTest::keyClick(w.focusWidget(), Qt::Key_PageDown);
        QApplication::processEvents();
        EXPECT_EQ(w.currentPage(), page);
        const report::Page* shown = w.heldPage(page);
        ASSERT_TRUE(shown);
        EXPECT_EQ(detailTexts(*shown, f.rel.DetailBand1),
                  detailTexts(whole.pages[static_cast<std::size_t>(page - 1)], f.rel.DetailBand1));
        EXPECT_EQ(footerNumber(*shown), QString::number(page));
        mostHeld = std::max(mostHeld, w.heldPages().size());
    }
    EXPECT_EQ(box->text(), QStringLiteral("Página %1 de %1").arg(n));
    EXPECT_TRUE(w.heldPage(n)->texts().contains(QStringLiteral("Nome 400")));
    EXPECT_LE(mostHeld, 3u) << "the page in view and its neighbours";
    EXPECT_EQ(f.q.recNo(), 37) << "the grid's row is put back after each page";

    QTest::keyClick(w.focusWidget(), Qt::Key_Home);
    EXPECT_EQ(w.currentPage(), 1);
    const double fitted = w.zoom();
    QTest::keyClick(w.focusWidget(), Qt::Key_Plus);
    EXPECT_EQ(w.zoomMode(), report::PreviewWindow::ZoomMode::Custom);
    EXPECT_GT(w.zoom(), fitted);

    // Saved under the name the dialog offers: the report's title.
    const QString pdf = f.file("Listagem de teste.pdf");
    {
        testsupport::ModalDriver d;
        d.when<QFileDialog>([&](QFileDialog* dlg) {
            dlg->setDirectory(QString::fromStdString(f.dir.string()));
            static_cast<QDialog*>(dlg)->accept(); // QFileDialog keeps its own accept protected
        });
        w.findChild<QAction*>(QStringLiteral("salvarPdf"))->trigger();
        EXPECT_EQ(d.pending(), 0u);
    }
    EXPECT_EQ(pdfPages(pdf), n);

    QTest::keyClick(w.focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.q.recNo(), 37);
}

// A page range prints those pages only, numbered as in the whole report.
TEST(ReportPreview, PrintingAPageRange)
{
    Listing f(400);
    const QString pdf = f.file("range.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(f.rel.print(printer));
    const QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(pages[i].contains(QRegularExpression(QStringLiteral("Página:\\s+%1\\s*$").arg(i + 2)))) << i;
}
