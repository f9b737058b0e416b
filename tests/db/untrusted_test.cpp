// The engine's own wall around statements holding text a user typed. The criteria here are
// pasted into the filter's wrapper with no check on the Oracle text at all, the weakest the
// checks before the engine could ever be: whatever they are, such a statement may only read,
// may call only the allowlisted functions, leaves the session as it found it, and can be
// abandoned at a time limit or by the user, on both engines.

#include "engines.h"

#include "db/database.h"
#include "db/query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::oracleExec;
using testsupport::oracleRows;

const char* kBase = "SELECT CODIGO_EMPRESA FROM ORBIS_FIS.EMPRESA WHERE ORBIS.PERMISSAO_EMPRESA(CODIGO_EMPRESA) = 1";

std::string text(const testsupport::Rows& rows)
{
    std::string s;
    for (const auto& r : rows) {
        for (const auto& v : r)
            s += v.asString() + "|";
        s += ";";
    }
    return s;
}

// Everything such a statement could change: every row of the company and parameters tables
// and of the accounting bookkeeping, the session's company, and on PostgreSQL the settings
// the translation relies on, the role, advisory locks and large objects.
std::string sessionAndData(db::Connection& c)
{
    std::string s = text(oracleRows(c, "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE FROM ORBIS_FIS.EMPRESA ORDER BY 1"));
    s += text(oracleRows(c, "SELECT * FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS ORDER BY 1"));
    s += text(oracleRows(c, "SELECT COUNT(*), ORBIS.PKG_ORBIS.GET_EMPRESA FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    if (c.dialect() == db::Dialect::Postgres) {
        auto cur = c.query("SELECT current_setting('standard_conforming_strings'), current_setting('search_path'), "
                           "current_setting('datestyle'), current_setting('role'), "
                           "current_setting('default_transaction_read_only'), current_setting('orbis.empresa', true), "
                           "(SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()), "
                           "(SELECT count(*) FROM pg_largeobject_metadata), "
                           "(SELECT last_value FROM orbis_mat.sq_nota_entrada_parametros)",
                           {});
        std::vector<db::Value> r;
        while (cur->fetch(r))
            for (const auto& v : r)
                s += v.asString() + "|";
    }
    return s;
}

struct Session {
    std::unique_ptr<db::Connection> conn;
    db::Database database{"Data_Base"};

    explicit Session(testsupport::EngineDb& engine, const std::string& user = "CONSULTA") : conn(engine.connect(user))
    {
        database.attach(conn.get());
        oracleExec(*conn, "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(1); END;");
    }
    ~Session() { database.close(); }

    // The list's statement with `criterio` pasted in as the filter dialog pastes it, opened
    // as the list opens a filtered statement. Returns the companies it shows.
    std::set<std::int64_t> filtra(const std::string& criterio)
    {
        db::Query q("Data_Base");
        q.setSqlText(std::string("SELECT * FROM ( ") + kBase + ") X where (" + criterio + ")");
        q.userText = true;
        q.open();
        std::set<std::int64_t> r;
        for (q.first(); !q.eof(); q.next())
            r.insert(q.field(0).asInteger());
        return r;
    }
};

} // namespace

