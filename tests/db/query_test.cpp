// The query and database component on the real embedded engine: parameters, lazy reading,
// editing with cached updates, and what a failed apply leaves behind.

#include "test_support.h"

#include "db/dialect.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

using namespace db;
using testsupport::AttachedDb;

namespace {

const char* kCreate = "CREATE TABLE ORBIS_MAT.T_TESTE (ID NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
                      "VALOR NUMBER(15,2), DATA DATE, FOTO BLOB)";

struct TestTable : AttachedDb {
    UpdateSql upd;
    Query q{"Data_Base"};
    TestTable()
    {
        exec(kCreate);
        upd.insertSql = {"INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME, VALOR, DATA, FOTO)",
                         "VALUES (:ID, :NOME, :VALOR, :DATA, :FOTO)"};
        upd.modifySql = {"UPDATE ORBIS_MAT.T_TESTE SET ID = :ID, NOME = :NOME, VALOR = :VALOR,",
                         "DATA = :DATA, FOTO = :FOTO WHERE ID = :OLD_ID"};
        upd.deleteSql = {"DELETE ORBIS_MAT.T_TESTE WHERE ID = :OLD_ID"};
        q.name = "Q_Teste";
        q.cachedUpdates = true;
        q.updateObject = &upd;
        q.setSql({"SELECT * FROM ORBIS_MAT.T_TESTE", "ORDER BY ID"});
    }
    void fill(int n)
    {
        database.startTransaction();
        Query ins("Data_Base");
        ins.setSqlText("INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (:ID, :NOME)");
        for (int i = 1; i <= n; ++i) {
            ins.paramByName("ID").setValue(i);
            ins.paramByName("NOME").setValue("Nome " + std::to_string(i));
            ins.execSql();
        }
        database.commit();
    }
    std::int64_t count() { return scalar("SELECT COUNT(*) FROM ORBIS_MAT.T_TESTE").asInt(-1); }
    std::string names()
    {
        Query r("Data_Base");
        r.setSqlText("SELECT ID, NOME FROM ORBIS_MAT.T_TESTE ORDER BY ID");
        r.open();
        std::string s;
        for (; !r.eof(); r.next()) s += r.field(0).asString() + "=" + r.field(1).asString() + ";";
        return s;
    }
    void insertRow(int id, const std::string& nome)
    {
        q.insert();
        q.fieldByName("ID").setValue(id);
        q.fieldByName("NOME").setValue(nome);
        q.post();
    }
};

} // namespace

TEST(Query, StatementLinesEndInCrLfAndParametersSurviveRewrites)
{
    AttachedDb t;
    Query q("Data_Base");
    q.setSqlText("select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA\nWHERE Codigo_Empresa=:empresa");
    EXPECT_EQ(q.sqlText(), "select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA\r\nWHERE Codigo_Empresa=:empresa\r\n");
    ASSERT_EQ(q.paramCount(), 1);
    q.paramByName("EMPRESA").setDataType(FieldType::Float);
    q.param(0).setValue(Value("2"));

    // Wrapping the statement keeps the parameter's type and value.
    q.setSql({"SELECT * FROM (", q.sqlText() + ") X", "/* Clausula ORDER BY */", "ORDER BY \"NOME\" ASC"});
    ASSERT_EQ(q.paramCount(), 1);
    EXPECT_EQ(q.param(0).dataType(), FieldType::Float);
    EXPECT_EQ(q.param(0).value().asString(), "2");
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_EQ(q.field(0).fieldName(), "NOME");
    EXPECT_FALSE(q.fieldByName("nome").asString().empty());
}

TEST(Query, OpeningReadsOnePageAndMovingReadsMore)
{
    TestTable t;
    t.fill(300);
    t.q.pageSize = 50;
    t.q.open();
    EXPECT_EQ(t.q.fetchedCount(), 50);
    EXPECT_FALSE(t.q.allFetched());
    for (int i = 0; i < 60; ++i) t.q.next();
    EXPECT_EQ(t.q.fieldByName("ID").asInteger(), 61);
    EXPECT_EQ(t.q.fetchedCount(), 100);
    EXPECT_TRUE(t.q.moveTo(249));
    EXPECT_EQ(t.q.fieldByName("NOME").asString(), "Nome 250");
    EXPECT_EQ(t.q.recordCount(), 300);
    EXPECT_TRUE(t.q.allFetched());
}

