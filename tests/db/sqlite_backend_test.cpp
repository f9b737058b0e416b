// The embedded engine's connection on a real database file: typed columns, lazy reading,
// Oracle's empty text, error categories, locks, sequences and logins.

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

using namespace db;
using testsupport::DemoDb;

using testsupport::errorOf;
using testsupport::usageErrorOf;

namespace {

std::vector<std::vector<Value>> rows(Connection& c, const std::string& sql, const std::vector<Value>& params = {})
{
    auto cur = c.query(sql, params);
    std::vector<std::vector<Value>> out;
    std::vector<Value> row;
    while (cur->fetch(row)) out.push_back(row);
    return out;
}

Value scalar(Connection& c, const std::string& sql, const std::vector<Value>& params = {})
{
    auto r = rows(c, sql, params);
    return r.empty() ? Value() : r[0][0];
}

// Made up per run: tests never carry a real secret.
std::string madeUpPassword(const char* salt)
{
    return std::string(salt) + "-" + std::to_string(std::hash<std::string>{}(std::to_string(getpid())) % 100000);
}

} // namespace

TEST(SqliteBackend, ColumnsAreTypedFromDeclarationsAndValuesRoundTrip)
{
    DemoDb demo;
    auto c = demo.connect();
    c->execute("CREATE TABLE ORBIS_MAT__T (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), VALOR NUMBER(15,2),"
               " DATA DATE, FOTO BLOB, TEXTO CLOB, IMAGEM LONG RAW)", {});
    const double when = encodeDateTime(2024, 3, 15, 10, 30, 0);
    const Bytes bytes{0x42, 0x4d, 0x00, 0xff};
    c->execute("INSERT INTO ORBIS_MAT__T VALUES (?, ?, ?, ?, ?, ?, ?)",
               {Value(1), Value("Ação"), Value(12.5), Value::dateTime(when), Value::blob(bytes), Value("memo"),
                Value::blob(bytes)});
    // Oracle has no empty text: it is stored as null.
    c->execute("INSERT INTO ORBIS_MAT__T (ID, NOME, VALOR, FOTO) VALUES (?, ?, ?, ?)",
               {Value(2), Value(""), Value(7), Value::blob({})});

    auto cur = c->query("SELECT ID, NOME, VALOR, DATA, FOTO, TEXTO, IMAGEM, VALOR * 2 DOBRO, typeof(DATA) TIPO,"
                        " ORA_SYSDATE() AGORA FROM ORBIS_MAT__T ORDER BY ID", {});
    const std::vector<std::pair<FieldType, int>> expected = {
        {FieldType::Integer, 0}, {FieldType::String, 40}, {FieldType::Float, 0}, {FieldType::DateTime, 0},
        {FieldType::Blob, 0},    {FieldType::Memo, 0},    {FieldType::Graphic, 0}, {FieldType::Float, 0},
        {FieldType::String, 0},  {FieldType::DateTime, 0}};
    ASSERT_EQ(cur->columns().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cur->columns()[i].type, expected[i].first) << cur->columns()[i].name;
        EXPECT_EQ(cur->columns()[i].size, expected[i].second) << cur->columns()[i].name;
    }
    EXPECT_EQ(cur->columns()[7].name, "DOBRO");

    std::vector<Value> r;
    ASSERT_TRUE(cur->fetch(r));
    EXPECT_EQ(r[0], Value(1));
    EXPECT_EQ(r[1], Value("Ação"));
    EXPECT_EQ(r[2], Value(12.5));
    EXPECT_EQ(r[3], Value::dateTime(when));
    EXPECT_EQ(r[4], Value::blob(bytes));
    EXPECT_EQ(r[5], Value("memo"));
    EXPECT_EQ(r[6].kind(), Value::Kind::Blob);
    EXPECT_EQ(r[8], Value("real")); // dates are day numbers in the file
    ASSERT_TRUE(cur->fetch(r));
    EXPECT_TRUE(r[1].isNull());
    EXPECT_TRUE(r[3].isNull());
    EXPECT_TRUE(r[4].isNull());
    EXPECT_EQ(r[2].asFloat(), 7.0);
    EXPECT_FALSE(cur->fetch(r));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ORBIS_MAT__T WHERE NOME IS NULL").asInt(), 1);
}