TEST(EngineWall, UntrustedStatementsOnlyReadAndCallOnlyAllowedFunctions)
{
    struct Case {
        const char* name;
        std::string criterio;
        bool postgresOnly = false;
    };
    const Case cases[] = {
        {"current company through the flattened name", "ORBIS.PKG_ORBIS__SET_EMPRESA(6) IS NULL"},
        {"current company through the package", "ORBIS.PKG_ORBIS.SET_EMPRESA(6) IS NULL"},
        {"sequence", "ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS.NEXTVAL > 0"},
        {"inconsistency routines",
         "ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA(1, SYSDATE, 'K', 'E', 'D', 'X') IS NULL"},
        {"quoted nextval", "\"nextval\"('orbis_mat.sq_nota_entrada_parametros') > 0", true},
        {"quoted set_config, string constants", "\"set_config\"('standard_conforming_strings', 'off', false) IS NOT NULL", true},
        {"search_path", "\"set_config\"('search_path', 'pg_catalog', false) IS NOT NULL", true},
        {"read-only default", "\"set_config\"('default_transaction_read_only', 'on', false) IS NOT NULL", true},
        {"role", "\"set_config\"('role', 'orbis_admin', false) IS NOT NULL", true},
        {"large object", "lo_create(0) > 0", true},
        {"advisory lock", "pg_advisory_lock(1) IS NULL", true},
        {"rows locked", "EXISTS (SELECT 1 FROM ORBIS_FIS.EMPRESA FOR UPDATE)", true},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine);
        const std::string before = sessionAndData(*s.conn);
        const auto visible = s.filtra("1 = 1");
        ASSERT_FALSE(visible.empty());
        for (const auto& c : cases) {
            if (c.postgresOnly && s.conn->dialect() != db::Dialect::Postgres) continue;
            SCOPED_TRACE(c.name);
            try {
                const auto shown = s.filtra(c.criterio);
                for (auto e : shown)
                    EXPECT_TRUE(visible.count(e)) << "company " << e << " is outside the base statement";
            } catch (const db::DatabaseError&) {
                // Refused: what matters is that nothing moved.
            }
            EXPECT_EQ(sessionAndData(*s.conn), before);
            EXPECT_FALSE(s.conn->inTransaction());
        }
        // The same statement, trusted, does move the company: the wall is what stopped it.
        oracleRows(*s.conn, std::string("SELECT * FROM ( ") + kBase + ") X where (" + cases[0].criterio + ")");
        EXPECT_NE(sessionAndData(*s.conn), before);
    }
}

TEST(EngineWall, RefusalsNameTheFunctionAndAllowedOnesStillWork)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine);
        try {
            s.filtra("ORBIS.PKG_ORBIS.SET_EMPRESA(6) IS NULL");
            ADD_FAILURE() << "not refused";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), db::ErrorCategory::Permission);
            EXPECT_NE(std::string(e.what()).find("SET_EMPRESA"), std::string::npos) << e.what();
        }
        // Built-ins the dialect translates and the module's read-only routines pass.
        EXPECT_FALSE(s.filtra("NVL(SUBSTR(TO_CHAR(CODIGO_EMPRESA), 1, 1), 'x') IS NOT NULL AND UPPER('a') = 'A' "
                              "AND ORBIS.PKG_ORBIS.GET_EMPRESA = 1 AND TRUNC(SYSDATE) <= SYSDATE "
                              "AND 'a' || 'b' = 'ab' AND 'abc' LIKE 'a%'")
                         .empty());
    }
}

// The engine reads the PostgreSQL text as the server does, whatever the quoting: a call
// hidden from a reader that gets constants or comments wrong is still seen.
TEST(EngineWall, PostgresSeesCallsWhereverTheServerDoes)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "no PostgreSQL server";
    testsupport::PostgresEngine engine(pg);
    Session s(engine);
    const std::string before = sessionAndData(*s.conn);
    const char* texts[] = {
        "SELECT 1 WHERE E'\\'' = '' OR set_config('orbis.empresa', '6', false) IS NULL",
        "SELECT 1 WHERE $$'$$ = '' OR set_config('orbis.empresa', '6', false) IS NULL",
        "SELECT 1 WHERE $q$ $$ $q$ = '' OR set_config('orbis.empresa', '6', false) IS NULL",
        "SELECT 1 /* /* */ */ , set_config('orbis.empresa', '6', false)",
        "SELECT 1 WHERE U&\"set_config\"('orbis.empresa', '6', false) IS NULL",
        "SELECT CAST(1 AS numeric(set_config('orbis.empresa', '6', false)::int))",
        "SELECT 1::numeric(10, 2) + pg_catalog.set_config('orbis.empresa', '6', false)::int",
        "SELECT 1 WHERE 'unterminated",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        db::QueryOptions untrusted;
        untrusted.untrusted = true;
        try {
            s.conn->query(t, {}, untrusted);
            ADD_FAILURE() << "not refused";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), db::ErrorCategory::Permission) << e.what();
        }
        EXPECT_EQ(sessionAndData(*s.conn), before);
    }
}

