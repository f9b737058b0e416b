// Lists over big results: a sorted first page comes from the engine's top-N plan and the rest
// follows as the reader goes on, every row exactly once; a query the clerk gives up on leaves
// the list as it was. The same cases run on each engine.

#include "engines.h"

#include "db/connection.h"
#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace db;

namespace {

constexpr int kRows = 200;

// Rows one side has more often than the other, as "row: got n, want m"; empty when equal.
std::string difference(const std::map<std::string, int>& got, const std::map<std::string, int>& want)
{
    std::string out;
    std::map<std::string, std::pair<int, int>> all;
    for (const auto& [row, n] : got) all[row].first = n;
    for (const auto& [row, n] : want) all[row].second = n;
    for (const auto& [row, n] : all)
        if (n.first != n.second)
            out += row + ": got " + std::to_string(n.first) + ", want " + std::to_string(n.second) + "\n";
    return out;
}

struct Lists : ::testing::TestWithParam<std::string> {
    void SetUp() override
    {
        engine = testsupport::openEngine(GetParam());
        if (!engine) GTEST_SKIP() << "no " << GetParam() << " server in this run (ORBIS_PG_CONNINFO is not set)";
        engine->createTable("CREATE TABLE ORBIS_MAT.T_LISTA (ID NUMBER(10) PRIMARY KEY, GRUPO VARCHAR2(10), "
                            "NOME VARCHAR2(40))");
        Connection& a = engine->admin();
        a.begin();
        for (const auto& st : sql::translate("INSERT INTO ORBIS_MAT.T_LISTA VALUES (:1, :2, :3)", a.dialect()))
            for (int i = 1; i <= kRows; ++i)
                // Three groups, so a sort by group ties across every page boundary; names repeat.
                a.execute(st.sql, {Value(i), Value(std::string(1, static_cast<char>('A' + i % 3))),
                                   Value("Nome " + std::to_string(i % 7))});
        a.commit();
        conn = engine->connect();
        database.attach(conn.get());
        upd.modifySql = {"UPDATE ORBIS_MAT.T_LISTA SET NOME = :NOME WHERE ID = :OLD_ID"};
        q.cachedUpdates = true;
        q.updateObject = &upd;
    }
    void TearDown() override
    {
        database.close();
        conn.reset();
    }

    std::unique_ptr<testsupport::EngineDb> engine;
    std::unique_ptr<Connection> conn;
    Database database{"Data_Base"};
    UpdateSql upd;
    Query q{"Data_Base"};

