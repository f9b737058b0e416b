// Engine against the raw sqlite3 C API, measured in the same run on generated tables of
// 10 thousand and 1 million rows. Each engine benchmark reports its ratio to the raw one
// ("ratio" counter); targets:
//   B1 open a wrapped statement and read its first 50 rows: ratio <= 3, and the 1M figure at
//      most 1.2 times the 10k figure;
//   B2 read every row: ratio <= 2.5 at 10 thousand and 1 million rows; memory held per row
//      <= 2 x the row's payload;
//   B3 title-click sort (statement rewritten with ORDER BY) up to the first 50 rows: ratio
//      <= 1.5 against the raw ORDER BY ... LIMIT 50;
//   B4 filter plus sort (the filter dialog's statement, a clerk's text) up to the first 50
//      rows: ratio <= 1.5 against the raw WHERE ... ORDER BY ... LIMIT 50.
//   N1, N2 B2's and B1's engine reads with every REAL rounded by the text round trip the
//      engine used before (base) against its integer rounding (engine): ratio < 1;
//   N3, N4 the same reads with no rounding at all, as before the engine rounded (base),
//      against its integer rounding (engine): ratio near 1, reading costs what it did.
// B2 to B4 and N1 to N4 run both sides in every iteration and compare medians (bench/paired.h),
// in this process's processor time.

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"

#include "number_by_text.h"
#include "paired.h"
#include "sqlite/sqlite_cursor.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::string path;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Database> database;
    sqlite3* raw = nullptr;
    double payloadPerRow = 0;
};

std::map<int, Fixture>& fixtures()
{
    static std::map<int, Fixture> f;
    return f;
}

// Names of realistic length so that text dominates the payload as it does in the screens.
Fixture& fixture(int rows)
{
    auto& all = fixtures();
    auto it = all.find(rows);
    if (it != all.end()) return it->second;
    Fixture& f = all[rows];
    const fs::path dir = fs::temp_directory_path() / ("orbis-bench-" + std::to_string(rows));
    fs::remove_all(dir);
    fs::create_directories(dir);
    f.path = (dir / "bench.db").string();
    {
        auto c = db::admin::createSqliteDatabase(f.path);
        db::admin::setUser(*c, "BENCH", "", false, false, false);
    }
    sqlite3_open_v2(f.path.c_str(), &f.raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(f.raw,
                 "CREATE TABLE ORBIS_MAT__BENCH (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), CIDADE VARCHAR(20),"
                 " VALOR NUMBER(15,2), DATA DATE, CODIGO INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(f.raw, "INSERT INTO ORBIS_MAT__BENCH VALUES (?,?,?,?,?,?)", -1, &ins, nullptr);
    static const char* cities[] = {"São Paulo", "Curitiba", "Belo Horizonte", "Recife", "Porto Alegre"};
    double payload = 0;
    for (int i = 1; i <= rows; ++i) {
        char nome[64];
        std::snprintf(nome, sizeof nome, "Fornecedor Comercial %07d Ltda", (i * 7919) % rows);
        const char* city = cities[i % 5];
        sqlite3_bind_int64(ins, 1, i);
        sqlite3_bind_text(ins, 2, nome, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, city, -1, SQLITE_STATIC);
        sqlite3_bind_double(ins, 4, (i % 100000) / 100.0);
        sqlite3_bind_double(ins, 5, 45000.0 + i % 3650);
        sqlite3_bind_int64(ins, 6, i % 977);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        payload += static_cast<double>(8 + std::strlen(nome) + std::strlen(city) + 8 + 8 + 8);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(f.raw, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
    f.payloadPerRow = payload / rows;

    db::ConnectParams p;
    p.serverName = f.path;
    p.userName = "BENCH";
    f.conn = db::openConnection(p);
    f.database = std::make_unique<db::Database>("Bench_" + std::to_string(rows));
    f.database->attach(f.conn.get());
    return f;
}

// Ratios use the process's CPU time: both sides are single-threaded and read a file the page
// cache holds, and CPU time does not move when other work shares the machine.
double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Raw timings per (benchmark, rows), filled by the raw runs and read by the engine runs.
std::map<std::string, double>& rawTimes()
{
    static std::map<std::string, double> t;
    return t;
}
std::string key(const char* b, int rows) { return std::string(b) + "/" + std::to_string(rows); }

void readRawRows(sqlite3_stmt* st, int limit, benchmark::State&)
{
    int n = 0;
    while ((limit < 0 || n < limit) && sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(st, c)); break;
            default: break;
            }
        }
        ++n;
    }
}

void runRaw(benchmark::State& state, const char* name, const char* sql, int limit)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const double t0 = cpuNow();
    std::int64_t iters = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(f.raw, sql, -1, &st, nullptr);
        readRawRows(st, limit, state);
        sqlite3_finalize(st);
        ++iters;
    }
    const double per = (cpuNow() - t0) / static_cast<double>(iters);
    rawTimes()[key(name, static_cast<int>(state.range(0)))] = per;
}