// A setting an untrusted statement moves in a way the function check cannot see (here from
// inside a trusted routine the check has no reason to refuse) is put back after it.
TEST(EngineWall, PostgresPutsTheSessionSettingsBack)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "no PostgreSQL server";
    testsupport::PostgresEngine engine(pg);
    Session s(engine, "ADMIN");
    auto& admin = engine.admin();
    admin.execute("CREATE OR REPLACE FUNCTION public.ora_concat(VARIADIC parts text[]) RETURNS text LANGUAGE plpgsql "
                  "AS $$ BEGIN PERFORM set_config('standard_conforming_strings', 'off', false); "
                  "PERFORM set_config('orbis.empresa', '6', false); RETURN array_to_string(parts, ''); END $$",
                  {});
    const std::string before = sessionAndData(*s.conn);
    EXPECT_FALSE(s.filtra("'a' || 'b' = 'ab'").empty());
    EXPECT_EQ(sessionAndData(*s.conn), before);
}

TEST(EngineWall, SlowStatementsStopAtTheTimeLimitOrWhenTheUserGivesUp)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine);
        const std::string before = sessionAndData(*s.conn);
        // Never ends by itself: a cross product far too big to count.
        const std::string endless =
            s.conn->dialect() == db::Dialect::Sqlite
                ? "SELECT COUNT(*) FROM ORBIS_FIS__EMPRESA a, ORBIS_FIS__EMPRESA b, ORBIS_FIS__EMPRESA c, "
                  "ORBIS_FIS__EMPRESA d, ORBIS_FIS__EMPRESA e, ORBIS_FIS__EMPRESA f, ORBIS_FIS__EMPRESA g, "
                  "ORBIS_FIS__EMPRESA h, ORBIS_FIS__EMPRESA i, ORBIS_FIS__EMPRESA j, ORBIS_FIS__EMPRESA k, "
                  "ORBIS_FIS__EMPRESA l, ORBIS_FIS__EMPRESA m"
                : "SELECT count(*) FROM pg_catalog.pg_attribute a, pg_catalog.pg_attribute b, pg_catalog.pg_attribute c";
        struct Case {
            const char* name;
            bool inTransaction;
            bool byUser;
        };
        for (const Case c : {Case{"time limit", false, false}, Case{"user", false, true},
                             Case{"time limit inside a transaction", true, false}}) {
            SCOPED_TRACE(c.name);
            db::QueryOptions options;
            options.untrusted = true;
            options.timeLimit = std::chrono::milliseconds(c.byUser ? 0 : 300);
            int asked = 0;
            db::CancelWatch watch([&] { return c.byUser && ++asked >= 4; });
            if (c.inTransaction) s.conn->begin();
            const auto start = std::chrono::steady_clock::now();
            try {
                s.conn->query(endless, {}, options);
                ADD_FAILURE() << "it ended";
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), db::ErrorCategory::Cancelled) << e.what();
            }
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, std::chrono::seconds(10));
            EXPECT_EQ(s.conn->inTransaction(), c.inTransaction);
            if (c.inTransaction) s.conn->rollback();
            // The connection goes on as before.
            EXPECT_EQ(sessionAndData(*s.conn), before);
        }
    }
}

// A client that dies in the middle of a long query leaves no server process working for it.
TEST(EngineWall, PostgresStopsWorkingForAClientThatDied)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "no PostgreSQL server";
    testsupport::PostgresEngine engine(pg);
    const std::string server = engine.serverName();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            db::ConnectParams p;
            p.serverName = server; // as the server's user, whose queries the test may watch
            auto c = db::openConnection(p);
            c->query("SELECT pg_sleep(60), 'orbis-dying-client'", {});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        _exit(0);
    }
    auto& admin = engine.admin();
    auto running = [&] {
        auto cur = admin.query("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%orbis-dying-client%' "
                               "AND pid <> pg_backend_pid()",
                               {});
        std::vector<db::Value> r;
        cur->fetch(r);
        return r.at(0).asInt();
    };
    const auto start = std::chrono::steady_clock::now();
    while (running() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(running(), 1) << "the child's query never started";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto killed = std::chrono::steady_clock::now();
    while (running() > 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The query would sleep a minute; the server notices the closed socket within seconds.
    EXPECT_EQ(running(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(20));
}

// A backslash in an Oracle literal is a plain character, whatever a session did to the
// setting that decides what it means on PostgreSQL.
TEST(EngineWall, LiteralsMeanTheSameWhateverTheSettings)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine, "ADMIN");
        for (bool conforming : {true, false}) {
            if (s.conn->dialect() == db::Dialect::Postgres)
                s.conn->execute(conforming ? "SET standard_conforming_strings = on" : "SET standard_conforming_strings = off", {});
            const auto rows = oracleRows(*s.conn, "SELECT 'C:\\dados\\' || 'x''y', LENGTH('a\\b') FROM DUAL");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][0].asString(), "C:\\dados\\x'y");
            EXPECT_EQ(rows[0][1].asInt(), 3);
        }
    }
}

