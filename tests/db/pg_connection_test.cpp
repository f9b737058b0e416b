// The PostgreSQL backend on a real server: values both ways, lazy cursors, transactions and
// the errors it reports.

#include "pg_test_support.h"

#include "db/error.h"
#include "db/value.h"

#include <functional>

using db::ErrorCategory;
using db::FieldType;
using db::Value;
using pgtest::all;
using pgtest::one;

namespace {

using PgConnectionTest = pgtest::PgDatabase;

TEST_F(PgConnectionTest, ColumnsAndValuesComeBackAsOracleWouldGiveThem)
{
    auto& c = *owner;
    c.execute("CREATE TABLE t (i4 integer, i8 bigint, n numeric(12,2), f double precision, vc varchar(7),"
              " tx text, ch char(3), d date, ts timestamp, b bytea, ok boolean, \"Mixed\" integer)",
              {});
    const double when = db::encodeDateTime(2024, 2, 29, 13, 45, 30);
    const db::Bytes bytes{0, 1, 2, 0x5c, 0xff};
    EXPECT_EQ(c.execute("INSERT INTO t VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                        {Value(42), Value(std::int64_t{9000000000}), Value(1234.5), Value(0.1), Value("Ação"),
                         Value(""), Value("ab"), Value::dateTime(db::encodeDate(2024, 2, 29)), Value::dateTime(when),
                         Value::blob(bytes), Value("t"), Value(7)}),
              1);

    auto cur = c.query("SELECT i4, i8, n, f, vc, tx, ch, d, ts, b, ok, \"Mixed\", i4 AS \"Data\", i4 + 1 FROM t", {});
    struct Expected {
        const char* name;
        FieldType type;
        int size;
    };
    const Expected expected[] = {
        {"I4", FieldType::Integer, 0},   {"I8", FieldType::LargeInt, 0}, {"N", FieldType::Float, 0},
        {"F", FieldType::Float, 0},      {"VC", FieldType::String, 7},   {"TX", FieldType::String, 0},
        {"CH", FieldType::String, 3},    {"D", FieldType::DateTime, 0},  {"TS", FieldType::DateTime, 0},
        {"B", FieldType::Blob, 0},       {"OK", FieldType::Boolean, 0},  {"Mixed", FieldType::Integer, 0},
        {"Data", FieldType::Integer, 0}, {"?COLUMN?", FieldType::Float, 0}, // an expression is a NUMBER
    };
    const auto& cols = cur->columns();
    ASSERT_EQ(cols.size(), std::size(expected));
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i].name, expected[i].name) << i;
        EXPECT_EQ(cols[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(cols[i].size, expected[i].size) << expected[i].name;
    }

    std::vector<Value> row;
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(row[0], Value(42));
    EXPECT_EQ(row[1], Value(std::int64_t{9000000000}));
    EXPECT_EQ(row[2], Value(1234.5));
    EXPECT_EQ(row[3], Value(0.1));
    EXPECT_EQ(row[4], Value("Ação"));
    EXPECT_TRUE(row[5].isNull()) << "empty text is stored as null";
    EXPECT_EQ(row[6], Value("ab "));
    EXPECT_EQ(row[7], Value::dateTime(db::encodeDate(2024, 2, 29)));
    EXPECT_EQ(row[8], Value::dateTime(when));
    EXPECT_EQ(row[9], Value::blob(bytes));
    EXPECT_EQ(row[10], Value(1));
    EXPECT_FALSE(cur->fetch(row));

    // Empty text is null wherever it is bound, also where no column's type says so.
    EXPECT_EQ(one(c, "SELECT ($1 IS NULL)::int", {Value("")}), Value(1));
    // A value written through text reads back through the column's type.
    EXPECT_EQ(one(c, "SELECT n FROM t WHERE n = $1", {Value("1234.50")}), Value(1234.5));
}