template <class Body>
void runEngine(benchmark::State& state, const char* name, Body body)
{
    const int rows = static_cast<int>(state.range(0));
    Fixture& f = fixture(rows);
    const double t0 = cpuNow();
    std::int64_t iters = 0;
    for (auto _ : state) {
        body(f, state);
        ++iters;
    }
    const double per = (cpuNow() - t0) / static_cast<double>(iters);
    const auto it = rawTimes().find(key(name, rows));
    if (it != rawTimes().end()) state.counters["ratio"] = per / it->second;
    rawTimes()[key((std::string(name) + "_engine").c_str(), rows)] = per;
    if (rows == 1000000) {
        const auto small = rawTimes().find(key((std::string(name) + "_engine").c_str(), 10000));
        if (small != rawTimes().end()) state.counters["vs_10k"] = per / small->second;
    }
}

void readFields(db::Query& q)
{
    for (int c = 0; c < q.fieldCount(); ++c) paired::keep(q.field(c).value());
}

const char* kWrappedRaw = "SELECT * FROM (SELECT * FROM ORBIS_MAT__BENCH) X";

// The wrapped statement a list opens, and its first 50 rows.
void wrappedFirstPage(Fixture& f)
{
    db::Query q(f.database->databaseName());
    q.setSql({"SELECT * FROM (", "SELECT * FROM ORBIS_MAT.BENCH", ") X"});
    q.pageSize = 50;
    q.open();
    for (int i = 0; i < 50 && !q.eof(); ++i) {
        readFields(q);
        q.next();
    }
}

// Every row, into the query's row store; gives the bytes held per row.
double readAll(Fixture& f)
{
    db::Query q(f.database->databaseName());
    q.setSqlText("SELECT * FROM ORBIS_MAT.BENCH");
    q.pageSize = 512;
    q.open();
    for (; !q.eof(); q.next()) readFields(q);
    return static_cast<double>(q.bytesHeld()) / q.fetchedCount();
}

void B1_Raw(benchmark::State& s) { runRaw(s, "B1", kWrappedRaw, 50); }
void B1_Engine(benchmark::State& s)
{
    runEngine(s, "B1", [](Fixture& f, benchmark::State&) { wrappedFirstPage(f); });
}

// Every row read, through the engine's query into its row store against stepping the raw
// statement and touching every column.
void B2_ReadAll(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    double perRow = 0;
    paired::compare(
        state, "B2",
        [&] {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(f.raw, "SELECT * FROM ORBIS_MAT__BENCH", -1, &st, nullptr);
            readRawRows(st, -1, state);
            sqlite3_finalize(st);
        },
        [&] { perRow = readAll(f); }, paired::Clock::Process);
    state.counters["bytes_per_row"] = perRow;
    state.counters["payload_per_row"] = f.payloadPerRow;
    state.counters["memory_ratio"] = perRow / f.payloadPerRow;
}