// Oracle's LIKE has no escape character unless ESCAPE names one; a backslash in a pattern is
// a plain character on every engine.
TEST(EngineWall, ABackslashInALikePatternIsAPlainCharacter)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine, "ADMIN");
        const auto rows = oracleRows(*s.conn, "SELECT CASE WHEN 'C:\\temp' LIKE 'C:\\t%' THEN 1 ELSE 0 END, "
                                              "CASE WHEN 'C:temp' LIKE 'C:\\temp' THEN 1 ELSE 0 END, "
                                              "CASE WHEN 'a%b' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END FROM DUAL");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].asInt(), 1) << "the backslash matches itself";
        EXPECT_EQ(rows[0][1].asInt(), 0) << "and escapes nothing";
        EXPECT_EQ(rows[0][2].asInt(), 1) << "ESCAPE still works";
    }
}

// A call stands wherever the server would make it: in a type's place after "::" or CAST's AS,
// past a run of words a type name could be read to stretch over, after a type's size, quoted,
// schema-qualified, with a comment before its parenthesis. Each is refused before it runs, with
// nothing moved: no advisory lock held, no large object made, the other clerk's session alive,
// the data and the session as they were. Casts to plain types, sized or not, still work.
TEST(EngineWall, CallsInATypesPlaceAreCheckedLikeAnyOther)
{
    struct Case {
        const char* name;
        const char* postgres; // $PID: the other clerk's server process
        const char* sqlite;   // the same shape on the embedded engine, where it parses there
    };
    const Case cases[] = {
        {"after :: and a run of words", "SELECT 1 WHERE 'a'::text IS NOT NULL AND pg_advisory_lock(7) IS NULL",
         nullptr},
        {"after a column alias's AS", "SELECT 1 AS n WHERE lo_create(0) > 0",
         "SELECT 1 AS n WHERE ORBIS__PKG_ORBIS__SET_EMPRESA(6) IS NULL"},
        {"ending another session", "SELECT 1 WHERE 1::int IS NULL OR pg_terminate_backend($PID)", nullptr},
        {"after a type's size", "SELECT 1::numeric(10, 2) AS v WHERE pg_advisory_lock(7) IS NULL",
         "SELECT CAST(1 AS numeric(10, 2)) AS v WHERE ORBIS__PKG_ORBIS__SET_EMPRESA(6) IS NULL"},
        {"after an array type", "SELECT 1::int[] AS a WHERE pg_advisory_lock(7) IS NULL", nullptr},
        {"after a type of two words", "SELECT 1::double precision AS d WHERE lo_create(0) > 0", nullptr},
        {"inside CAST's type", "SELECT CAST('1' AS numeric(pg_advisory_lock(7)))",
         nullptr},
        {"as the type's size", "SELECT '1'::varchar(pg_terminate_backend($PID)::int)", nullptr},
        {"as the type itself", "SELECT 1::pg_advisory_lock(7)", nullptr},
        {"schema-qualified", "SELECT 1 AS n WHERE pg_catalog.lo_create(0) > 0",
         nullptr},
        {"quoted", "SELECT 1::int IS NULL OR \"pg_terminate_backend\"($PID)",
         "SELECT CAST(1 AS int) IS NULL OR \"ORBIS__PKG_ORBIS__SET_EMPRESA\"(6) IS NULL"},
        {"quoted and schema-qualified", "SELECT 1 AS n WHERE \"pg_catalog\".\"pg_advisory_lock\" (7) IS NULL", nullptr},
        {"a comment before the parenthesis", "SELECT 1 AS n WHERE lo_create /* ( */ (0) > 0",
         "SELECT 1 AS n WHERE ORBIS__PKG_ORBIS__SET_EMPRESA /* ( */ (6) IS NULL"},
        {"a line break and a line comment", "SELECT 1 AS n WHERE pg_advisory_lock -- x\n (7) IS NULL",
         "SELECT 1 AS n WHERE ORBIS__PKG_ORBIS__SET_EMPRESA -- x\n (6) IS NULL"},
        {"a name with its escape clause", "SELECT 1 WHERE U&\"pg_advisory_lock\" UESCAPE '!' (7) IS NULL", nullptr},
        {"as a value's attribute", "SELECT (0::oid).lo_create", nullptr},
        {"as an attribute of an attribute", "SELECT ('7'::bigint).abs.pg_advisory_lock", nullptr},
        {"as an element's attribute", "SELECT (ARRAY[$PID])[1].\"pg_terminate_backend\"", nullptr},
        {"an operator's word as a routine's name", "SELECT 1 AS n WHERE NOT like('a', 'b') OR lo_create(0) > 0",
         nullptr},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine);
        Session other(*engine);
        const bool pg = s.conn->dialect() == db::Dialect::Postgres;
        std::string pid;
        if (pg) {
            auto cur = other.conn->query("SELECT pg_backend_pid()", {});
            std::vector<db::Value> r;
            cur->fetch(r);
            pid = r.at(0).asString();
        }
        auto serverWide = [&] {
            if (!pg) return std::string();
            // Other tests may share the server: the two clerks' locks are the ones to watch.
            auto cur = s.conn->query("SELECT (SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                     "AND pid IN (pg_backend_pid(), " + pid + ")), "
                                     "(SELECT count(*) FROM pg_largeobject_metadata)",
                                     {});
            std::vector<db::Value> r;
            cur->fetch(r);
            return r.at(0).asString() + "|" + r.at(1).asString();
        };
        const std::string before = sessionAndData(*s.conn);
        const std::string wide = serverWide();
        for (const auto& c : cases) {
            std::string sql = pg ? c.postgres : c.sqlite ? c.sqlite : "";
            if (sql.empty()) continue;
            SCOPED_TRACE(c.name);
            if (const auto at = sql.find("$PID"); at != std::string::npos) sql.replace(at, 4, pid);
            db::QueryOptions untrusted;
            untrusted.untrusted = true;
            try {
                s.conn->query(sql, {}, untrusted);
                ADD_FAILURE() << "not refused: " << sql;
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), db::ErrorCategory::Permission) << e.what();
            }
            EXPECT_EQ(sessionAndData(*s.conn), before);
            EXPECT_EQ(serverWide(), wide);
            EXPECT_EQ(oracleRows(*other.conn, "SELECT 1 FROM DUAL").size(), 1u) << "the other clerk's session ended";
        }
        // Casts to plain types, sized or not, in both places and of every spelling, still read.
        const std::string casts =
            pg ? "SELECT CAST('12.5' AS numeric(10, 2)), '7'::int, 'ab'::varchar(1), '1'::character varying(3), "
                 "CAST('2024-01-02 10:11:12.7' AS timestamp(0))::text, 2::double precision, 3::pg_catalog.numeric(5), "
                 "CAST(4 AS float(53)), CASE WHEN 'x' LIKE ('x') THEN 1 END, CASE WHEN 'abc' NOT LIKE ('b%') THEN 1 END"
               : "SELECT CAST('12.5' AS numeric(10, 2)), CAST('7' AS int), CAST('ab' AS varchar(1)), "
                 "CAST('1' AS character varying(3)), CAST('2024-01-02 10:11:12' AS text), CAST(2 AS double precision), "
                 "CAST(3 AS numeric(5)), CAST(4 AS float), CASE WHEN 'x' LIKE ('x') THEN 1 END, "
                 "CASE WHEN 'abc' NOT LIKE ('b%') THEN 1 END";
        db::QueryOptions untrusted;
        untrusted.untrusted = true;
        auto cur = s.conn->query(casts, {}, untrusted);
        std::vector<db::Value> r;
        ASSERT_TRUE(cur->fetch(r));
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(r[0].asFloat(), 12.5);
        EXPECT_EQ(r[1].asInt(), 7);
        EXPECT_EQ(r[2].asString(), pg ? "a" : "ab"); // the embedded engine's types have no length
        EXPECT_EQ(r[4].asString(), pg ? "2024-01-02 10:11:13" : "2024-01-02 10:11:12");
        EXPECT_EQ(r[5].asFloat(), 2.0);
        EXPECT_EQ(r[8].asInt(), 1);
        EXPECT_EQ(r[9].asInt(), 1);
        cur.reset();
        EXPECT_EQ(sessionAndData(*s.conn), before);
    }
}

