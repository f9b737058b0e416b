// How long a clerk's criterion built from text functions runs, and how much memory it takes,
// under a 2-second time limit on each engine. One child process per criterion and engine, so
// that each peak is its own: the client's peak resident memory, and on PostgreSQL also the
// peak of the server process that ran it (read from /proc, the server being local). The
// goal: every criterion has ended (answered, refused or cancelled) within 3 seconds, with
// memory in the tens of megabytes. Prints one line per criterion; exits non-zero when one
// took 3 seconds or more.
//   text_bound_probe            the embedded engine, and PostgreSQL when ORBIS_PG_CONNINFO is set

#include "engines.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* kBase = "SELECT CODIGO_EMPRESA FROM ORBIS_FIS.EMPRESA WHERE ORBIS.PERMISSAO_EMPRESA(CODIGO_EMPRESA) = 1";

long peakKilobytesOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Runs in the child: prints "<engine> <seconds> <client peak MB> <server peak MB> <outcome>".
int probe(const std::string& kind, const std::string& criterio, const std::string& label)
{
    auto engine = testsupport::openEngine(kind);
    if (!engine) return 0;
    auto conn = engine->connect("CONSULTA");
    db::Database database("Data_Base");
    database.attach(conn.get());
    database.userTextTimeLimit = std::chrono::milliseconds(2000);
    testsupport::oracleExec(*conn, "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(1); END;");
    long backend = -1;
    if (conn->dialect() == db::Dialect::Postgres) {
        auto cur = conn->query("SELECT pg_backend_pid()", {});
        std::vector<db::Value> row;
        if (cur->fetch(row)) backend = row[0].asInt();
    }
    std::string outcome = "answered";
    const auto start = std::chrono::steady_clock::now();
    try {
        db::Query q("Data_Base");
        q.setSqlText(std::string("SELECT * FROM ( ") + kBase + ") X where (" + criterio + ")");
        q.userText = true;
        q.open();
        int rows = 0;
        for (q.first(); !q.eof(); q.next()) ++rows;
        outcome += " (" + std::to_string(rows) + " rows)";
    } catch (const db::DatabaseError& e) {
        outcome = std::string("refused: ") + e.what();
        if (outcome.size() > 90) outcome.resize(90);
    } catch (const db::UsageError& e) {
        outcome = std::string("refused: ") + e.what();
        if (outcome.size() > 90) outcome.resize(90);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const long server = backend > 0 ? peakKilobytesOf(backend) : -1;
    std::printf("%-9s %-44s %6.2f s  client %6.1f MB  server %7s  %s\n", engine->name().c_str(), label.c_str(), seconds,
                static_cast<double>(ru.ru_maxrss) / 1024.0, server < 0 ? "-" : (std::to_string(server / 1024) + " MB").c_str(), outcome.c_str());
    database.close();
    return seconds < 3.0 ? 0 : 2;
}

} // namespace

int main()
{
    struct Case {
        std::string label, criterio;
    };
    const std::vector<Case> cases = {
        {"RPAD('a', 1e10)", "RPAD('a', 1e10) IS NULL"},
        {"LTRIM(RPAD 1e7, RPAD 30000 || 'a')", "LTRIM(RPAD('a', 1e7, 'a'), RPAD('b', 30000, 'b') || 'a') IS NULL"},
        {"LTRIM(RPAD 4000, RPAD 3999 || 'a')", "LTRIM(RPAD('a', 4000, 'a'), RPAD('b', 3999, 'b') || 'a') IS NULL"},
        {"RTRIM(RPAD 2000 'ç', RPAD 'ç' 1000)", "RTRIM(RPAD('a', 2000, 'ç'), RPAD('ç', 1000, 'b')) = 'a'"},
        {"TO_CHAR(SYSDATE, 600,000-character mask)", "TO_CHAR(SYSDATE, '" + std::string(600000, 'D') + "') IS NULL"},
        {"TO_CHAR(SYSDATE, 3,000-character mask)", "TO_CHAR(SYSDATE, '" + std::string(3000, 'D') + "') IS NULL"},
        {"REPLACE(RPAD 4000, 'a', 4000 'b')", "REPLACE(RPAD('a', 4000, 'a'), 'a', RPAD('b', 4000, 'b')) IS NULL"},
        {"RPAD 3000 || RPAD 3000", "RPAD('a', 3000, 'a') || RPAD('b', 3000, 'b') IS NULL"},
    };
    int status = 0;
    for (const std::string& kind : testsupport::engineKinds()) {
        for (const Case& c : cases) {
            std::fflush(stdout);
            const pid_t child = fork();
            if (child < 0) return 1;
            if (child == 0) {
                int rc = 1;
                try {
                    rc = probe(kind, c.criterio, c.label);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s: %s: %s\n", kind.c_str(), c.label.c_str(), e.what());
                }
                std::fflush(stdout);
                _exit(rc);
            }
            int ws = 0;
            waitpid(child, &ws, 0);
            if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) status = 1;
        }
    }
    return status;
}