TEST(SqliteBackend, CursorReadsOneRowPerFetchAndGoesOnAfterARollback)
{
    DemoDb demo;
    auto c = demo.connect();
    c->execute("CREATE TABLE ORBIS_MAT__T (ID INTEGER PRIMARY KEY)", {});
    for (int i = 1; i <= 5; ++i) c->execute("INSERT INTO ORBIS_MAT__T VALUES (?)", {Value(i)});

    // Each row evaluated draws a sequence value, so the sequence shows how far the engine read.
    auto cur = c->query("SELECT ID, ORA_NEXTVAL('ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS') N FROM ORBIS_MAT__T ORDER BY ID", {});
    std::vector<Value> r;
    ASSERT_TRUE(cur->fetch(r));
    const std::int64_t first = r[1].asInt();
    ASSERT_TRUE(cur->fetch(r));
    EXPECT_EQ(r[0], Value(2));
    EXPECT_EQ(scalar(*c, "SELECT ORA_CURRVAL('ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS')").asInt(), first + 1);

    // A rolled back schema change aborts pending statements; the cursor runs again and
    // skips the rows it already handed out.
    c->begin();
    c->execute("CREATE TABLE ORBIS_MAT__OUTRA (X NUMBER)", {});
    c->execute("INSERT INTO ORBIS_MAT__T VALUES (6)", {});
    c->rollback();
    std::vector<std::int64_t> rest;
    while (cur->fetch(r)) rest.push_back(r[0].asInt());
    EXPECT_EQ(rest, (std::vector<std::int64_t>{3, 4, 5}));
}