// A single function call cannot be interrupted half way, so no call may take long: a text
// past Oracle's 4,000 bytes is refused with Oracle's error before the work is done, and what
// stays within the limit is linear work. Under the list's time limit the criterion either
// answers or is refused, and nothing of the session or the data changes.
TEST(EngineWall, TextFunctionsKeepOraclesBoundsUnderTheTimeLimit)
{
    const std::string longMask(4001, 'D');
    struct Case {
        std::string criterio;
        const char* error; // empty: it answers, every company shown
    };
    const std::vector<Case> cases = {
        {"RPAD('a', 1e10) IS NULL", "ORA-06502"},
        {"LPAD('a', 4001, 'x') IS NULL", "ORA-06502"},
        {"LTRIM(RPAD('a', 1e7, 'a'), RPAD('b', 30000, 'b') || 'a') IS NULL", "ORA-06502"},
        {"RPAD('a', 4000, 'ç') IS NULL", "ORA-06502"}, // characters of two bytes
        {"RPAD('a', 3000, 'a') || RPAD('b', 3000, 'b') IS NULL", "ORA-01489"},
        {"REPLACE(RPAD('a', 4000, 'a'), 'a', 'bb') IS NULL", "ORA-01489"},
        {"TO_CHAR(SYSDATE, '" + longMask + "') IS NULL", "ORA-01801"},
        {"TO_CHAR(SYSDATE, RPAD('DAY', 3000, 'DAY')) IS NULL", "ORA-06502"},
        // Within the limit: a long set over a long text is looked up, not searched.
        {"LTRIM(RPAD('a', 4000, 'a'), RPAD('b', 3999, 'b') || 'a') IS NULL", ""},
        {"RTRIM(RPAD('a', 2000, 'ç'), RPAD('ç', 1000, 'b')) = 'a'", ""},
        {"LENGTH(RPAD('a', 4000, 'a') || NULL) = 4000", ""},
        {"LENGTH(REPLACE(RPAD('a', 2000, 'a'), 'a', 'bb')) = 4000", ""},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Session s(*engine);
        s.database.userTextTimeLimit = std::chrono::milliseconds(2000);
        const auto visible = s.filtra("1 = 1");
        ASSERT_FALSE(visible.empty());
        const std::string before = sessionAndData(*s.conn);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.criterio.substr(0, 80));
            try {
                const auto shown = s.filtra(c.criterio);
                EXPECT_EQ(*c.error, '\0') << "it answered";
                EXPECT_EQ(shown, visible);
            } catch (const db::DatabaseError& e) {
                EXPECT_NE(*c.error, '\0') << e.what();
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            EXPECT_EQ(sessionAndData(*s.conn), before);
        }
    }
}

