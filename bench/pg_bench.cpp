// The engine on a PostgreSQL server against raw libpq, measured in the same run on generated
// tables of 10 thousand and 1 million rows, in wall time (the server does the work). Each
// side runs a fixed number of repetitions; the counters compare their medians:
//   B1 open a wrapped statement and read its first 50 rows: ratio <= 1.5 against a raw
//      LIMIT 50, and the 1M figure at most 1.2 times the 10k figure (vs_10k);
//   B3 title-click sort (statement rewritten with ORDER BY) up to the first 50 rows:
//      ratio <= 1.5 against the raw ORDER BY ... LIMIT 50;
//   B4 filter plus sort (the filter dialog's statement, run as a clerk's text) up to the
//      first 50 rows: ratio <= 1.5 against the raw WHERE ... ORDER BY ... LIMIT 50;
//   B5 a search dialog's search that finds nothing (every row's UPPER compared, no row
//      read), on a plain and on an accented column: ratio <= 1.5 against the built-in
//      upper() LIKE of the raw statement;
//   C1 commit of a one-row edit while a 1-million-row list is open: ratio <= 1.5 against the
//      same commit with no list open.
// The server comes from ORBIS_PG_CONNINFO (scripts/pg-start.sh starts a throwaway one); the
// benchmark creates a database of its own on it and drops it at the end.

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"

#include "paired.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
        db::ConnectParams p;
        p.serverName = info;
        conn = db::openConnection(p);
        // The module's server objects: the translated statements call Oracle's functions there.
        db::admin::createSchema(*conn);
        raw = PQconnectdb(info.c_str());
        exec(raw, "CREATE SCHEMA IF NOT EXISTS orbis_mat");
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

void compare(benchmark::State& state, const std::string& name, const std::function<void()>& base,
             const std::function<void()>& engine)
{
    paired::compare(state, name, base, engine, paired::Clock::Wall);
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
        for (int c = 0; c < q.fieldCount(); ++c) paired::keep(q.field(c).value());
        if (i + 1 < 50) q.next();
    }
}

void B1_FirstPage(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    compare(state, "B1", [&] { rawFirstRows("SELECT * FROM (SELECT * FROM orbis_mat." + t + ") X LIMIT 50"); },
            [&] { engineFirstRows({"SELECT * FROM (", "SELECT * FROM ORBIS_MAT." + t, ") X"}); });
}

void B3_TitleClickSort(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    // The engine's side is what a title click does to the statement.
    compare(state, "B3",
            [&] { rawFirstRows("SELECT * FROM (SELECT * FROM orbis_mat." + t + ") X ORDER BY nome ASC LIMIT 50"); },
            [&] {
                engineFirstRows({"SELECT * FROM (SELECT * FROM ORBIS_MAT." + t + ") X", "/* Clausula ORDER BY */",
                                 "ORDER BY \"NOME\" ASC /* ORDER ASC */"});
            });
}

void B4_FilterAndSort(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    // The engine's side is the statement the filter dialog hands the list, a clerk's text.
    compare(state, "B4",
            [&] { rawFirstRows("SELECT * FROM orbis_mat." + t + " WHERE cidade = 'Recife' ORDER BY nome LIMIT 50"); },
            [&] {
                db::Query q(server().database->databaseName());
                q.setSqlText("SELECT * FROM ( SELECT * FROM ORBIS_MAT." + t + "\r\n) X where (CIDADE = 'Recife')"
                             "/* Clausula ORDER BY */ order by \"NOME\"");
                q.userText = true;
                q.pageSize = 50;
                q.open();
                for (int i = 0; i < 50 && !q.eof(); ++i) {
                    for (int c = 0; c < q.fieldCount(); ++c) paired::keep(q.field(c).value());
                    if (i + 1 < 50) q.next();
                }
            });
}

// The search dialog's statement for a text that no row holds: the whole table goes through
// Oracle's UPPER, which is what a clerk waits for when the search comes back empty.
void B5_SearchFindsNothing(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    const std::string column = state.range(1) ? "cidade" : "nome";
    const std::string upperColumn = state.range(1) ? "CIDADE" : "NOME";
    compare(state, "B5",
            [&] { rawFirstRows("SELECT * FROM orbis_mat." + t + " WHERE upper(" + column + ") LIKE '%NENHUM%' LIMIT 50"); },
            [&] {
                db::Query q(server().database->databaseName());
                q.setSqlText("SELECT * FROM ( SELECT * FROM ORBIS_MAT." + t + "\r\n) X WHERE Upper(\"" + upperColumn
                             + "\") LIKE '%NENHUM%'");
                q.userText = true;
                q.pageSize = 50;
                q.open();
                if (!q.eof()) std::fprintf(stderr, "pg_bench: B5 found a row\n");
            });
}

// The edit screen's save: one row changed in a transaction of its own.
void commitOneRow(const std::string& table, int& serial)
{
    db::Connection& c = *server().conn;
    c.begin();
    c.execute("UPDATE orbis_mat." + table + " SET valor = $1 WHERE id = 7", {db::Value(std::int64_t{++serial % 1000})});
    c.commit();
}

// The same save with no list open, and while a sorted list over the whole table is open
// (scrolled a little) on the same connection.
void C1_CommitWithListOpen(benchmark::State& state)
{
    if (skipWithoutServer(state)) return;
    const std::string t = server().table(static_cast<int>(state.range(0)));
    db::Query list(server().database->databaseName());
    list.setSql({"SELECT * FROM (", "SELECT * FROM ORBIS_MAT." + t, ") X", "/* Clausula ORDER BY */",
                 "ORDER BY \"NOME\" ASC /* ORDER ASC */"});
    int serial = 0;
    compare(state, "C1", [&] { commitOneRow(t, serial); },
            [&] {
                if (!list.active()) {
                    list.open();
                    list.moveTo(200);
                }
                commitOneRow(t, serial);
            });
    list.close();
}

} // namespace

// 10k before 1M for the scaling figure.
BENCHMARK(B1_FirstPage)->Arg(10000)->Arg(1000000)->Iterations(301)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B3_TitleClickSort)->Arg(10000)->Arg(1000000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B4_FilterAndSort)->Arg(10000)->Arg(1000000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B5_SearchFindsNothing)->Args({1000000, 0})->Args({1000000, 1})->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(C1_CommitWithListOpen)->Arg(1000000)->Iterations(201)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