TEST(SqliteBackend, TheUsersTableRefusesSessions)
{
    DemoDb demo;
    auto c = demo.connect();
    struct Case {
        const char* what;
        std::string sql;
        ErrorCategory category;
        const char* code;
    };
    // The constraint, size, missing-object and syntax faults run on each engine in
    // engine_cases_test.cpp; the users' table is this engine's own.
    const Case cases[] = {
        {"credentials", "DELETE FROM ORBIS__USUARIO", ErrorCategory::Permission, "23"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DatabaseError e = errorOf([&] { c->execute(k.sql, {}); });
        EXPECT_EQ(e.category(), k.category) << e.what();
        EXPECT_EQ(e.engineCode(), k.code);
        EXPECT_EQ(e.statement(), k.sql);
    }
    // Failed statements changed nothing.
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ORBIS__USUARIO").asInt(), 2);
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS WHERE TOTAL_NOTA = 'I'").asInt(), 2);
}

TEST(SqliteBackend, LockedByAnotherConnectionAndDiskFull)
{
    DemoDb demo;
    auto a = demo.connect("ADMIN", 100);
    auto b = demo.connect("ADMIN", 100);
    a->begin();
    a->execute("UPDATE ORBIS_FIS__EMPRESA SET UF = 'RJ' WHERE CODIGO_EMPRESA = 1", {});
    EXPECT_EQ(errorOf([&] { b->begin(); }).category(), ErrorCategory::Locked);
    EXPECT_FALSE(b->inTransaction());
    EXPECT_EQ(errorOf([&] { b->execute("DELETE FROM ORBIS__ORBIS_SESSION", {}); }).category(), ErrorCategory::Locked);
    a->rollback();
    b->begin();
    EXPECT_TRUE(b->inTransaction());
    b->rollback();

    const std::int64_t pages = scalar(*a, "PRAGMA page_count").asInt();
    a->execute("PRAGMA max_page_count = " + std::to_string(pages + 1), {});
    const Bytes big(std::size_t{64} * 1024, 0x5a);
    DatabaseError e = errorOf([&] {
        a->execute("UPDATE ORBIS_FIS__EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = 2", {Value::blob(big)});
    });
    EXPECT_EQ(e.category(), ErrorCategory::DiskFull) << e.what();
    a->rollback(); // nothing to undo: not an error
    EXPECT_TRUE(scalar(*a, "SELECT LOGOTIPO FROM ORBIS_FIS__EMPRESA WHERE CODIGO_EMPRESA = 2").isNull());
}

TEST(SqliteBackend, SequenceValuesAreNeverHandedOutTwice)
{
    DemoDb demo;
    auto a = demo.connect();
    auto b = demo.connect();
    const std::string next = "SELECT ORA_NEXTVAL('ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS')";
    std::set<std::int64_t> seen;
    a->begin();
    const std::int64_t first = scalar(*a, next).asInt();
    a->rollback();
    seen.insert(first);
    EXPECT_GT(first, scalar(*a, "SELECT max(ID_NOTA_ENTRADA_PARAMETROS) FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS").asInt());
    EXPECT_EQ(scalar(*b, next).asInt(), first + 1) << "a rolled back draw is not given again";
    EXPECT_EQ(errorOf([&] { scalar(*b, "SELECT ORA_CURRVAL('ORBIS_MAT.SQ_X')"); }).category(), ErrorCategory::Generic);

    // Two connections drawing at the same time from their own threads.
    std::vector<std::int64_t> fromA, fromB;
    auto draw = [&](Connection& c, std::vector<std::int64_t>& out) {
        for (int i = 0; i < 100; ++i) out.push_back(scalar(c, next).asInt());
    };
    std::thread ta(draw, std::ref(*a), std::ref(fromA));
    std::thread tb(draw, std::ref(*b), std::ref(fromB));
    ta.join();
    tb.join();
    for (auto v : fromA) EXPECT_TRUE(seen.insert(v).second) << v;
    for (auto v : fromB) EXPECT_TRUE(seen.insert(v).second) << v;
    EXPECT_EQ(seen.size(), 201u);
    EXPECT_EQ(scalar(*a, "SELECT ORA_CURRVAL('orbis_mat.sq_nota_entrada_parametros')").asInt(), fromA.back());
}

TEST(SqliteBackend, LoginNeedsAKnownUserAndItsPassword)
{
    DemoDb demo;
    const std::string password = madeUpPassword("senha");
    {
        auto admin = admin::createSqliteDatabase(demo.path());
        admin::setUser(*admin, "operador", password, false, false, false);
    }
    auto connectAs = [&](const std::string& user, const std::string& pw) {
        ConnectParams p;
        p.serverName = demo.path();
        p.userName = user;
        p.password = pw;
        return openConnection(p);
    };
    EXPECT_EQ(connectAs("Operador", password)->userName(), "OPERADOR");
    EXPECT_EQ(connectAs("consulta", "")->userName(), "CONSULTA"); // asked no password

    for (const auto& [user, pw] : std::vector<std::pair<std::string, std::string>>{
             {"OPERADOR", password + "x"}, {"OPERADOR", ""}, {"NINGUEM", password}, {"", password}}) {
        // Named captures: clang before 16 (Debian 12's clang-tidy) cannot capture a structured binding.
        DatabaseError e = errorOf([&, &who = user, &secret = pw] { connectAs(who, secret); });
        EXPECT_EQ(e.category(), ErrorCategory::Permission) << user;
        EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
    }

    // A session never sees the stored hash.
    auto c = connectAs("OPERADOR", password);
    EXPECT_TRUE(scalar(*c, "SELECT SENHA_HASH FROM ORBIS__USUARIO WHERE USUARIO = 'OPERADOR'").isNull());

    const std::string missing = demo.path() + ".nao-existe";
    EXPECT_EQ(errorOf([&] { openConnection({missing, "ADMIN", "", 100}); }).category(),
              ErrorCategory::ConnectionLost);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(SqliteBackend, NulInStatementOrTextParameterIsRefusedBeforeTheEngine)
{
    DemoDb demo;
    auto c = demo.connect();
    c->execute("CREATE TABLE T_NUL (ID INTEGER, X TEXT, B BLOB)", {});
    c->execute("INSERT INTO T_NUL VALUES (1, 'I', NULL), (2, 'A', NULL)", {});
    // Cut at the NUL, the first one would change every row.
    const std::string cut("UPDATE T_NUL SET X = 'O'\0 WHERE 1 = 0", 37);
    const std::string queryCut("SELECT X FROM T_NUL WHERE ID = 1\0 OR 1 = 1", 42);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { c->execute(cut, {}); },
             [&] { c->query(queryCut, {}); },
             [&] { c->execute("UPDATE T_NUL SET X = ? WHERE ID = 1", {Value(std::string("O\0x", 3))}); },
             [&] { c->query("SELECT ID FROM T_NUL WHERE X = ?", {Value(std::string("I\0", 2))}); },
         }) {
        const auto e = usageErrorOf(attempt);
        EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
    }
    EXPECT_EQ(scalar(*c, "SELECT GROUP_CONCAT(X, ',') FROM (SELECT X FROM T_NUL ORDER BY ID)").asString(), "I,A");

    // Blobs are bound with their length and keep their NULs.
    const Bytes withNul{'a', 0, 'b'};
    c->execute("UPDATE T_NUL SET B = ? WHERE ID = 1", {Value::blob(withNul)});
    EXPECT_EQ(scalar(*c, "SELECT B FROM T_NUL WHERE ID = 1").asBytes(), withNul);
}

