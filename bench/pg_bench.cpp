// The engine on a PostgreSQL server against raw libpq, measured in the same run on generated
// tables of 10 thousand and 1 million rows, in wall time (the server does the work). Each
// side runs a fixed number of repetitions; the counters compare their medians:
//   B1 open a wrapped statement and read its first 50 rows: ratio <= 1.5 against a raw
//      LIMIT 50, and the 1M figure at most 1.2 times the 10k figure (vs_10k);
//   B3 title-click sort (statement rewritten with ORDER BY) up to the first 50 rows:
//      ratio <= 1.5 against the raw ORDER BY ... LIMIT 50;
//   C1 commit of a one-row edit while a 1-million-row list is open: ratio <= 1.5 against the
//      same commit with no list open.
// The server comes from ORBIS_PG_CONNINFO (scripts/pg-start.sh starts a throwaway one); the
// benchmark creates a database of its own on it and drops it at the end.

#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string baseConninfo()
{
    const char* c = std::getenv("ORBIS_PG_CONNINFO");
    return c ? c : "";
}

std::string dbName() { return "orbis_bench_" + std::to_string(::getpid()); }

void exec(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "pg_bench: %s: %s\n", sql.c_str(), PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

struct Server {
    PGconn* raw = nullptr;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Database> database;
    std::map<int, bool> filled;

    Server()
    {
        PGconn* admin = PQconnectdb(baseConninfo().c_str());
        exec(admin, "DROP DATABASE IF EXISTS " + dbName());
        exec(admin, "CREATE DATABASE " + dbName() + " TEMPLATE template0 ENCODING 'UTF8'");
        PQfinish(admin);
        const std::string info = baseConninfo() + " dbname=" + dbName();
        raw = PQconnectdb(info.c_str());
        exec(raw, "CREATE SCHEMA orbis_mat");
        db::ConnectParams p;
        p.serverName = info;
        conn = db::openConnection(p);
        database = std::make_unique<db::Database>("Bench_pg");
        database->attach(conn.get());
    }
    ~Server()
    {
        database->close();
        database.reset();
        conn.reset();
        PQfinish(raw);
        PGconn* admin = PQconnectdb(baseConninfo().c_str());
        exec(admin, "DROP DATABASE IF EXISTS " + dbName() + " WITH (FORCE)");
        PQfinish(admin);
    }

    // One table per size, with names of realistic length so that text dominates the rows as
    // it does in the screens.
    std::string table(int rows)
    {
        const std::string name = "bench_" + std::to_string(rows);
        if (!filled[rows]) {
            exec(raw, "CREATE TABLE orbis_mat." + name + " (id integer PRIMARY KEY, nome varchar(40), cidade varchar(20), "
                      "valor numeric(15,2), data timestamp, codigo integer)");
            exec(raw, "INSERT INTO orbis_mat." + name + " SELECT i, 'Fornecedor Comercial ' || lpad(((i::bigint * 7919) % "
                          + std::to_string(rows) + ")::text, 7, '0') || ' Ltda', (ARRAY['São Paulo', 'Curitiba', "
                          "'Belo Horizonte', 'Recife', 'Porto Alegre'])[i % 5 + 1], (i % 100000) / 100.0, "
                          "timestamp '2023-03-15' + (i % 3650) * interval '1 day', i % 977 "
                          "FROM generate_series(1, " + std::to_string(rows) + ") i");
            exec(raw, "VACUUM ANALYZE orbis_mat." + name);
            filled[rows] = true;
        }
        return name;
    }
};

Server& server()
{
    static Server s;
    return s;
}

// Medians per (benchmark, rows), filled by the baseline runs and read by the engine runs.
std::map<std::string, double>& medians()
{
    static std::map<std::string, double> m;
    return m;
}
std::string key(const std::string& b, int rows) { return b + "/" + std::to_string(rows); }

// Runs `body` once per iteration, timing each in wall time; returns the median in seconds.
template <class Body>
double timed(benchmark::State& state, Body body)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median * 1e3;
    state.counters["spread"] = times.back() / times.front();
    return median;
}