TEST(Query, TypedFieldsAndValues)
{
    TestTable t;
    t.exec("INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME, VALOR, DATA) VALUES (1, 'Ação', 12.5, TO_DATE('31-12-2025','DD-MM-YYYY'))");
    t.q.open();
    EXPECT_EQ(t.q.fieldByName("NOME").dataType(), FieldType::String);
    EXPECT_EQ(t.q.fieldByName("DATA").dataType(), FieldType::DateTime);
    EXPECT_EQ(t.q.fieldByName("NOME").asString(), "Ação");
    EXPECT_DOUBLE_EQ(t.q.fieldByName("VALOR").asFloat(), 12.5);
    EXPECT_DOUBLE_EQ(t.q.fieldByName("DATA").asDateTime(), encodeDate(2025, 12, 31));
    EXPECT_TRUE(t.q.fieldByName("FOTO").isNull());
}

// --- faults only the embedded engine brings about: the database is exactly as before or
// exactly as after, the cache keeps the user's edits, and a retry writes every change once.
// Editing with cached updates and the faults both engines share run on each engine in
// engine_cases_test.cpp.

TEST(Faults, DiskFull)
{
    TestTable t;
    t.fill(2);
    auto pages = t.conn->query("PRAGMA page_count", {});
    std::vector<Value> row;
    ASSERT_TRUE(pages->fetch(row));
    t.conn->execute("PRAGMA max_page_count = " + std::to_string(row[0].asInt() + 2), {});
    t.q.open();
    const std::string big(4000, 'x');
    for (int i = 100; i < 140; ++i) {
        t.q.insert();
        t.q.fieldByName("ID").setValue(i);
        t.q.fieldByName("NOME").setValue("cheio");
        t.q.fieldByName("FOTO").setValue(Value::blob(Bytes(big.begin(), big.end())));
        t.q.post();
    }
    try {
        t.q.applyUpdates();
        FAIL() << "no disk-full error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.category(), ErrorCategory::DiskFull) << e.what();
    }
    EXPECT_EQ(t.names(), "1=Nome 1;2=Nome 2;");
    EXPECT_TRUE(t.q.updatesPending());
    t.conn->execute("PRAGMA max_page_count = 1073741823", {});
    t.q.applyUpdates();
    t.q.commitUpdates();
    EXPECT_EQ(t.count(), 42);
}

// Run only as the child of ProcessKilledDuringApply (a fresh process, not a fork, so no
// engine state is shared): writes n rows in one apply until it is killed.
TEST(Faults, ChildApply)
{
    const char* path = std::getenv("ORBIS_CHILD_DB");
    if (!path) GTEST_SKIP() << "runs only as a child process";
    const int n = std::atoi(std::getenv("ORBIS_CHILD_ROWS"));
    ConnectParams p;
    p.serverName = path;
    p.userName = "ADMIN";
    auto c = openConnection(p);
    Database d("Child_Base");
    d.attach(c.get());
    UpdateSql upd;
    upd.insertSql = {"INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (:ID, :NOME)"};
    Query q("Child_Base");
    q.cachedUpdates = true;
    q.updateObject = &upd;
    q.setSqlText("SELECT ID, NOME FROM ORBIS_MAT.T_TESTE");
    q.open();
    for (int i = 1; i <= n; ++i) {
        q.append();
        q.fieldByName("ID").setValue(i);
        q.fieldByName("NOME").setValue("filho");
        q.post();
    }
    std::printf("applying\n");
    std::fflush(stdout);
    d.startTransaction();
    q.applyUpdates();
    d.commit();
}

