// The listing's cost against the least any PDF listing can cost: the same texts drawn
// straight with QPainter into QPdfWriter, page by page, with no report engine in between.
// Also how the listing grows with the number of rows (it should stay linear).
//
// Counters: ratio = listing / direct (target <= 1.5); growth = 20k rows / 10k rows
// (target <= 2.1). Both are printed again at the end. Times are processor time of this
// process. The listing is written with savePdf, page by page as it is prepared.

#include "listing_fixture.h"

#include "framework/listagem.h"

#include <QApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

namespace {

struct Fixture : benchsupport::ListingFixture {
    std::filesystem::path dir = testsupport::tempDir();
    Fixture() : ListingFixture(20000) {}
    QString pdf(const char* name) const { return QString::fromStdString((dir / name).string()); }
};

Fixture* g_fixture = nullptr;

// Processor time of this process: the machine is shared, and wall time would count the
// other users' work as ours.
double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double seconds(const std::function<void()>& work)
{
    const double t0 = cpuNow();
    work();
    return cpuNow() - t0;
}

void listing(const QString& path)
{
    TF_Listagem rel;
    rel.CriaRelatorio(&g_fixture->grid);
    rel.QRLabel1->caption = QStringLiteral("Listagem Fornecedores");
    if (!rel.savePdf(path)) std::fprintf(stderr, "listing not written\n");
}

// The same page: title, headings, one line per row, footer; as many rows per page as the
// listing gets.
void direct(const QString& path)
{
    db::Query& q = g_fixture->q;
    const auto& cols = g_fixture->grid.columns();
    QPdfWriter w(path);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&w);
    const double s = w.logicalDpiX() / 96.0;
    const double margin = 10 * 96 / 25.4;
    QFont title(QStringLiteral("Tahoma")), body(QStringLiteral("Arial")), bold(QStringLiteral("Arial"));
    title.setPointSizeF(14);
    body.setPointSizeF(9);
    bold.setPointSizeF(10);
    bold.setBold(true);
    QFont foot(QStringLiteral("Arial"));
    foot.setPointSizeF(10);
    const auto rect = [s, margin](double x, double y, double wd, double h) {
        return QRectF((margin + x) * s, (margin + y) * s, wd * s, h * s);
    };
    const int perPage = 66;
    int page = 0;
    const QString stamp = QStringLiteral("15/12/2026 10:00");
    auto header = [&] {
        p.setFont(title);
        p.drawText(rect(565, 20, 153, 24), Qt::AlignRight | Qt::AlignTop, QStringLiteral("Listagem Fornecedores"));
        p.fillRect(rect(0, 64, 718, 18), QColor(0xC0, 0xC0, 0xC0));
        p.setFont(bold);
        double x = 1;
        for (const auto& c : cols) {
            p.drawText(rect(x, 64, c.width, 17), int(c.title.alignment) | Qt::AlignTop | Qt::TextDontClip, c.title.caption);
            x += c.width + 10;
        }
        p.setFont(body);
    };
    auto footer = [&] {
        p.drawLine(rect(0, 1012, 718, 0).topLeft(), rect(0, 1012, 718, 0).topRight());
        p.setFont(foot);
        p.drawText(rect(-2, 1016, 200, 17), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QStringLiteral("ORBIS - Sistemas Corporativos"));
        p.drawText(rect(435, 1016, 60, 17), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QStringLiteral("Emissão:"));
        p.drawText(rect(496, 1016, 120, 17), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, stamp);
        p.drawText(rect(624, 1016, 60, 17), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QStringLiteral("Página:"));
        p.drawText(rect(676, 1016, 42, 17), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, QString::number(page));
    };
    std::vector<int> fields;
    for (const auto& c : cols) fields.push_back(q.fieldByName(c.fieldName.toStdString()).index());
    for (int row = 0;; ++row) {
        if (row >= q.fetchedCount()) break;
        if (row % perPage == 0) {
            if (page > 0) {
                footer();
                w.newPage();
            }
            ++page;
            header();
        }
        const double y = 82 + (row % perPage) * 14;
        double x = 1;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const db::Value v = q.valueAt(row, fields[i]);
            const QString text = widgets::GridModel::displayText(v, q.field(fields[i]).dataType());
            p.drawText(rect(x, y, cols[i].width, 17), int(cols[i].alignment) | Qt::AlignTop | Qt::TextDontClip, text);
            x += cols[i].width + 10;
        }
    }
    footer();
}

double g_ratio = 0, g_growth = 0;

void BM_ListingVsDirect(benchmark::State& state)
{
    g_fixture->rows(10000);
    double listed = 0, drawn = 0;
    for (auto _ : state) {
        listed += seconds([] { listing(g_fixture->pdf("listing.pdf")); });
        drawn += seconds([] { direct(g_fixture->pdf("direct.pdf")); });
    }
    g_ratio = listed / drawn;
    state.counters["listing_ms"] = 1000 * listed / static_cast<double>(state.iterations());
    state.counters["direct_ms"] = 1000 * drawn / static_cast<double>(state.iterations());
    state.counters["ratio"] = g_ratio;
}
BENCHMARK(BM_ListingVsDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListingGrowth(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        g_fixture->rows(10000);
        small += seconds([] { listing(g_fixture->pdf("small.pdf")); });
        g_fixture->rows(20000);
        large += seconds([] { listing(g_fixture->pdf("large.pdf")); });
    }
    g_growth = large / small;
    state.counters["10k_ms"] = 1000 * small / static_cast<double>(state.iterations());
    state.counters["20k_ms"] = 1000 * large / static_cast<double>(state.iterations());
    state.counters["growth"] = g_growth;
}
BENCHMARK(BM_ListingGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Fixture f;
        g_fixture = &f;
        benchmark::RunSpecifiedBenchmarks();
        g_fixture = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(f.dir, ec);
    }
    std::printf("listing / direct, 10k rows: %.2f (target <= 1.5)\n", g_ratio);
    std::printf("listing 20k / 10k rows:     %.2f (target <= 2.1)\n", g_growth);
    benchmark::Shutdown();
    return 0;
}
