// The grid's first visible page over a query of 10 thousand and of 1 million rows: opening
// the query and painting what the grid shows must not depend on how many rows lie beyond.
// Counter vs_10k on the 1M run: its time over the 10k time (target <= 1.2). Times are
// processor time of this process.
// Then a page of an open list of twelve columns, cell by cell as the view paints it: read
// through the grid's model against the same texts read straight from the query with the
// field indexes known, and painted by the grid against a plain item view over the same texts
// held in memory (counters as in paired.h).

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"
#include "widgets/data_controls.h"

#include "paired.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Fixture {
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Database> database;
};

Fixture& fixture(int rows)
{
    static std::map<int, Fixture> all;
    auto it = all.find(rows);
    if (it != all.end()) return it->second;
    const auto dir = std::filesystem::temp_directory_path() / ("orbis-grid-bench-" + std::to_string(rows));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "grid.db").string();
    {
        auto c = db::admin::createSqliteDatabase(path);
        db::admin::setUser(*c, "BENCH", "", false, false, false);
    }
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE ORBIS_MAT__GRADE (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), VALOR NUMBER(15,2)); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO ORBIS_MAT__GRADE VALUES (?, ?, ?)", -1, &ins, nullptr);
    for (int i = 1; i <= rows; ++i) {
        char nome[48];
        std::snprintf(nome, sizeof nome, "Fornecedor %07d", i);
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, nome, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i / 100.0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    Fixture& f = all[rows];
    db::ConnectParams p;
    p.serverName = path;
    p.userName = "BENCH";
    f.conn = db::openConnection(p);
    f.database = std::make_unique<db::Database>("Grade_" + std::to_string(rows));
    f.database->attach(f.conn.get());
    return f;
}

std::map<int, double>& times()
{
    static std::map<int, double> t;
    return t;
}

void GridFirstPage(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fixture& f = fixture(rows);
    widgets::DBGrid grid;
    grid.resize(640, 480);
    for (const char* c : {"ID", "NOME", "VALOR"}) {
        widgets::GridColumn col;
        col.fieldName = QString::fromLatin1(c);
        col.title.caption = col.fieldName;
        col.width = 150;
        grid.addColumn(col);
    }
    grid.show();
    const double t0 = cpuNow();
    std::int64_t n = 0;
    for (auto _ : state) {
        db::Query q(f.database->databaseName());
        q.setSqlText("SELECT * FROM (SELECT * FROM ORBIS_MAT.GRADE) X");
        widgets::DataSource ds(nullptr, &q);
        grid.setDataSource(&ds);
        q.open();
        QApplication::processEvents();
        QPixmap shot = grid.grab(); // paints the visible rows
        benchmark::DoNotOptimize(shot);
        grid.setDataSource(nullptr);
        ++n;
    }
    const double per = (cpuNow() - t0) / static_cast<double>(n);
    times()[rows] = per;
    if (rows == 1000000 && times().count(10000)) state.counters["vs_10k"] = per / times()[10000];
}

BENCHMARK(GridFirstPage)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What a list screen shows: a dozen columns, some of them the same field under another name.
const char* const kWideList = "SELECT ID, NOME, VALOR, ID AS CODIGO, NOME AS RAZAO, VALOR AS SALDO, ID AS PEDIDO, "
                              "NOME AS CIDADE, VALOR AS LIMITE, ID AS FILIAL, NOME AS CONTATO, VALOR AS TOTAL "
                              "FROM ORBIS_MAT.GRADE";
constexpr int kPageRows = 30;

// The roles a styled item delegate asks of every cell it paints.
constexpr int kPaintRoles[] = {Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::CheckStateRole,
                               Qt::DecorationRole, Qt::DisplayRole,       Qt::BackgroundRole};

struct OpenList {
    db::Query q;
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;
    explicit OpenList(Fixture& f)
        : q(f.database->databaseName())
    {
        q.setSqlText(kWideList);
        q.pageSize = 64;
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i) {
            widgets::GridColumn col;
            col.fieldName = QString::fromStdString(q.field(i).fieldName());
            col.width = 60;
            grid.addColumn(col);
        }
        grid.resize(800, kPageRows * 18 + 30);
        grid.setDataSource(&ds);
        grid.show();
        QApplication::processEvents();
    }
    ~OpenList() { grid.setDataSource(nullptr); }
};

void GridPageCells(benchmark::State& state)
{
    OpenList list(fixture(static_cast<int>(state.range(0))));
    const QAbstractItemModel* m = list.grid.model();
    db::Query& q = list.q;
    paired::compare(
        state, "GridPageCells",
        [&] {
            for (int r = 0; r < kPageRows; ++r)
                for (int c = 0; c < q.fieldCount(); ++c) {
                    const db::Field& f = q.field(c);
                    paired::keep(widgets::GridModel::displayText(q.valueAt(r, c), f.dataType()));
                    paired::keep(widgets::GridModel::alignmentFor({}, f.dataType()));
                }
        },
        [&] {
            for (int r = 0; r < kPageRows; ++r)
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QModelIndex i = m->index(r, c);
                    for (int role : kPaintRoles) paired::keep(m->data(i, role));
                }
        },
        paired::Clock::Process);
}

void GridPagePaint(benchmark::State& state)
{
    OpenList list(fixture(static_cast<int>(state.range(0))));
    db::Query& q = list.q;
    // The same page as texts already in memory, under a view of the same size and layout.
    QStandardItemModel texts(kPageRows, q.fieldCount());
    for (int r = 0; r < kPageRows; ++r)
        for (int c = 0; c < q.fieldCount(); ++c) {
            const db::FieldType type = q.field(c).dataType();
            auto* item = new QStandardItem(widgets::GridModel::displayText(q.valueAt(r, c), type));
            item->setTextAlignment(widgets::GridModel::alignmentFor({}, type) | Qt::AlignVCenter);
            texts.setItem(r, c, item);
        }
    QTableView plain;
    plain.setModel(&texts);
    plain.verticalHeader()->setDefaultSectionSize(18);
    for (int c = 0; c < q.fieldCount(); ++c) plain.setColumnWidth(c, 60);
    plain.resize(list.grid.size());
    plain.show();
    QApplication::processEvents();
    paired::compare(
        state, "GridPagePaint", [&] { paired::keep(plain.grab()); }, [&] { paired::keep(list.grid.grab()); },
        paired::Clock::Process);
}

BENCHMARK(GridPageCells)->Arg(10000)->Iterations(301)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GridPagePaint)->Arg(10000)->Iterations(101)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
