// The preview window of a grid listing, in memory and in time to its first page.
//
// memory_ratio: heap held by an open preview (its first page shown and its neighbours laid
//   out) of 100 thousand rows over the same for 10 thousand rows (target <= 1.2). The rows
//   are read into the query before measuring: they belong to the list, not to the preview.
//   Heap is glibc's mallinfo2(): bytes in use in the arena (uordblks) plus mapped blocks
//   (hblkhd), where large buffers such as a page's image live.
// first_page_ratio: opening the preview of 100 thousand rows until its first page is painted
//   (window built, layout pass, first page laid out again and painted) over the least any
//   preview can do: one layout pass that keeps no page, painting the first page into an
//   image of the size the preview paints it at as the pass hands it over (target <= 1.5).
//   Processor time of this process.
//
// Each benchmark runs its measures in turn inside every iteration, alternating which goes
// first; the ratios compare the medians over the iterations. Both are printed again at the
// end with their spread (slowest or largest over fastest or smallest).

#include "listing_fixture.h"

#include "framework/listagem.h"
#include "report/preview.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr int kSmall = 10000, kLarge = 100000;

struct Fixture : benchsupport::ListingFixture {
    Fixture() : ListingFixture(kLarge) {}
};

Fixture* g_fixture = nullptr;

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double spread(const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *lo > 0 ? *hi / *lo : 0;
}

// Every repetition's figure, in order, for judging the spread by eye.
void printSamples(const char* what, const std::vector<double>& v, double scale, const char* unit)
{
    std::printf("  %-28s", what);
    for (double x : v) std::printf(" %.0f", x * scale);
    std::printf(" %s\n", unit);
}

struct Listing {
    TF_Listagem rel;
    Listing()
    {
        rel.CriaRelatorio(&g_fixture->grid);
        rel.QRLabel1->caption = QStringLiteral("Listagem Fornecedores");
        rel.title = QStringLiteral("Listagem Fornecedores");
    }
};

// Shows the window and turns the event loop until its first page is painted (a painted page
// is held). With `settle`, also until the neighbours it lays out in idle time are there.
void showFirstPage(report::PreviewWindow& w, bool settle)
{
    w.show();
    for (int i = 0; i < 10000 && !w.heldPage(1); ++i) QApplication::processEvents();
    if (!w.heldPage(1)) {
        std::fprintf(stderr, "preview_bench: the first page was never painted\n");
        std::exit(1);
    }
    if (settle)
        for (int i = 0; i < 50; ++i) QApplication::processEvents();
}

double g_zoom = 0; // the preview's fitted zoom: the baseline paints at the same size

double previewFirstPage()
{
    Listing l;
    const double t0 = cpuNow();
    report::PreviewWindow w(l.rel);
    showFirstPage(w, false);
    const double t = cpuNow() - t0;
    g_zoom = w.zoom();
    return t;
}

double passAndOnePage()
{
    Listing l;
    const double t0 = cpuNow();
    const QSizeF paper = QSizeF(report::mmToPixelsExact(l.rel.pageSetup().pageWidthMm()),
                                report::mmToPixelsExact(l.rel.pageSetup().pageHeightMm())) * g_zoom;
    QImage image(static_cast<int>(std::ceil(paper.width())), static_cast<int>(std::ceil(paper.height())), QImage::Format_RGB32);
    l.rel.prepare([&](const report::Layout&, const report::Page& page) {
        if (page.number != 1) return;
        image.fill(Qt::white);
        const int dotsPerMeter = static_cast<int>(std::lround(96.0 * g_zoom / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        report::Report::paintPage(page, p, g_zoom);
    });
    benchmark::DoNotOptimize(image);
    return cpuNow() - t0;
}

double previewMemory(int rows)
{
    g_fixture->rows(rows);
    Listing l;
    const double before = heapInUse();
    double held = 0;
    {
        report::PreviewWindow w(l.rel);
        showFirstPage(w, true);
        held = heapInUse() - before;
    }
    return held;
}

double g_memoryRatio = 0, g_memorySpread = 0, g_firstPageRatio = 0, g_previewSpread = 0, g_baseSpread = 0;
double g_held10k = 0, g_held100k = 0, g_wholeLayout = 0;

void BM_PreviewMemory(benchmark::State& state)
{
    // Warm: fonts, glyphs, the style's pixmaps are made once per process, not per preview.
    previewMemory(kSmall);
    previewMemory(kLarge);
    std::vector<double> small, large;
    bool smallFirst = true;
    for (auto _ : state) {
        if (smallFirst) {
            small.push_back(previewMemory(kSmall));
            large.push_back(previewMemory(kLarge));
        } else {
            large.push_back(previewMemory(kLarge));
            small.push_back(previewMemory(kSmall));
        }
        smallFirst = !smallFirst;
    }
    g_held10k = median(small);
    g_held100k = median(large);
    g_memoryRatio = g_held100k / g_held10k;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < small.size(); ++i) ratios.push_back(large[i] / small[i]);
    g_memorySpread = spread(ratios);
    printSamples("held by the preview, 10k:", small, 1.0 / 1024, "KB");
    printSamples("held by the preview, 100k:", large, 1.0 / 1024, "KB");
    {
        // What keeping every page would hold, for comparison: the whole layout of 100k rows.
        g_fixture->rows(kLarge);
        Listing l;
        const double before = heapInUse();
        const report::Layout whole = l.rel.prepare();
        g_wholeLayout = heapInUse() - before;
    }
    state.counters["held_10k_KB"] = g_held10k / 1024;
    state.counters["held_100k_KB"] = g_held100k / 1024;
    state.counters["whole_layout_100k_KB"] = g_wholeLayout / 1024;
    state.counters["memory_ratio"] = g_memoryRatio;
    state.counters["ratio_spread"] = g_memorySpread;
}
BENCHMARK(BM_PreviewMemory)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PreviewFirstPage(benchmark::State& state)
{
    g_fixture->rows(kLarge);
    previewFirstPage(); // warm, and the zoom the baseline paints at
    passAndOnePage();
    std::vector<double> preview, base;
    bool previewFirst = true;
    for (auto _ : state) {
        if (previewFirst) {
            preview.push_back(previewFirstPage());
            base.push_back(passAndOnePage());
        } else {
            base.push_back(passAndOnePage());
            preview.push_back(previewFirstPage());
        }
        previewFirst = !previewFirst;
    }
    g_firstPageRatio = median(preview) / median(base);
    g_previewSpread = spread(preview);
    g_baseSpread = spread(base);
    printSamples("preview first page, 100k:", preview, 1000, "ms");
    printSamples("pass + one page, 100k:", base, 1000, "ms");
    state.counters["preview_ms"] = 1000 * median(preview);
    state.counters["base_ms"] = 1000 * median(base);
    state.counters["first_page_ratio"] = g_firstPageRatio;
    state.counters["preview_spread"] = g_previewSpread;
    state.counters["base_spread"] = g_baseSpread;
}
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond)->Iterations(9);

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
    }
    std::printf("preview memory 100k / 10k rows: %.2f (target <= 1.2; %.0f KB / %.0f KB, spread %.2f;"
                " the whole layout of 100k rows: %.0f KB)\n",
                g_memoryRatio, g_held100k / 1024, g_held10k / 1024, g_memorySpread, g_wholeLayout / 1024);
    std::printf("preview first page / pass + one page, 100k rows: %.2f (target <= 1.5; spread %.2f and %.2f)\n",
                g_firstPageRatio, g_previewSpread, g_baseSpread);
    benchmark::Shutdown();
    return 0;
}
