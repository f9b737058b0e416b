// Listings built from a grid, checked on the computed layout: columns side by side, the turn
// to landscape, columns left out, alignments and hidden columns per form, empty datasets,
// pages and the logo.

#include "module_fixture.h"

#include "framework/listagem.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kMargin = 10 * 96 / 25.4; // 10 mm in report pixels

// A small table of every kind of column a listing meets, shown by a grid.
struct Listing : testsupport::ModuleFixture {
    db::Query q{"Data_Base"};
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;

    explicit Listing(int rows = 3)
    {
        sync();
        host->execute("CREATE TABLE T_LISTAGEM (CODIGO INTEGER, NOME VARCHAR2(40), VALOR NUMBER(12,2), DATA DATE,"
                      " QTD SMALLINT, OBS CLOB)", {});
        for (int i = 1; i <= rows; ++i)
            host->execute("INSERT INTO T_LISTAGEM VALUES (?, ?, ?, ?, ?, ?)",
                          {db::Value(i), db::Value("Nome " + std::to_string(i)), db::Value(i * 10.5),
                           db::Value::dateTime(db::encodeDate(2024, 3, i % 28 + 1)), db::Value(i % 7), db::Value("obs")});
        q.setSqlText("SELECT CODIGO, NOME, VALOR, DATA, QTD, OBS FROM T_LISTAGEM ORDER BY CODIGO");
        q.open();
        grid.setDataSource(&ds);
    }
    void column(const char* field, int width, bool visible = true, Qt::Alignment title = Qt::AlignLeft,
                Qt::Alignment value = Qt::AlignLeft)
    {
        widgets::GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title.caption = QStringLiteral("T_") + c.fieldName;
        c.title.alignment = title;
        c.alignment = value;
        c.width = width;
        c.visible = visible;
        grid.addColumn(c);
    }
    void clearColumns()
    {
        grid.columns().clear();
        grid.columnsChanged();
    }
};

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

std::vector<int> lefts(const report::Band& b)
{
    std::vector<int> out;
    for (const auto& p : b.printables()) out.push_back(p->left);
    return out;
}

QStringList bandTexts(const report::Page& page, const report::Band* band)
{
    QStringList out;
    for (const auto& b : page.bands)
        if (b.band == band)
            for (const auto& it : b.items) out << it.text;
    return out;
}

std::vector<std::string> headings(const report::Band& b)
{
    std::vector<std::string> out;
    for (const auto& p : b.printables()) out.push_back(static_cast<const report::Label&>(*p).caption.toStdString());
    return out;
}

} // namespace

TEST(ReportListagem, ColumnsFillPortraitThenTurnThePageAndDropWhatCannotFit)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        bool landscape;
        std::vector<int> keptLefts;
        std::vector<std::string> keptHeadings;
    };
    // The first column starts at 1, each next one 10 further; 718 fits in portrait.
    const Case cases[] = {
        {"fits exactly", {300, 300, 97}, false, {1, 311, 621}, {"T_CODIGO", "T_NOME", "T_VALOR"}},
        {"one pixel over", {300, 300, 98}, true, {1, 311, 621}, {"T_CODIGO", "T_NOME", "T_VALOR"}},
        {"too wide even turned, a later one kept", {500, 1100, 200}, true, {1, 511}, {"T_CODIGO", "T_VALOR"}},
        {"first column too wide", {1100, 50, 60}, true, {1, 61}, {"T_NOME", "T_VALOR"}},
    };
    Listing f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.clearColumns();
        const char* fields[] = {"CODIGO", "NOME", "VALOR"};
        for (std::size_t i = 0; i < c.widths.size(); ++i) f.column(fields[i], c.widths[i]);

        TF_Listagem r;
        r.CriaRelatorio(&f.grid);
        EXPECT_EQ(r.orientation() == report::Orientation::Landscape, c.landscape);
        EXPECT_EQ(lefts(*r.ColumnHeaderBand1), c.keptLefts);
        EXPECT_EQ(lefts(*r.DetailBand1), c.keptLefts);
        EXPECT_EQ(headings(*r.ColumnHeaderBand1), c.keptHeadings);
        const int shift = c.landscape ? 328 : 0;
        EXPECT_EQ(r.QRLabel5->left, 435 + shift);
        EXPECT_EQ(r.QRSysData1->left, 496 + shift);
        EXPECT_EQ(r.QRLabel6->left, 624 + shift);
        EXPECT_EQ(r.QRSysData2->left, 676 + shift);
        EXPECT_EQ(r.QRLabel4->left, -2) << "the product line stays where it is";

        const report::Layout layout = r.prepare();
        ASSERT_EQ(layout.pages.size(), 1u);
        const int width = c.landscape ? 1046 : 718;
        EXPECT_EQ(layout.landscape, c.landscape);
        EXPECT_NEAR(layout.pageSize.width(), c.landscape ? 1122.5 : 793.7, 0.1);
        for (const auto& band : layout.pages[0].bands) EXPECT_EQ(band.rect.width(), width);
        // Page number and title keep to the right edge, whatever the orientation.
        EXPECT_NEAR(layout.find(0, QStringLiteral("QRSysData2"))->rect.right(), kMargin + width, 1e-6);
        EXPECT_NEAR(layout.find(0, QStringLiteral("QRLabel1"))->rect.right(), kMargin + width, 1e-6);
        EXPECT_NEAR(layout.find(0, QStringLiteral("QRSysData1"))->rect.left(), kMargin + 496 + shift, 1e-6);
    }

    // The banded form turns its own footer the same way.
    widgets::GridTableView tv(nullptr, true);
    tv.dataSet = &f.q;
    tv.columns = {{QStringLiteral("A"), QStringLiteral("CODIGO"), 400, true},
                  {QStringLiteral("B"), QStringLiteral("NOME"), 400, true}};
    TF_Listagem5 r5;
    r5.CriaRelatorio(&tv);
    EXPECT_EQ(r5.orientation(), report::Orientation::Landscape);
    EXPECT_EQ(r5.QRLabel5->left, 393 + 328);
    EXPECT_EQ(r5.QRSysData1->left, 451 + 328);
    EXPECT_EQ(r5.QRLabel6->left, 624 + 328);
    EXPECT_EQ(r5.QRSysData2->left, 672 + 328);
}