TEST_F(PgConnectionTest, CursorReadsAPageAtATimeWhileOtherStatementsRun)
{
    auto& c = *owner;
    c.execute("CREATE TABLE big AS SELECT g AS n FROM generate_series(1, 300) g", {});
    auto cur = c.query("SELECT n FROM big ORDER BY n", {});
    std::vector<Value> row;
    for (int i = 1; i <= 64; ++i) {
        ASSERT_TRUE(cur->fetch(row));
        EXPECT_EQ(row[0], Value(i));
    }
    // Nothing waits on the server between two pages, so the connection is free for other
    // work meanwhile: statements, a whole transaction.
    const std::string openCursors = "SELECT count(*) FROM pg_cursors WHERE statement NOT LIKE '%pg_cursors%'";
    EXPECT_EQ(one(c, openCursors), Value(std::int64_t{0}));
    // Rows before the point reached come and go (one shown is deleted, two are inserted before
    // it), and rows after it change: no row is skipped or shown twice, and the later pages
    // show the rows as they are now.
    EXPECT_EQ(c.execute("DELETE FROM big WHERE n = 10", {}), 1);
    c.begin();
    c.execute("INSERT INTO big VALUES (0), (-1)", {});
    c.commit();
    EXPECT_EQ(c.execute("UPDATE big SET n = n + 1000 WHERE n > 200", {}), 100);

    int expected = 65;
    while (cur->fetch(row)) {
        EXPECT_EQ(row[0], Value(expected)) << "after " << expected - 1;
        expected = expected == 200 ? 1201 : expected + 1;
    }
    EXPECT_EQ(expected, 1301);
    EXPECT_EQ(one(c, openCursors), Value(std::int64_t{0}));
}

TEST_F(PgConnectionTest, CursorOpenedInATransactionSurvivesItsEnd)
{
    auto& c = *owner;
    c.execute("CREATE TABLE big AS SELECT g AS n FROM generate_series(1, 200) g", {});
    struct Case {
        const char* name;
        bool commit;
    };
    for (const Case& k : {Case{"commit", true}, Case{"rollback", false}}) {
        SCOPED_TRACE(k.name);
        c.begin();
        auto cur = c.query("SELECT n FROM big ORDER BY n", {});
        std::vector<Value> row;
        for (int i = 1; i <= 70; ++i) ASSERT_TRUE(cur->fetch(row)); // past the first page
        if (k.commit) c.commit();
        else c.rollback();
        int expected = 71;
        while (cur->fetch(row)) ASSERT_EQ(row[0], Value(expected++));
        EXPECT_EQ(expected, 201);
    }
}

TEST_F(PgConnectionTest, RowsOfStatementsThatCannotBeCursorsAreReadAtOnce)
{
    auto& c = *owner;
    c.execute("CREATE TABLE k (id integer PRIMARY KEY)", {});
    EXPECT_EQ(all(c, "INSERT INTO k VALUES (1), (2) RETURNING id").size(), 2u);
    c.begin();
    const auto locked = all(c, "SELECT id FROM k WHERE id = $1 FOR UPDATE", {Value(2)});
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0][0], Value(2));
    c.rollback();
}

TEST_F(PgConnectionTest, FailedStatementInATransactionUndoesOnlyItself)
{
    auto& c = *owner;
    c.execute("CREATE TABLE k (id integer PRIMARY KEY)", {});
    c.begin();
    c.execute("INSERT INTO k VALUES (1)", {});
    EXPECT_THROW(c.execute("INSERT INTO k VALUES (1)", {}), db::DatabaseError);
    EXPECT_THROW(c.query("SELECT no_such_column FROM k", {}), db::DatabaseError);
    c.execute("INSERT INTO k VALUES (2)", {});
    c.commit();
    EXPECT_EQ(all(c, "SELECT id FROM k ORDER BY id").size(), 2u);
}

TEST_F(PgConnectionTest, SavepointsWorkInsideAndOutsideTransactions)
{
    auto& c = *owner;
    auto other = connect();
    c.execute("CREATE TABLE k (id integer PRIMARY KEY)", {});

    // Outside a transaction a savepoint starts one; releasing it commits.
    c.savepoint("a");
    EXPECT_TRUE(c.inTransaction());
    c.execute("INSERT INTO k VALUES (1)", {});
    c.rollbackToSavepoint("a");
    c.execute("INSERT INTO k VALUES (2)", {});
    c.releaseSavepoint("a");
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(all(*other, "SELECT id FROM k").size(), 1u);

    // Inside one, releasing leaves the commit to the transaction.
    c.begin();
    c.savepoint("b");
    c.execute("INSERT INTO k VALUES (3)", {});
    c.releaseSavepoint("b");
    EXPECT_TRUE(c.inTransaction());
    c.rollback();
    EXPECT_EQ(all(*other, "SELECT id FROM k").size(), 1u);
}