    // What the list shows, read to its end: each row's text and how often it came.
    std::map<std::string, int> readAll()
    {
        std::map<std::string, int> seen;
        for (q.first(); !q.eof(); q.next()) {
            std::string row;
            for (int c = 0; c < q.fieldCount(); ++c) row += q.field(c).asString() + "|";
            ++seen[row];
        }
        return seen;
    }
    std::map<std::string, int> expected(const std::string& oracleSql)
    {
        Query all{"Data_Base"};
        all.setSqlText(oracleSql);
        all.pageSize = 100000;
        all.open();
        std::map<std::string, int> seen;
        for (; !all.eof(); all.next()) {
            std::string row;
            for (int c = 0; c < all.fieldCount(); ++c) row += all.field(c).asString() + "|";
            ++seen[row];
        }
        return seen;
    }
    std::string shown()
    {
        std::string s = q.sqlText() + "#" + std::to_string(q.fetchedCount()) + "@" + std::to_string(q.recNo())
            + (q.updatesPending() ? "+pending" : "");
        const int at = q.recNo();
        for (int r = 0; r < q.fetchedCount(); ++r) {
            q.moveTo(r);
            s += ";" + q.fieldByName("ID").asString() + "=" + q.fieldByName("NOME").asString();
        }
        q.moveTo(at);
        return s;
    }
};

// Pages of a sorted list that ties, repeats whole rows or renames its columns still give every
// row once, also when another session deletes a row between the first page and the rest.
TEST_P(Lists, SortedPagesGiveEveryRowOnce)
{
    struct Case {
        const char* name;
        const char* sql;
        bool deleteAfterFirstPage;
    };
    const Case cases[] = {
        {"ties on the sort key", "SELECT ID, GRUPO FROM ORBIS_MAT.T_LISTA ORDER BY GRUPO", false},
        {"whole rows repeat", "SELECT * FROM (SELECT GRUPO, NOME FROM ORBIS_MAT.T_LISTA) X ORDER BY \"GRUPO\" DESC", false},
        {"columns of the same name",
         "SELECT A.ID, B.ID, A.GRUPO FROM ORBIS_MAT.T_LISTA A, ORBIS_MAT.T_LISTA B WHERE B.ID = A.ID ORDER BY A.GRUPO", false},
        {"a row deleted meanwhile", "SELECT ID, GRUPO FROM ORBIS_MAT.T_LISTA ORDER BY GRUPO, NOME", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.close();
        q.setSqlText(c.sql);
        q.pageSize = 16;
        q.open();
        ASSERT_EQ(q.fetchedCount(), 16);
        if (c.deleteAfterFirstPage) {
            // A row past the first page goes; the rest of the list no longer has it.
            std::string firstPage;
            for (int r = 0; r < q.fetchedCount(); ++r) firstPage += "," + q.valueAt(r, 0).asString() + ",";
            int victim = 1;
            while (firstPage.find("," + std::to_string(victim) + ",") != std::string::npos) ++victim;
            for (const auto& st : sql::translate("DELETE ORBIS_MAT.T_LISTA WHERE ID = :1", engine->admin().dialect()))
                engine->admin().execute(st.sql, {Value(victim)});
        }
        // Read to its end first: the list's own read must not hold up the one that checks it.
        const std::map<std::string, int> got = readAll();
        EXPECT_EQ(difference(got, expected(c.sql)), "");
    }
}

// The clerk gives up on a sort while the list holds cached changes: the statement, the rows
// read, the position and the cached change are as before, and the list reads on and saves.
TEST_P(Lists, ACancelledReopenLeavesTheListAsItWas)
{
    q.setSqlText("SELECT * FROM ORBIS_MAT.T_LISTA ORDER BY ID");
    q.pageSize = 20;
    q.open();
    ASSERT_TRUE(q.moveTo(30));
    q.edit();
    q.fieldByName("NOME").setValue(Value("Alterado"));
    q.post();
    ASSERT_TRUE(q.updatesPending());
    const std::string before = shown();

    // A product of the table with itself: far too long to sort while the clerk waits.
    const std::vector<std::string> slow = {
        "SELECT * FROM (SELECT A.ID, A.NOME, B.GRUPO FROM ORBIS_MAT.T_LISTA A, ORBIS_MAT.T_LISTA B, "
        "ORBIS_MAT.T_LISTA C) X",
        "/* Clausula ORDER BY */", "ORDER BY \"NOME\" ASC /* ORDER ASC */"};
    for (const bool userText : {false, true}) {
        SCOPED_TRACE(userText ? "untrusted" : "trusted");
        int asked = 0;
        CancelWatch watch([&] { return ++asked >= 2; });
        try {
            q.reopenAs(slow, [&](Query& r) { r.userText = userText; });
            ADD_FAILURE() << "the sort ended";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.category(), ErrorCategory::Cancelled) << e.what();
        }
        EXPECT_FALSE(q.userText);
        EXPECT_EQ(shown(), before);
    }

    // The list goes on from where it was and its change reaches the database.
    ASSERT_TRUE(q.moveTo(kRows - 1));
    EXPECT_EQ(q.fieldByName("ID").asInteger(), kRows);
    EXPECT_EQ(q.fetchedCount(), kRows);
    database.startTransaction();
    q.applyUpdates();
    database.commit();
    q.commitUpdates();
    Query check{"Data_Base"};
    check.setSqlText("SELECT NOME FROM ORBIS_MAT.T_LISTA WHERE ID = 31");
    check.open();
    EXPECT_EQ(check.field(0).asString(), "Alterado");
}

// Reading further rows given up on keeps the rows read; reading on later gives the rest once.
TEST_P(Lists, ACancelledReadKeepsTheRowsAndReadsOnLater)
{
    // Its matches all come early in the scan, which then runs long to its end.
    q.setSqlText("SELECT A.ID I, B.ID J, C.ID K FROM ORBIS_MAT.T_LISTA A, ORBIS_MAT.T_LISTA B, ORBIS_MAT.T_LISTA C "
                 "WHERE A.ID + B.ID + C.ID <= 5");
    q.pageSize = 3;
    q.open();
    ASSERT_EQ(q.fetchedCount(), 3);
    {
        int asked = 0;
        CancelWatch watch([&] { return ++asked >= 2; });
        try {
            q.fetchAll();
            ADD_FAILURE() << "the read ended";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.category(), ErrorCategory::Cancelled) << e.what();
        }
    }
    EXPECT_GE(q.fetchedCount(), 3);
    EXPECT_TRUE(q.active());
    std::map<std::string, int> seen = readAll();
    // Every triple of positive numbers adding up to at most 5, once: C(5, 3).
    EXPECT_EQ(seen.size(), 10u);
    for (const auto& [row, n] : seen) EXPECT_EQ(n, 1) << row;
}

INSTANTIATE_TEST_SUITE_P(Engines, Lists, ::testing::ValuesIn(testsupport::engineKinds()),
                         [](const auto& p) { return p.param; });

} // namespace