TEST(Faults, ProcessKilledDuringApply)
{
    TestTable t;
    const int n = 20000;
    for (int delayMs : {0, 5, 20, 80}) {
        t.exec("DELETE ORBIS_MAT.T_TESTE");
        const std::string rows = std::to_string(n);
        const std::string filter = "--gtest_filter=Faults.ChildApply";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            setenv("ORBIS_CHILD_DB", t.demo.path().c_str(), 1);
            setenv("ORBIS_CHILD_ROWS", rows.c_str(), 1);
            execl("/proc/self/exe", "db_tests", filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // Wait until the child starts writing, then kill it a little later.
        std::string seenText;
        char buf[256];
        while (seenText.find("applying") == std::string::npos) {
            const auto r = read(out[0], buf, sizeof buf);
            if (r <= 0) break;
            seenText.append(buf, static_cast<std::size_t>(r));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out[0]);
        const auto seen = t.count();
        EXPECT_TRUE(seen == 0 || seen == n) << "half-written apply: " << seen << " rows";

        // Retrying the same rows lands them exactly once.
        t.q.close();
        t.q.open();
        for (int i = 1; i <= n; ++i) {
            t.q.append();
            t.q.fieldByName("ID").setValue(i);
            t.q.fieldByName("NOME").setValue("pai");
            t.q.post();
        }
        try {
            t.q.applyUpdates();
            t.q.commitUpdates();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(seen, n);
            EXPECT_EQ(e.category(), ErrorCategory::UniqueViolation);
        }
        EXPECT_EQ(t.count(), n);
        t.q.cancelUpdates();
    }
}

// --- the database component

TEST(DatabaseComponent, AttachRefusesForeignHandlesAndNeverClosesTheHost)
{
    testsupport::DemoDb demo;
    auto host = demo.connect();
    Database d("Data_Base");
    int afterConnect = 0;
    d.afterConnect = [&](Database&) { ++afterConnect; };

    int notAConnection = 42;
    EXPECT_THROW(d.attach(&notAConnection), UsageError);
    EXPECT_THROW(d.attach(nullptr), UsageError);
    EXPECT_EQ(d.state(), Database::State::Closed);

    d.attach(host.get());
    EXPECT_EQ(d.state(), Database::State::Attached);
    EXPECT_EQ(afterConnect, 0) << "attaching never runs AfterConnect";

    Query q("data_base"); // the alias is compared without regard to case
    q.setSqlText("SELECT DUMMY FROM DUAL");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "X");
    d.close();
    EXPECT_FALSE(q.active()) << "closing the database closes its datasets";
    EXPECT_EQ(d.state(), Database::State::Closed);
    auto cur = host->query("SELECT COUNT(*) FROM DUAL", {});
    std::vector<Value> row;
    ASSERT_TRUE(cur->fetch(row)) << "the host's connection is still open";
}

TEST(DatabaseComponent, OwnConnectionFromParametersRunsAfterConnect)
{
    testsupport::DemoDb demo;
    Database d("Own_Base");
    d.setParamsText("SERVER NAME=" + demo.path() + "\r\nUSER NAME=ADMIN\r\nDEFAULT COMPANY=3\r\n");
    EXPECT_EQ(d.paramValue("default company"), "3");
    EXPECT_EQ(d.paramValue("MISSING"), "");
    int afterConnect = 0;
    d.afterConnect = [&](Database&) { ++afterConnect; };
    Query q("Own_Base");
    q.setSqlText("SELECT DUMMY FROM DUAL");
    q.open();
    EXPECT_EQ(d.state(), Database::State::OwnConnection);
    EXPECT_EQ(afterConnect, 1);
    EXPECT_THROW(d.setParams({}), UsageError) << "parameters change only while closed";
    d.close();
    EXPECT_EQ(d.state(), Database::State::Closed);
}

TEST(DatabaseComponent, TransactionsCommitAndRollBack)
{
    TestTable t;
    EXPECT_FALSE(t.database.inTransaction());
    t.database.startTransaction();
    EXPECT_TRUE(t.database.inTransaction());
    EXPECT_THROW(t.database.startTransaction(), UsageError);
    t.exec("INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (1, 'a')");
    t.database.rollback();
    EXPECT_EQ(t.count(), 0);
    t.database.startTransaction();
    t.exec("INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (1, 'a')");
    t.database.commit();
    EXPECT_EQ(t.count(), 1);
}

TEST(DatabaseComponent, ListLeftOpenAcrossARolledBackSaveGoesOnReading)
{
    TestTable t;
    t.fill(500);
    t.q.pageSize = 20;
    t.q.open();
    t.database.startTransaction();
    t.exec("UPDATE ORBIS_MAT.T_TESTE SET NOME = 'x' WHERE ID = 1");
    t.database.rollback();
    ASSERT_TRUE(t.q.moveTo(450));
    EXPECT_EQ(t.q.fieldByName("ID").asInteger(), 451);
    EXPECT_EQ(t.q.recordCount(), 500);
}
