// A listing end to end, the way a list screen prints its grid: built from the grid, titled,
// previewed, and written as PDF; the PDF's text is read back with pdftotext.

#include "modal_driver.h"
#include "module_fixture.h"
#include "run_tool.h"

#include "framework/listagem.h"
#include "report/preview.h"

#include <QApplication>
#include <QDate>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testsupport::runTool;

} // namespace

TEST(ReportPdf, ListingOfAGridAsPdf)
{
    // The fixture is synchronised before the query below picks the lowest-numbered company with a
    // stored logo, the one the listing is printed for.
    testsupport::ModuleFixture f;
    f.sync();
    f.dm().SetEmpresa(static_cast<double>(
        f.count("SELECT MIN(CODIGO_EMPRESA) FROM ORBIS_FIS__EMPRESA WHERE LOGOTIPO IS NOT NULL")));
    f.host->execute("CREATE TABLE T_PDF (CODIGO INTEGER, NOME VARCHAR2(40), VALOR NUMBER(12,2))", {});
    // A hundred rows spill onto a second page, and VALOR is i * 1.25, so row 1 holds 1.25 and row
    // 100 holds 125, the two amounts looked for at the end.
    for (int i = 1; i <= 100; ++i)
        f.host->execute("INSERT INTO T_PDF VALUES (?, ?, ?)",
                        {db::Value(i), db::Value("Empresa número " + std::to_string(i)), db::Value(i * 1.25)});
    db::Query q("Data_Base");
    q.setSqlText("SELECT CODIGO, NOME, VALOR FROM T_PDF ORDER BY CODIGO");
    q.open();
    widgets::DataSource ds(nullptr, &q);
    widgets::DBGrid grid;
    grid.setDataSource(&ds);
    for (auto [field, caption, width, align] : {std::tuple{"CODIGO", "Código", 60, Qt::AlignRight},
                                                std::tuple{"NOME", "Razão social", 300, Qt::AlignLeft},
                                                std::tuple{"VALOR", "Valor", 80, Qt::AlignRight}}) {
        widgets::GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title.caption = QString::fromUtf8(caption);
        c.title.alignment = align;
        c.alignment = align;
        c.width = width;
        grid.addColumn(c);
    }

    const QString pdf = QString::fromStdString((testsupport::tempDir() / "listagem.pdf").string());
    bool written = false;
    // Takes the place of the preview window, so preview() needs no user. The lambda refers to
    // locals of this test, so the handler is cleared before they go out of scope; the next test
    // also needs it empty to get the real window.
    report::Report::previewHandler() = [&](report::Report& r, const report::Layout& layout) {
        written = r.writePdf(layout, pdf);
    };
    {
        // Created once the grid has its source and columns, because CriaRelatorio() builds the
        // listing from them, and destroyed at the end of the block while grid and query still
        // exist.
        TF_Listagem rel;
        rel.CriaRelatorio(&grid);
        rel.QRLabel1->caption = QStringLiteral("Listagem Parâmetros Nota de Entrada");
        rel.preview();
    }
    report::Report::previewHandler() = nullptr;
    ASSERT_TRUE(written);

    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(A4)")));
    // pdftotext writes to standard output for "-" and ends each page with a form feed, so the
    // split gives one string per page and drops the empty piece after the last.
    const QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        const QString& page = pages[i];
        for (const char* text : {"Listagem", "Parâmetros", "Nota de Entrada", "Código", "Razão social", "Valor",
                                 "ORBIS - Sistemas Corporativos", "Emissão:", "Página:"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;
        EXPECT_TRUE(page.contains(today));
        // Without the multiline option $ matches only at the end of the text, so the number must
        // be the last thing on the page: 1 for i = 0, 2 for i = 1.
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Página:\\s+%1\\s*$").arg(i + 1))));
    }
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\b1\\s+Empresa número 1\\s+1.25\\n"))));
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("\\b100\\s+Empresa número 100\\s+125\\n"))));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Empresa número 1\n")));
}

// Without a handler the preview window is shown, maximised, and the call returns once it is
// closed.
TEST(ReportPdf, PreviewWindowReturnsWhenClosed)
{
    TF_Listagem5 rel;
    QString seen;
    bool maximised = false;
    int pages = -1;
    testsupport::ModalDriver d(20000);
    // Runs while preview() is still waiting on the window, so the values are copied out here and
    // checked once reject() has let the call return.
    d.when<report::PreviewWindow>([&](report::PreviewWindow* dlg) {
        seen = dlg->windowTitle();
        maximised = dlg->windowState().testFlag(Qt::WindowMaximized);
        pages = dlg->pageCount();
        dlg->reject();
    });
    rel.preview();
    EXPECT_EQ(seen, QStringLiteral("Visualização"));
    EXPECT_TRUE(maximised);
    EXPECT_EQ(pages, 1) << "the empty *5 listing still shows its page";
}