TEST_F(PgConnectionTest, SequenceValuesAreNeverHandedOutTwice)
{
    auto& c = *owner;
    const auto st = pgtest::oracle("SELECT orbis_mat.sq_nota_entrada_parametros.NEXTVAL SEQUENCIAL FROM DUAL");
    c.begin();
    auto cur = c.query(st.sql, {});
    ASSERT_EQ(cur->columns().at(0).name, "SEQUENCIAL");
    std::vector<Value> row;
    ASSERT_TRUE(cur->fetch(row));
    const std::int64_t first = row[0].asInt();
    cur.reset();
    c.rollback();
    EXPECT_GT(first, 4) << "the demo rows' keys are behind the sequence";
    EXPECT_EQ(one(c, st.sql).asInt(), first + 1);
}

TEST_F(PgConnectionTest, ErrorsCarryTheSqlStateAndItsCategory)
{
    auto& c = *owner;
    // Constraint, size, missing-object and syntax errors run on each engine in
    // engine_cases_test.cpp. Errors a test cannot bring about on demand are raised with their code.
    auto raise = [](const char* code) {
        return std::string("DO $$BEGIN RAISE EXCEPTION 'raised' USING ERRCODE = '") + code + "'; END$$";
    };
    struct Case {
        std::string sql;
        const char* code;
        ErrorCategory category;
    };
    const Case cases[] = {
        {"SELECT 1; SELECT 2", "42601", ErrorCategory::Syntax}, // one statement per call
        {raise("40001"), "40001", ErrorCategory::Serialization},
        {raise("53100"), "53100", ErrorCategory::DiskFull},
        {raise("57014"), "57014", ErrorCategory::Cancelled},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        try {
            c.execute(k.sql, {});
            ADD_FAILURE() << "no error";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.engineCode(), k.code) << e.what();
            EXPECT_EQ(e.category(), k.category) << e.what();
            EXPECT_EQ(e.statement(), k.sql);
        }
    }
}

TEST_F(PgConnectionTest, UserAndPasswordReplaceThoseOfTheConnectionString)
{
    auto consulta = connect("CONSULTA");
    EXPECT_EQ(consulta->userName(), "CONSULTA");
    EXPECT_EQ(one(*consulta, "SELECT session_user::text"), Value("consulta"));

    // A refused login says why, and never what the password was.
    db::ConnectParams p;
    p.serverName = std::getenv("ORBIS_PG_CONNINFO");
    p.userName = "NOBODY_AT_ALL";
    p.password = "not-to-be-seen-9";
    try {
        db::openConnection(p);
        ADD_FAILURE() << "a login of an unknown role was accepted";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find(p.password), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nobody_at_all"), std::string::npos) << e.what();
    }
}

} // namespace

namespace {

TEST_F(PgConnectionTest, NulInStatementOrTextParameterIsRefusedBeforeTheServer)
{
    auto& c = *owner;
    c.execute("CREATE TABLE t_nul (id integer, x varchar(10), b bytea)", {});
    c.execute("INSERT INTO t_nul VALUES (1, 'I', NULL), (2, 'A', NULL)", {});
    // Cut at the NUL, the first one would change every row.
    const std::string cut("UPDATE t_nul SET x = 'O'\0 WHERE 1 = 0", 37);
    const std::string queryCut("SELECT x FROM t_nul WHERE id = 1\0 OR 1 = 1", 42);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { c.execute(cut, {}); },
             [&] { c.query(queryCut, {}); },
             [&] { c.execute("UPDATE t_nul SET x = $1 WHERE id = 1", {Value(std::string("O\0x", 3))}); },
             [&] { c.query("SELECT id FROM t_nul WHERE x = $1", {Value(std::string("I\0", 2))}); },
         }) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const db::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(one(c, "SELECT string_agg(x, ',' ORDER BY id) FROM t_nul").asString(), "I,A");

    // Blobs are bound with their length and keep their NULs.
    const db::Bytes withNul{'a', 0, 'b'};
    c.execute("UPDATE t_nul SET b = $1 WHERE id = 1", {Value::blob(withNul)});
    EXPECT_EQ(one(c, "SELECT b FROM t_nul WHERE id = 1").asBytes(), withNul);
}

} // namespace
