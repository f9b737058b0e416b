// The search dialog's first page over a statement of 10 thousand and of 1 million rows on the
// embedded database, against the cheapest way to the same screen: the engine reading the same
// statement's first page through the raw sqlite3 API into a plain item model, plus building the
// dialog, giving its grid that model, showing and painting it. What is left between the two is
// the module's part: the statement laid out and translated, the query and its first page, the
// grid's model and columns, the column and operator lists. Every iteration runs each measure
// once, in an order that rotates from one iteration to the next (the dialog over 10k and over
// 1M, the baselines); the counters compare the medians of their wall times:
//   ratio_1M         the dialog over 1M rows against that baseline (target <= 1.5);
//   vs_10k           the dialog over 1M rows against the dialog over 10k (target <= 1.2);
//   ratio_1M_strict  as ratio_1M with the baseline's dialog built before its clock starts
//                    (only the page, the model, showing and painting are measured there);
//   ratio_10k, spread_1M and spread_base (slowest over fastest repetition) for reading the rest.
// SearchFindsNothing: the dialog's search statement for a text no row holds (Oracle's UPPER
// over every row of 1M, on a plain and on an accented column) through the module's query,
// against the raw engine's built-in upper() LIKE; paired medians, target ratio <= 1.5. The
// same search on PostgreSQL is pg_bench's B5.
// The engine's side is TF_PesquisaGlobal2::Open with the search area, from the call until the
// dialog has painted its first page (Cancel after that is not counted); both sides end with
// the events that showing the window left, then a paint of the whole dialog.

#include "lookup/pesquisa_global2.h"

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"
#include "widgets/controls.h"

#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTimer>

#include "paired.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kOracle = "SELECT ID, NOME, CIDADE, VALOR FROM ORBIS_MAT.PESQUISA_BENCH";
const char* const kNativo = "SELECT ID, NOME, CIDADE, VALOR FROM ORBIS_MAT__PESQUISA_BENCH";
constexpr int kPagina = 64; // what the dialog's query reads at open

struct Fixture {
    std::string path;
    std::unique_ptr<db::Connection> conn;
    sqlite3* raw = nullptr;
};