TEST(ReportListagem, AlignmentsAndHiddenColumnsPerForm)
{
    Listing f;
    f.column("CODIGO", 40);
    f.column("NOME", 120, true, Qt::AlignHCenter, Qt::AlignRight);
    f.column("VALOR", 60, false);
    f.column("DATA", 70);
    f.column("QTD", 30);
    f.column("OBS", 50);

    widgets::GridTableView plain(nullptr, false), banded(nullptr, true);
    for (auto* tv : {&plain, &banded}) {
        tv->dataSet = &f.q;
        for (const auto& c : f.grid.columns()) tv->columns.push_back({c.title.caption, c.fieldName, c.width, c.visible});
    }

    const auto L = Qt::AlignLeft, R = Qt::AlignRight;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<report::Report>()> build;
        std::vector<std::string> fields;
        std::vector<Qt::Alignment> headings, values;
    };
    const Case cases[] = {
        {"grid on the listing: visible columns, the grid's own alignments",
         [&] { auto r = std::make_unique<TF_Listagem>(); r->CriaRelatorio(&f.grid); return std::unique_ptr<report::Report>(std::move(r)); },
         {"CODIGO", "NOME", "DATA", "QTD", "OBS"},
         {L, Qt::AlignHCenter, L, L, L},
         {L, R, L, L, L}},
        {"grid on the *5 listing: every column, numbers to the right",
         [&] { auto r = std::make_unique<TF_Listagem5>(); r->CriaRelatorio(&f.grid); return std::unique_ptr<report::Report>(std::move(r)); },
         {"CODIGO", "NOME", "VALOR", "DATA", "QTD", "OBS"},
         {R, L, R, L, R, L},
         {R, L, R, L, R, L}},
        {"table view: every column, texts and dates to the right as well",
         [&] { auto r = std::make_unique<TF_Listagem5>(); r->CriaRelatorio(&plain); return std::unique_ptr<report::Report>(std::move(r)); },
         {"CODIGO", "NOME", "VALOR", "DATA", "QTD", "OBS"},
         {R, R, R, R, R, L},
         {R, R, R, R, R, L}},
        {"banded table view: visible columns only",
         [&] { auto r = std::make_unique<TF_Listagem5>(); r->CriaRelatorio(&banded); return std::unique_ptr<report::Report>(std::move(r)); },
         {"CODIGO", "NOME", "DATA", "QTD", "OBS"},
         {R, R, R, R, L},
         {R, R, R, R, L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.build();
        const report::Band* header = r->findBand(report::BandKind::ColumnHeader);
        const report::Band* detail = r->findBand(report::BandKind::Detail);
        std::vector<std::string> fields;
        std::vector<Qt::Alignment> ha, va;
        for (const auto& p : header->printables()) {
            const auto& l = static_cast<const report::Label&>(*p);
            ha.push_back(l.alignment);
            EXPECT_TRUE(l.font().bold());
            EXPECT_TRUE(l.transparent);
            EXPECT_FALSE(l.autoSize);
        }
        for (const auto& p : detail->printables()) {
            const auto& d = static_cast<const report::DataText&>(*p);
            fields.push_back(d.fieldName.toStdString());
            va.push_back(d.alignment);
            EXPECT_EQ(d.dataSet, &f.q);
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(ha, c.headings);
        EXPECT_EQ(va, c.values);
    }
}

TEST(ReportListagem, RowsValuesAndLongTextsOnTheLayout)
{
    Listing f;
    f.column("CODIGO", 40);
    f.column("NOME", 18); // far too narrow for "Nome 1"
    f.column("DATA", 80);
    f.q.moveTo(1);

    TF_Listagem r;
    r.CriaRelatorio(&f.grid);
    r.QRLabel1->caption = QStringLiteral("Listagem Parâmetros Nota de Entrada");
    const report::Layout layout = r.prepare();
    EXPECT_EQ(f.q.recNo(), 1) << "the grid keeps its row";
    ASSERT_EQ(layout.pages.size(), 1u);

    EXPECT_EQ(bandTexts(layout.pages[0], r.ColumnHeaderBand1), (strings({"T_CODIGO", "T_NOME", "T_DATA"})));
    EXPECT_EQ(bandTexts(layout.pages[0], r.DetailBand1),
              (strings({"1", "Nome 1", "02/03/2024", "2", "Nome 2", "03/03/2024", "3", "Nome 3", "04/03/2024"})));
    std::vector<const report::PlacedBand*> rows;
    for (const auto& b : layout.pages[0].bands)
        if (b.band == r.DetailBand1) rows.push_back(&b);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->items[1].clip) << "a value wider than its column is cut at the column's edge";
    EXPECT_FALSE(rows[0]->items[0].clip);
    // One detail band per row, 14 high, value under its heading.
    EXPECT_NEAR(rows[1]->rect.top() - rows[0]->rect.top(), 14, 1e-6);
    EXPECT_NEAR(rows[0]->items[2].rect.left(), kMargin + 1 + 40 + 10 + 18 + 10, 1e-6);
    EXPECT_NEAR(rows[0]->items[2].rect.width(), 80, 1e-6);

    // The title wraps within its width and the page header grows with it.
    const auto* title = layout.find(0, QStringLiteral("QRLabel1"));
    EXPECT_TRUE(title->text.contains(QLatin1Char('\n')));
    EXPECT_GT(title->rect.height(), 24);
    const auto& header = layout.pages[0].bands[0];
    EXPECT_EQ(header.band, r.QRBand2);
    EXPECT_NEAR(header.rect.bottom(), title->rect.bottom(), 1e-6);
    EXPECT_NEAR(layout.pages[0].bands[1].rect.top(), header.rect.bottom(), 1e-6);
    EXPECT_EQ(layout.find(0, QStringLiteral("QRShape1")), nullptr) << "disabled shapes are not printed";

    const auto* emitted = layout.find(0, QStringLiteral("QRSysData1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")).match(emitted->text).hasMatch())
        << emitted->text.toStdString();
    EXPECT_FALSE(emitted->clip) << "the issue date fits its fixed width";
    EXPECT_TRUE(emitted->text.startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(layout.find(0, QStringLiteral("QRSysData2"))->text, QStringLiteral("1"));
}

TEST(ReportListagem, RowsSpillOntoFurtherPagesWithHeaderAndFooterRepeated)
{
    Listing f(150);
    f.column("CODIGO", 40);
    f.column("NOME", 120);

    TF_Listagem r;
    r.CriaRelatorio(&f.grid);
    const report::Layout layout = r.prepare();
    ASSERT_EQ(layout.pages.size(), 3u);
    int next = 1;
    for (const report::Page& page : layout.pages) {
        SCOPED_TRACE(page.number);
        ASSERT_GE(page.bands.size(), 4u);
        EXPECT_EQ(page.bands.front().band, r.QRBand2);
        EXPECT_EQ(page.bands[1].band, r.ColumnHeaderBand1);
        EXPECT_EQ(page.bands.back().band, r.QRBand4);
        EXPECT_NEAR(page.bands.back().rect.bottom(), kMargin + 1046, 1e-6) << "footer at the foot of the page";
        const double footerTop = page.bands.back().rect.top();
        for (std::size_t i = 2; i + 1 < page.bands.size(); ++i) {
            EXPECT_EQ(page.bands[i].band, r.DetailBand1);
            EXPECT_LE(page.bands[i].rect.bottom(), footerTop + 1e-6);
            EXPECT_EQ(page.bands[i].items[0].text, QString::number(next++));
        }
        const int index = page.number - 1;
        EXPECT_EQ(layout.find(index, QStringLiteral("QRSysData2"))->text, QString::number(page.number));
        EXPECT_EQ(layout.find(index, QStringLiteral("QRLabel4"))->text, QStringLiteral("ORBIS - Sistemas Corporativos"));
    }
    EXPECT_EQ(next, 151);
    // A page is filled before the next one starts.
    const auto& first = layout.pages[0].bands;
    EXPECT_GT(first[first.size() - 2].rect.bottom() + 14, first.back().rect.top());
}

TEST(ReportListagem, EmptyDatasetAndGridWithoutDataset)
{
    Listing f(0);
    f.column("CODIGO", 40);

    TF_Listagem r;
    r.CriaRelatorio(&f.grid);
    EXPECT_TRUE(r.prepare().pages.empty()) << "the plain listing prints nothing for no rows";
    EXPECT_FALSE(r.savePdf(QString::fromStdString((testsupport::tempDir() / "vazio.pdf").string())));

    TF_Listagem5 r5;
    r5.CriaRelatorio(&f.grid);
    EXPECT_EQ(r5.title, QStringLiteral("Visualização"));
    const report::Layout layout = r5.prepare();
    ASSERT_EQ(layout.pages.size(), 1u) << "the *5 listing prints its page regardless";
    EXPECT_EQ(bandTexts(layout.pages[0], r5.ColumnHeaderBand1), strings({"T_CODIGO"}));
    EXPECT_TRUE(bandTexts(layout.pages[0], r5.DetailBand1).isEmpty());

    // A grid without a dataset: no columns, and the screen still previews the page.
    widgets::DBGrid bare;
    bare.addColumn(f.grid.columns()[0]);
    TF_Listagem semDados;
    semDados.CriaRelatorio(&bare);
    EXPECT_EQ(semDados.dataSet, nullptr);
    EXPECT_TRUE(semDados.ColumnHeaderBand1->printables().empty());
    int previews = 0;
    report::Report::previewHandler() = [&](report::Report&, const report::Layout& l) {
        ++previews;
        EXPECT_EQ(l.pages.size(), 1u);
    };
    semDados.preview();
    report::Report::previewHandler() = nullptr;
    EXPECT_EQ(previews, 1);
}

TEST(ReportListagem, LogoIsLoadedOnceFromTheCurrentCompany)
{
    Listing f;
    f.column("CODIGO", 40);
    const auto comLogo = f.count("SELECT MIN(CODIGO_EMPRESA) FROM ORBIS_FIS__EMPRESA WHERE LOGOTIPO IS NOT NULL");
    const auto semLogo = f.count("SELECT MIN(CODIGO_EMPRESA) FROM ORBIS_FIS__EMPRESA WHERE LOGOTIPO IS NULL");
    ASSERT_GT(comLogo, 0);
    ASSERT_GT(semLogo, 0);
    QImage design(8, 8, QImage::Format_RGB32);
    design.fill(Qt::red);

    f.dm().SetEmpresa(static_cast<double>(comLogo));
    TF_Listagem r;
    r.CriaRelatorio(&f.grid);
    EXPECT_EQ(r.QRImage1->tag, 0);
    const report::Layout layout = r.prepare();
    EXPECT_EQ(r.QRImage1->tag, 1);
    EXPECT_FALSE(r.QRImage1->picture.isNull());
    const auto* logo = layout.find(0, QStringLiteral("QRImage1"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->rect, QRectF(kMargin + 2, kMargin + 2, 146, 41));
    // Loaded once per report: another company's (missing) logo does not replace it.
    f.dm().SetEmpresa(static_cast<double>(semLogo));
    r.prepare();
    EXPECT_FALSE(r.QRImage1->picture.isNull());

    // No logo: the design picture goes; a disabled image is left alone.
    TF_Listagem5 r5, off;
    for (TF_Listagem5* x : {&r5, &off}) {
        x->QRImage1->picture = design;
        x->CriaRelatorio(&f.grid);
    }
    off.QRImage1->enabled = false;
    r5.prepare();
    off.prepare();
    EXPECT_TRUE(r5.QRImage1->picture.isNull());
    EXPECT_EQ(r5.QRImage1->tag, 1);
    EXPECT_EQ(off.QRImage1->picture, design);
    EXPECT_EQ(off.QRImage1->tag, 0);
}