// A list read part way holds a read snapshot; another clerk commits; this clerk's save must
// not fail for the stale snapshot, and the list goes on after the rows it had.
TEST(SqliteBackend, AWriteWhileAListIsHalfReadDoesNotFailForItsSnapshot)
{
    DemoDb demo;
    auto mine = demo.connect();
    auto other = demo.connect();
    mine->execute("CREATE TABLE ORBIS_MAT__L (N INTEGER PRIMARY KEY, V INTEGER)", {});
    mine->execute("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 300) "
                  "INSERT INTO ORBIS_MAT__L SELECT n, 0 FROM s", {});
    struct Case {
        const char* name;
        std::function<void(Connection&)> save;
    };
    const Case cases[] = {
        {"transaction", [](Connection& c) { c.begin(); c.execute("UPDATE ORBIS_MAT__L SET V = V + 1 WHERE N = 1", {}); c.commit(); }},
        {"savepoint", [](Connection& c) { c.savepoint("s"); c.execute("UPDATE ORBIS_MAT__L SET V = V + 1 WHERE N = 1", {}); c.releaseSavepoint("s"); }},
        {"single statement", [](Connection& c) { c.execute("UPDATE ORBIS_MAT__L SET V = V + 1 WHERE N = 1", {}); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto list = mine->query("SELECT N FROM ORBIS_MAT__L ORDER BY N", {});
        std::vector<Value> row;
        for (int i = 1; i <= 100; ++i) ASSERT_TRUE(list->fetch(row));
        other->execute("UPDATE ORBIS_MAT__L SET V = V + 1 WHERE N = 2", {});
        EXPECT_NO_THROW(k.save(*mine));
        int expected = 101;
        while (list->fetch(row)) EXPECT_EQ(row[0], Value(expected++));
        EXPECT_EQ(expected, 301);
    }
    EXPECT_EQ(scalar(*other, "SELECT V FROM ORBIS_MAT__L WHERE N = 1"), Value(3));

    // Rows before the point reached come and go between the two reads (the clerk deletes one
    // already shown, another clerk inserts two): no row is skipped or shown twice.
    auto list = mine->query("SELECT N FROM ORBIS_MAT__L ORDER BY N", {});
    std::vector<Value> row;
    for (int i = 1; i <= 100; ++i) ASSERT_TRUE(list->fetch(row));
    other->execute("INSERT INTO ORBIS_MAT__L VALUES (-1, 0), (0, 0)", {});
    mine->execute("DELETE FROM ORBIS_MAT__L WHERE N = 10", {});
    int expected = 101;
    while (list->fetch(row)) EXPECT_EQ(row[0], Value(expected++));
    EXPECT_EQ(expected, 301);
}