// The first page of a list the way the screen asks for it, against the raw statement that
// gives the same page by the cheapest plan (ORDER BY ... LIMIT 50).
void firstPage(Fixture& f, const std::string& oracleSql, bool userText)
{
    db::Query q(f.database->databaseName());
    q.setSqlText(oracleSql);
    q.userText = userText;
    q.pageSize = 50;
    q.open();
    // The 50 rows and no step past them: a step past the last row read reads on.
    for (int i = 0; i < 50 && !q.eof(); ++i) {
        readFields(q);
        if (i + 1 < 50) q.next();
    }
}

void rawPage(Fixture& f, const char* sql, benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.raw, sql, -1, &st, nullptr);
    readRawRows(st, 50, state);
    sqlite3_finalize(st);
}

void B3_TitleClickSort(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    // What a title click does to the statement.
    paired::compare(
        state, "B3", [&] { rawPage(f, "SELECT * FROM ORBIS_MAT__BENCH ORDER BY NOME LIMIT 50", state); },
        [&] {
            firstPage(f, "SELECT * FROM (SELECT * FROM ORBIS_MAT.BENCH\r\n) X\r\n/* Clausula ORDER BY */\r\n"
                         "ORDER BY \"NOME\" ASC /* ORDER ASC */",
                      false);
        },
        paired::Clock::Process);
}

void B4_FilterAndSort(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    // The statement the filter dialog hands the list, run as a clerk's text.
    paired::compare(
        state, "B4",
        [&] { rawPage(f, "SELECT * FROM ORBIS_MAT__BENCH WHERE CIDADE = 'Recife' ORDER BY NOME LIMIT 50", state); },
        [&] {
            firstPage(f, "SELECT * FROM ( SELECT * FROM ORBIS_MAT.BENCH\r\n) X where (CIDADE = 'Recife')"
                         "/* Clausula ORDER BY */ order by \"NOME\"",
                      true);
        },
        paired::Clock::Process);
}

// The same engine read twice, the first time with every REAL of a NUMBER column converted by
// `before` instead of the engine's own rounding; the table's VALOR is such a column, with a
// fraction in all but one row of a hundred.
void readNumbersBothWays(benchmark::State& state, const char* name, db::sqlite::NumberConversion before,
                         void (*read)(Fixture&))
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    paired::compare(
        state, name,
        [&] {
            db::sqlite::setNumberConversion(before);
            read(f);
            db::sqlite::setNumberConversion(nullptr);
        },
        [&] { read(f); }, paired::Clock::Process);
}

void readAllRows(Fixture& f) { readAll(f); }
double unrounded(double v) { return v; }

void N1_ReadAllNumbers(benchmark::State& s)
{
    readNumbersBothWays(s, "N1", &testsupport::decimalByText, &readAllRows);
}
void N2_FirstPageNumbers(benchmark::State& s)
{
    readNumbersBothWays(s, "N2", &testsupport::decimalByText, &wrappedFirstPage);
}
void N3_ReadAllUnrounded(benchmark::State& s) { readNumbersBothWays(s, "N3", &unrounded, &readAllRows); }
void N4_FirstPageUnrounded(benchmark::State& s) { readNumbersBothWays(s, "N4", &unrounded, &wrappedFirstPage); }

// Raw first, so the engine run can report its ratio; 10k before 1M for B1's scaling figure.
BENCHMARK(B1_Raw)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(B1_Engine)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(B2_ReadAll)->Arg(10000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B2_ReadAll)->Arg(1000000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B3_TitleClickSort)->Arg(10000)->Arg(1000000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B4_FilterAndSort)->Arg(10000)->Arg(1000000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(N1_ReadAllNumbers)->Arg(10000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(N1_ReadAllNumbers)->Arg(1000000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(N2_FirstPageNumbers)->Arg(10000)->Arg(1000000)->Iterations(1001)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(N3_ReadAllUnrounded)->Arg(10000)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(N3_ReadAllUnrounded)->Arg(1000000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(N4_FirstPageUnrounded)->Arg(10000)->Arg(1000000)->Iterations(1001)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