void baseline(benchmark::State& state, const std::string& name, double median)
{
    medians()[key(name, static_cast<int>(state.range(0)))] = median;
}

void compared(benchmark::State& state, const std::string& name, double median)
{
    const int rows = static_cast<int>(state.range(0));
    const auto base = medians().find(key(name, rows));
    if (base != medians().end()) state.counters["ratio"] = median / base->second;
    medians()[key(name + "_engine", rows)] = median;
    if (rows == 1000000) {
        const auto small = medians().find(key(name + "_engine", 10000));
        if (small != medians().end()) state.counters["vs_10k"] = median / small->second;
    }
}

bool skipWithoutServer(benchmark::State& state)
{
    if (!baseConninfo().empty()) return false;
    state.SkipWithError("ORBIS_PG_CONNINFO is not set (start a server with scripts/pg-start.sh)");
    for (auto _ : state) {
    }
    return true;
}

void rawFirstRows(const std::string& sql)
{
    PGresult* r = PQexec(server().raw, sql.c_str());
    const int rows = PQntuples(r), cols = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(PQgetvalue(r, i, c));
    PQclear(r);
}

void engineFirstRows(const std::vector<std::string>& sql)
{
    db::Query q(server().database->databaseName());
    q.setSql(sql);
    q.pageSize = 50;
    q.open();
    // The 50 rows and no step past them: a step past the last row read asks for the next page.
    for (int i = 0; i < 50 && !q.eof(); ++i) {
        for (int c = 0; c < q.fieldCount(); ++c) benchmark::DoNotOptimize(q.field(c).value());
        if (i + 1 < 50) q.next();
    }
}

void B1_Raw(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    baseline(state, "B1", timed(state, [&] { rawFirstRows("SELECT * FROM (SELECT * FROM orbis_mat." + t + ") X LIMIT 50"); }));
}

void B1_Engine(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    compared(state, "B1", timed(state, [&] { engineFirstRows({"SELECT * FROM (", "SELECT * FROM ORBIS_MAT." + t, ") X"}); }));
}

void B3_Raw(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    baseline(state, "B3", timed(state, [&] {
                 rawFirstRows("SELECT * FROM (SELECT * FROM orbis_mat." + t + ") X ORDER BY nome ASC LIMIT 50");
             }));
}

void B3_Engine(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    // What a title click does to the statement.
    compared(state, "B3", timed(state, [&] {
                 engineFirstRows({"SELECT * FROM (SELECT * FROM ORBIS_MAT." + t + ") X", "/* Clausula ORDER BY */",
                                  "ORDER BY \"NOME\" ASC /* ORDER ASC */"});
             }));
}

// The edit screen's save: one row changed in a transaction of its own.
void commitOneRow(const std::string& table, int& serial)
{
    db::Connection& c = *server().conn;
    c.begin();
    c.execute("UPDATE orbis_mat." + table + " SET valor = $1 WHERE id = 7", {db::Value(std::int64_t{++serial % 1000})});
    c.commit();
}

void C1_NoListOpen(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    int serial = 0;
    baseline(state, "C1", timed(state, [&] { commitOneRow(t, serial); }));
}

void C1_ListOpen(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    db::Query list(server().database->databaseName());
    list.setSql({"SELECT * FROM (", "SELECT * FROM ORBIS_MAT." + t, ") X", "/* Clausula ORDER BY */",
                 "ORDER BY \"NOME\" ASC /* ORDER ASC */"});
    list.open();
    list.moveTo(200); // the clerk has scrolled a little
    int serial = 0;
    compared(state, "C1", timed(state, [&] { commitOneRow(t, serial); }));
    list.close();
}

} // namespace

// Baselines first, so each engine run can report its ratio; 10k before 1M for the scaling figure.
BENCHMARK(B1_Raw)->Arg(10000)->Arg(1000000)->Iterations(301)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B1_Engine)->Arg(10000)->Arg(1000000)->Iterations(301)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B3_Raw)->Arg(10000)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B3_Engine)->Arg(10000)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(C1_NoListOpen)->Arg(1000000)->Iterations(201)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(C1_ListOpen)->Arg(1000000)->Iterations(201)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