Fixture& fixture(int rows)
{
    static std::map<int, Fixture> all;
    auto it = all.find(rows);
    if (it != all.end()) return it->second;
    Fixture& f = all[rows];
    const fs::path dir = fs::temp_directory_path() / ("orbis-lookup-bench-" + std::to_string(rows));
    fs::remove_all(dir);
    fs::create_directories(dir);
    f.path = (dir / "pesquisa.db").string();
    {
        auto c = db::admin::createSqliteDatabase(f.path);
        db::admin::setUser(*c, "BENCH", "", false, false, false);
    }
    sqlite3_open_v2(f.path.c_str(), &f.raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(f.raw,
                 "CREATE TABLE ORBIS_MAT__PESQUISA_BENCH (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), CIDADE VARCHAR(20), "
                 "VALOR NUMBER(15,2)); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(f.raw, "INSERT INTO ORBIS_MAT__PESQUISA_BENCH VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
    static const char* cidades[] = {"São Paulo", "Curitiba", "Belo Horizonte", "Recife", "Porto Alegre"};
    for (int i = 1; i <= rows; ++i) {
        char nome[64];
        std::snprintf(nome, sizeof nome, "Fornecedor Comercial %07d Ltda", static_cast<int>((i * 7919LL) % rows));
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, nome, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, cidades[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_double(ins, 4, (i % 100000) / 100.0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(f.raw, "COMMIT;", nullptr, nullptr, nullptr);
    db::ConnectParams p;
    p.serverName = f.path;
    p.userName = "BENCH";
    f.conn = db::openConnection(p);
    return f;
}

// The module's alias, attached to the table of the size being measured.
db::Database& dataBase()
{
    static db::Database d("Data_Base");
    return d;
}

TF_PesquisaGlobal2& dialogo()
{
    static TF_PesquisaGlobal2* d = [] {
        auto* p = new TF_PesquisaGlobal2();
        p->runCreate();
        return p;
    }();
    return *d;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

// The raw engine's first page of the same statement in a plain item model, shown in the
// dialog's grid. `construida` given: that dialog was built before the clock started (the strict
// baseline); else it is built inside the measure.
double baseline(Fixture& f, TF_PesquisaGlobal2* construida = nullptr)
{
    const auto t0 = Clock::now();
    QStandardItemModel pagina(0, 4);
    pagina.setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("CIDADE"),
                                      QStringLiteral("VALOR")});
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.raw, kNativo, -1, &st, nullptr);
    for (int i = 0; i < kPagina && sqlite3_step(st) == SQLITE_ROW; ++i) {
        QList<QStandardItem*> linha;
        for (int c = 0; c < 4; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                linha << new QStandardItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            else
                linha << new QStandardItem(QString::number(sqlite3_column_double(st, c)));
        }
        pagina.appendRow(linha);
    }
    sqlite3_finalize(st);
    std::unique_ptr<TF_PesquisaGlobal2> nova;
    if (!construida) {
        nova = std::make_unique<TF_PesquisaGlobal2>();
        nova->runCreate();
    }
    TF_PesquisaGlobal2& d = construida ? *construida : *nova;
    d.DBGrid1->setModel(&pagina);
    d.show();
    QApplication::processEvents();
    QPixmap shot = d.grab();
    benchmark::DoNotOptimize(shot);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    d.hide();
    d.DBGrid1->setModel(d.DBGrid1->gridModel());
    return t;
}

// Open until the first page is painted; Cancel afterwards is not counted.
double engine(Fixture& f)
{
    dataBase().close();
    dataBase().attach(f.conn.get());
    TF_PesquisaGlobal2& d = dialogo();
    Clock::time_point t0, t1;
    int linhas = 0;
    QTimer::singleShot(0, &d, [&] {
        // As on the baseline's side: what showing the window left to do, then the page painted.
        QApplication::processEvents();
        QPixmap shot = d.grab();
        benchmark::DoNotOptimize(shot);
        t1 = Clock::now();
        linhas = d.Query.fetchedCount();
        d.B_Cancela->click();
    });
    t0 = Clock::now();
    d.Open(QString::fromLatin1(kOracle), 1, 2, 1, pgWordSearch);
    if (linhas != kPagina) {
        std::fprintf(stderr, "lookup_bench: the dialog showed %d rows, not a page of %d\n", linhas, kPagina);
        std::exit(1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

// Every measure of an iteration runs in turn, the order rotating from one iteration to the
// next, so that the 10k and the 1M figures and the baselines all see the same machine.
void FirstPage(benchmark::State& state)
{
    Fixture& pequena = fixture(10000);
    Fixture& grande = fixture(1000000);
    TF_PesquisaGlobal2 estrita;
    estrita.runCreate();
    std::vector<std::function<double()>> medidas = {
        [&] { return engine(pequena); },
        [&] { return engine(grande); },
        [&] { return baseline(grande); },
        [&] { return baseline(grande, &estrita); },
        [&] { return baseline(pequena); },
    };
    for (int k = 0; k < 5; ++k) // warm: fonts, glyphs, the engine's page cache
        for (auto& m : medidas) m();
    std::vector<std::vector<double>> t(medidas.size());
    std::size_t primeira = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < medidas.size(); ++i) {
            const std::size_t m = (primeira + i) % medidas.size();
            t[m].push_back(medidas[m]());
        }
        primeira = (primeira + 1) % medidas.size();
        state.SetIterationTime(t[1].back());
    }
    const double e10k = median(t[0]), e1m = median(t[1]), b1m = median(t[2]), s1m = median(t[3]), b10k = median(t[4]);
    state.counters["engine_10k_ms"] = e10k * 1e3;
    state.counters["engine_1M_ms"] = e1m * 1e3;
    state.counters["base_1M_ms"] = b1m * 1e3;
    state.counters["ratio_1M"] = e1m / b1m;
    state.counters["ratio_10k"] = e10k / b10k;
    state.counters["ratio_1M_strict"] = e1m / s1m;
    state.counters["vs_10k"] = e1m / e10k;
    std::sort(t[1].begin(), t[1].end());
    std::sort(t[2].begin(), t[2].end());
    state.counters["spread_1M"] = t[1].back() / t[1].front();
    state.counters["spread_base"] = t[2].back() / t[2].front();
}

void SearchFindsNothing(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    dataBase().close();
    dataBase().attach(f.conn.get());
    const std::string column = state.range(1) ? "CIDADE" : "NOME";
    const std::string raw = std::string(kNativo) + " WHERE upper(" + column + ") LIKE '%NENHUM%'";
    const std::string oracle = std::string(kOracle) + " WHERE Upper(\"" + column + "\") LIKE '%NENHUM%'";
    paired::compare(
        state, "search",
        [&] {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(f.raw, raw.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            sqlite3_finalize(st);
        },
        [&] {
            db::Query q("Data_Base");
            q.setSqlText(oracle);
            q.pageSize = kPagina;
            q.open();
            if (!q.eof()) std::fprintf(stderr, "lookup_bench: the search found a row\n");
        },
        paired::Clock::Wall);
}

BENCHMARK(FirstPage)->Iterations(61)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFindsNothing)->Args({1000000, 0})->Args({1000000, 1})->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &dialogo();
    dataBase().close();
    return 0;
}