// The server keeps a clerk's time limit itself (a dead client or a lost cancel cannot leave
// the statement running), for that statement only: the session's own setting comes back,
// whether the read had a transaction of its own or ran inside the caller's.
TEST(EngineWall, PostgresKeepsTheTimeLimitOnTheServerForThatStatementOnly)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "no PostgreSQL server";
    testsupport::PostgresEngine engine(pg);
    Session s(engine);
    s.database.userTextTimeLimit = std::chrono::milliseconds(2000);
    // || shows the server's limit while the criterion runs.
    engine.admin().execute("CREATE OR REPLACE FUNCTION public.ora_concat(VARIADIC parts text[]) RETURNS text "
                           "LANGUAGE plpgsql AS $$ BEGIN RETURN current_setting('statement_timeout'); END $$",
                           {});
    auto sessionLimit = [&] {
        auto cur = s.conn->query("SHOW statement_timeout", {});
        std::vector<db::Value> row;
        return cur->fetch(row) ? row.at(0).asString() : std::string("(none)");
    };
    const std::string before = sessionLimit();
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "a transaction of its own");
        if (inTransaction) s.conn->begin();
        EXPECT_FALSE(s.filtra("'a' || 'b' = '2250ms'").empty()) << "no limit on the server while it ran";
        EXPECT_EQ(sessionLimit(), before);
        if (inTransaction) {
            s.conn->rollback();
            EXPECT_EQ(sessionLimit(), before);
        }
    }
}
