// One table of cases run on each engine: editing through a query with cached updates and an
// update object, and the faults a statement or a save meets. Each case is the same code on
// both engines; what differs between them (how a table is made, how a session is ended) is
// the engine's business in engines.h, and what each engine reports (its own error codes) is
// a column of the table. An engine that cannot bring a case about says why and skips it.

#include "engines.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace db;
using testsupport::EngineDb;
using testsupport::errorOf;

namespace {

const char* kCreate = "CREATE TABLE ORBIS_MAT.T_TESTE (ID NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
                      "VALOR NUMBER(15,2), DATA DATE, FOTO BLOB)";

// One user's session: a connection of its own, a database component on it and the list's
// query with cached updates, written through the update object as a screen writes.
struct Session {
    std::unique_ptr<Connection> conn;
    Database database;
    Query q;
    Session(EngineDb& e, const std::string& alias, UpdateSql& upd, int busyMs = 5000)
        : conn(e.connect("ADMIN", busyMs))
        , database(alias)
        , q(alias)
    {
        database.attach(conn.get());
        q.name = "Q_Teste";
        q.cachedUpdates = true;
        q.updateObject = &upd;
        q.setSql({"SELECT * FROM ORBIS_MAT.T_TESTE", "ORDER BY ID"});
    }
    ~Session() { database.close(); }

    void insertRow(int id, const std::string& nome)
    {
        q.insert();
        q.fieldByName("ID").setValue(id);
        q.fieldByName("NOME").setValue(nome);
        q.post();
    }
    bool moveToId(int id)
    {
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("ID").asInteger() == id) return true;
        return false;
    }
    void rename(int id, const std::string& nome)
    {
        ASSERT_TRUE(moveToId(id));
        q.edit();
        q.fieldByName("NOME").setValue(nome);
        q.post();
    }
    // The rows as this session's list shows them.
    std::string shown()
    {
        std::string s;
        for (q.first(); !q.eof(); q.next()) s += q.fieldByName("ID").asString() + "=" + q.fieldByName("NOME").asString() + ";";
        return s;
    }
    // As the edit screen saves: apply in one transaction, rolled back on failure.
    void save()
    {
        database.startTransaction();
        try {
            q.applyUpdates();
            database.commit();
        } catch (...) {
            if (database.inTransaction()) database.rollback();
            throw;
        }
        q.commitUpdates();
    }
};

class EngineCases;

struct Case {
    const char* name;
    std::function<void(EngineCases&)> run;
};

std::vector<Case> cases();

class EngineCases : public ::testing::TestWithParam<std::tuple<std::string, std::size_t>> {
public:
    void SetUp() override
    {
        engine = testsupport::openEngine(std::get<0>(GetParam()));
        if (!engine) GTEST_SKIP() << "no " << std::get<0>(GetParam()) << " server in this run (ORBIS_PG_CONNINFO is not set)";
        engine->createTable(kCreate);
        upd.insertSql = {"INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME, VALOR, DATA, FOTO)",
                         "VALUES (:ID, :NOME, :VALOR, :DATA, :FOTO)"};
        upd.modifySql = {"UPDATE ORBIS_MAT.T_TESTE SET ID = :ID, NOME = :NOME, VALOR = :VALOR,",
                         "DATA = :DATA, FOTO = :FOTO WHERE ID = :OLD_ID"};
        upd.deleteSql = {"DELETE ORBIS_MAT.T_TESTE WHERE ID = :OLD_ID"};
        s = std::make_unique<Session>(*engine, "Data_Base", upd);
    }
    void TearDown() override { s.reset(); }

    std::unique_ptr<EngineDb> engine;
    UpdateSql upd;
    std::unique_ptr<Session> s; // the clerk's session, alias Data_Base

    Query& q() { return s->q; }
    Database& database() { return s->database; }
    void exec(const std::string& oracle) { testsupport::oracleExec(engine->admin(), oracle); }
    void fill(int n)
    {
        for (int i = 1; i <= n; ++i)
            testsupport::oracleExec(engine->admin(), "INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (:1, :2)",
                                    {Value(i), Value("Nome " + std::to_string(i))});
    }
    std::int64_t count()
    {
        return testsupport::oracleRows(engine->admin(), "SELECT COUNT(*) FROM ORBIS_MAT.T_TESTE")[0][0].asInt(-1);
    }
    // The table as the database holds it.
    std::string names()
    {
        std::string out;
        for (const auto& r : testsupport::oracleRows(engine->admin(), "SELECT ID, NOME FROM ORBIS_MAT.T_TESTE ORDER BY ID"))
            out += r[0].asString() + "=" + r[1].asString() + ";";
        return out;
    }
};

TEST_P(EngineCases, Run)
{
    cases().at(std::get<1>(GetParam())).run(*this);
}

// --- statement faults: each engine's category, its own code, and the statement it ran; the
// failed statement changed nothing.

struct Reported {
    ErrorCategory category;
    const char* code;
};

Case statementFault(const char* name, const std::string& oracle, Reported sqlite, Reported postgres, bool native = false)
{
    return {name, [=](EngineCases& t) {
                Connection& c = t.engine->admin();
                auto state = [&c] {
                    std::string out;
                    for (const char* sql : {"SELECT COUNT(*) FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS WHERE TOTAL_NOTA = 'I'",
                                            "SELECT COUNT(*) FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS",
                                            "SELECT COUNT(*) FROM ORBIS_FIS.EMPRESA"})
                        out += testsupport::oracleRows(c, sql)[0][0].asString() + ";";
                    return out;
                };
                const std::string before = state();
                const std::string sql = native ? oracle : db::sql::translate(oracle, c.dialect()).at(0).sql;
                const Reported& expected = t.engine->name() == "sqlite" ? sqlite : postgres;
                const DatabaseError e = errorOf([&] { c.execute(sql, {}); });
                EXPECT_EQ(e.category(), expected.category) << e.what();
                EXPECT_EQ(e.engineCode(), expected.code) << e.what();
                EXPECT_EQ(e.statement(), sql);
                EXPECT_EQ(state(), before) << "the failed statement changed nothing";
            }};
}

std::vector<Case> cases()
{
    using C = ErrorCategory;
    return {
        // --- cached updates -----------------------------------------------------------------
        {"CachedInsertModifyDeleteReachTheDatabaseOnApply",
         [](EngineCases& t) {
             t.fill(3);
             Query& q = t.q();
             q.open();
             std::vector<std::string> events;
             q.afterInsert = [&](Query&) { events.push_back("afterInsert"); };
             q.beforePost = [&](Query&) { events.push_back("beforePost"); };
             q.afterPost = [&](Query&) { events.push_back("afterPost"); };
             q.afterCancel = [&](Query&) { events.push_back("afterCancel"); };

             q.edit();
             EXPECT_EQ(q.state(), DataSetState::Edit);
             q.fieldByName("NOME").setValue("Primeiro");
             EXPECT_EQ(q.fieldByName("NOME").oldValue().asString(), "Nome 1");
             q.post();
             q.next();
             q.deleteRecord();
             t.s->insertRow(10, "Dez");
             q.insert();
             q.cancel();
             EXPECT_TRUE(q.updatesPending());
             EXPECT_EQ(t.names(), "1=Nome 1;2=Nome 2;3=Nome 3;") << "nothing is written before apply";

             t.s->save();
             EXPECT_FALSE(q.updatesPending());
             EXPECT_EQ(t.names(), "1=Primeiro;3=Nome 3;10=Dez;");
             EXPECT_EQ(events, (std::vector<std::string>{"beforePost", "afterPost", "afterInsert", "beforePost",
                                                         "afterPost", "afterInsert", "afterCancel"}));
         }},
        // The OLD_ parameters are the values as read: a changed key still finds its row, and a
        // row whose key was changed in the cache and then deleted is deleted by its old key.
        {"OldParametersFindTheRowByTheKeyAsRead",
         [](EngineCases& t) {
             t.fill(3);
             Query& q = t.q();
             q.open();
             ASSERT_TRUE(t.s->moveToId(2));
             q.edit();
             q.fieldByName("ID").setValue(20);
             q.fieldByName("NOME").setValue("Vinte");
             q.post();
             EXPECT_EQ(q.fieldByName("ID").oldValue().asInt(), 2);
             ASSERT_TRUE(t.s->moveToId(3));
             q.edit();
             q.fieldByName("ID").setValue(30);
             q.post();
             ASSERT_TRUE(t.s->moveToId(30));
             q.deleteRecord();
             t.s->save();
             EXPECT_EQ(t.names(), "1=Nome 1;20=Vinte;");
         }},
        {"ModifyOfAVanishedRowIsRecordChangedAndKeepsTheEdit",
         [](EngineCases& t) {
             t.fill(2);
             Query& q = t.q();
             q.open();
             q.edit();
             q.fieldByName("NOME").setValue("Mudado");
             q.post();
             t.exec("DELETE ORBIS_MAT.T_TESTE WHERE ID = 1"); // someone else removed it
             const DatabaseError e = errorOf([&] { q.applyUpdates(); });
             EXPECT_EQ(e.category(), ErrorCategory::RecordChanged) << e.what();
             EXPECT_TRUE(q.updatesPending());
             EXPECT_EQ(q.fieldByName("NOME").asString(), "Mudado");
             EXPECT_EQ(t.names(), "2=Nome 2;");
         }},
        // A constraint fails on the second of three cached rows: the caller rolls back, the
        // database is as before, the cache keeps all three, and once the user mends the key a
        // second save writes each row once.
        {"ApplyFailingMidwayKeepsTheCacheAndTheCallerRollsBack",
         [](EngineCases& t) {
             t.fill(1);
             Query& q = t.q();
             q.open();
             t.s->insertRow(20, "Vinte");
             t.s->insertRow(1, "Duplicado"); // key 1 exists
             t.s->insertRow(30, "Trinta");
             t.database().startTransaction();
             const DatabaseError e = errorOf([&] { q.applyUpdates(); });
             EXPECT_EQ(e.category(), ErrorCategory::UniqueViolation) << e.what();
             t.database().rollback();
             EXPECT_EQ(t.names(), "1=Nome 1;");
             EXPECT_TRUE(q.updatesPending());

             ASSERT_TRUE(q.moveTo(1));
             EXPECT_EQ(q.fieldByName("NOME").asString(), "Duplicado");
             q.edit();
             q.fieldByName("ID").setValue(2);
             q.post();
             t.s->save();
             EXPECT_EQ(t.names(), "1=Nome 1;2=Duplicado;20=Vinte;30=Trinta;");
         }},
        {"CancelUpdatesShowsTheRowsAsReadAndWritesNothing",
         [](EngineCases& t) {
             t.fill(3);
             Query& q = t.q();
             q.open();
             t.s->rename(1, "Mudado");
             ASSERT_TRUE(t.s->moveToId(2));
             q.deleteRecord();
             t.s->insertRow(10, "Dez");
             EXPECT_EQ(t.s->shown(), "1=Mudado;10=Dez;3=Nome 3;") << "a new row stands where it was typed";
             q.cancelUpdates();
             EXPECT_FALSE(q.updatesPending());
             EXPECT_EQ(t.s->shown(), "1=Nome 1;2=Nome 2;3=Nome 3;");
             t.s->save();
             EXPECT_EQ(t.names(), "1=Nome 1;2=Nome 2;3=Nome 3;");
         }},
        // Reopening the list (the screens' refresh) shows another session's changes and the
        // session's own saved ones; a list left open keeps what it read.
        {"RefreshShowsTheTableAsItIsNow",
         [](EngineCases& t) {
             t.fill(2);
             Query& q = t.q();
             q.open();
             q.fetchAll();
             auto other = t.engine->connect();
             testsupport::oracleExec(*other, "UPDATE ORBIS_MAT.T_TESTE SET NOME = 'De outro' WHERE ID = 2");
             testsupport::oracleExec(*other, "INSERT INTO ORBIS_MAT.T_TESTE (ID, NOME) VALUES (5, 'Cinco')");
             EXPECT_EQ(t.s->shown(), "1=Nome 1;2=Nome 2;");
             t.s->rename(1, "Meu");
             t.s->save();
             q.close();
             q.open();
             EXPECT_EQ(t.s->shown(), "1=Meu;2=De outro;5=Cinco;");
             EXPECT_FALSE(q.updatesPending());
         }},
        {"BlobModifiedFlagBelongsToTheRecordUntilCommitted",
         [](EngineCases& t) {
             t.fill(1);
             Query& q = t.q();
             q.open();
             EXPECT_FALSE(q.fieldByName("FOTO").blobModified());
             q.edit();
             q.fieldByName("FOTO").setValue(Value::blob({1, 2, 3}));
             EXPECT_TRUE(q.fieldByName("FOTO").blobModified());
             q.post();
             EXPECT_TRUE(q.fieldByName("FOTO").blobModified()) << "the flag belongs to the record until the cache is committed";
             q.applyUpdates();
             q.commitUpdates();
             EXPECT_FALSE(q.fieldByName("FOTO").blobModified());
             const auto foto = testsupport::oracleRows(t.engine->admin(), "SELECT FOTO FROM ORBIS_MAT.T_TESTE")[0][0];
             EXPECT_EQ(foto.asBytes(), (Bytes{1, 2, 3}));
         }},

        // --- faults of a save -----------------------------------------------------------------
        // Another session holds the row: the save waits as long as the session's lock timeout
        // allows, fails as locked, writes nothing and keeps the cache; once the lock is gone
        // the same save writes once. Both without a transaction of the caller's and within one.
        {"ApplyLockedByAnotherSessionKeepsTheCache",
         [](EngineCases& t) {
             t.fill(2);
             auto holder = t.engine->connect();
             Session mine(*t.engine, "Lock_Base", t.upd, 300);
             mine.q.open();
             mine.rename(1, "Um");
             t.engine->lockRow(*holder, "ORBIS_MAT.T_TESTE", "ID", Value(1));
             const auto start = std::chrono::steady_clock::now();
             DatabaseError e = errorOf([&] { mine.q.applyUpdates(); });
             const auto waited = std::chrono::steady_clock::now() - start;
             EXPECT_EQ(e.category(), ErrorCategory::Locked) << e.what();
             EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the lock was waited for";
             EXPECT_LT(waited, std::chrono::seconds(4)) << "and no longer than the session's lock timeout";
             // What the error window shows for it: the server's user message.
             EXPECT_EQ(testsupport::oracleRows(*mine.conn, "select orbis.pkg_erro.mensagem_erro(:1) from dual",
                                               {Value(std::string(e.what()))})[0][0]
                           .asString(),
                       "O registro está em uso por outro usuário.\nAguarde alguns instantes e tente novamente.");
             EXPECT_TRUE(mine.q.updatesPending());
             holder->rollback();
             EXPECT_EQ(t.names(), "1=Nome 1;2=Nome 2;");
             mine.q.applyUpdates();
             mine.q.commitUpdates();
             EXPECT_EQ(t.names(), "1=Um;2=Nome 2;");

             mine.insertRow(10, "Dez"); // applied before the locked row
             mine.rename(1, "Um de novo");
             t.engine->lockRow(*holder, "ORBIS_MAT.T_TESTE", "ID", Value(1));
             e = errorOf([&] { mine.save(); });
             EXPECT_EQ(e.category(), ErrorCategory::Locked) << e.what();
             EXPECT_FALSE(mine.conn->inTransaction());
             holder->rollback();
             EXPECT_EQ(t.names(), "1=Um;2=Nome 2;") << "the rolled back save left nothing";
             EXPECT_TRUE(mine.q.updatesPending());
             mine.save();
             EXPECT_EQ(t.names(), "1=Um de novo;2=Nome 2;10=Dez;");
         }},
        {"LockedRowMakesAStatementWaitThenFail",
         [](EngineCases& t) {
             t.fill(1);
             auto holder = t.engine->connect();
             auto waiter = t.engine->connect("ADMIN", 100);
             t.engine->lockRow(*holder, "ORBIS_MAT.T_TESTE", "ID", Value(1));
             const auto update = db::sql::translate("UPDATE ORBIS_MAT.T_TESTE SET NOME = 'Outro' WHERE ID = 1",
                                                    waiter->dialect())
                                     .at(0)
                                     .sql;
             const DatabaseError e = errorOf([&] { waiter->execute(update, {}); });
             EXPECT_EQ(e.category(), ErrorCategory::Locked) << e.engineCode() << " " << e.what();
             holder->rollback();
             EXPECT_EQ(waiter->execute(update, {}), 1);
             EXPECT_EQ(t.names(), "1=Outro;");
         }},
        // The session ends under the clerk: statements say the connection was lost (not some
        // other error), the save writes nothing and keeps the cache, a rollback has nothing to
        // undo, and the same edits saved in a new session land once.
        {"ConnectionLostIsToldAndTheSaveKeepsTheCache",
         [](EngineCases& t) {
             t.fill(2);
             Session mine(*t.engine, "Lost_Base", t.upd);
             mine.q.open();
             mine.rename(2, "Dois mudado");
             mine.insertRow(10, "Dez");
             if (!t.engine->endSession(*mine.conn))
                 GTEST_SKIP() << "the embedded engine's session lives in this process: nothing can end it from outside";
             bool told = false;
             for (int attempt = 0; attempt < 2 && !told; ++attempt) { // the first call may still find the socket open
                 try {
                     mine.conn->execute("SELECT 1", {});
                 } catch (const DatabaseError& e) {
                     EXPECT_EQ(e.category(), ErrorCategory::ConnectionLost) << e.engineCode() << " " << e.what();
                     told = true;
                 }
             }
             EXPECT_TRUE(told) << "the lost connection was not reported";
             const DatabaseError e = errorOf([&] { mine.save(); });
             EXPECT_EQ(e.category(), ErrorCategory::ConnectionLost) << e.what();
             EXPECT_NO_THROW(mine.database.rollback());
             EXPECT_FALSE(mine.conn->inTransaction());
             EXPECT_TRUE(mine.q.updatesPending());
             EXPECT_EQ(t.names(), "1=Nome 1;2=Nome 2;");

             Session again(*t.engine, "Again_Base", t.upd);
             again.q.open();
             again.rename(2, "Dois mudado");
             again.insertRow(10, "Dez");
             again.save();
             EXPECT_EQ(t.names(), "1=Nome 1;2=Dois mudado;10=Dez;");
         }},

        // --- statement faults -------------------------------------------------------------------
        statementFault("PrimaryKeyViolation",
                       "INSERT INTO ORBIS_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Outra')",
                       {C::UniqueViolation, "1555"}, {C::UniqueViolation, "23505"}),
        statementFault("UniqueViolation",
                       "UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET CODIGO_EMPRESA = 1 WHERE CODIGO_EMPRESA = 2",
                       {C::UniqueViolation, "2067"}, {C::UniqueViolation, "23505"}),
        statementFault("ForeignKeyViolation",
                       "INSERT INTO ORBIS_MAT.NOTA_ENTRADA_PARAMETROS (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA) "
                       "VALUES (900, 999)",
                       {C::ForeignKeyViolation, "787"}, {C::ForeignKeyViolation, "23503"}),
        statementFault("NotNullViolation", "INSERT INTO ORBIS_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (77)",
                       {C::NotNullViolation, "1299"}, {C::NotNullViolation, "23502"}),
        statementFault("CheckViolation", "UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET TOTAL_NOTA = 'X'",
                       {C::CheckViolation, "275"}, {C::CheckViolation, "23514"}),
        statementFault("ValueTooLarge",
                       "UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET MASCARA_NUMERO_DOCUMENTO = '" + std::string(31, '9')
                           + "'",
                       {C::ValueTooLarge, "275"}, {C::ValueTooLarge, "22001"}),
        // Too long for the column before the check of the values it may take.
        statementFault("ValueTooLargeBeforeTheValueList", "UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET PRAZO = 'II'",
                       {C::ValueTooLarge, "275"}, {C::ValueTooLarge, "22001"}),
        statementFault("NoSuchSequence", "SELECT ORBIS_MAT.SQ_NAO_EXISTE.NEXTVAL FROM DUAL",
                       {C::NoSuchObject, "51457"}, {C::NoSuchObject, "42P01"}),
        // The embedded engine tells a missing table or function only in its text.
        statementFault("NoSuchTable", "SELECT * FROM ORBIS_MAT.NAO_EXISTE", {C::Generic, "1"},
                       {C::NoSuchObject, "42P01"}),
        statementFault("NoSuchFunction", "SELECT NAO_EXISTE_FUNCAO(1) FROM DUAL", {C::Generic, "1"},
                       {C::NoSuchObject, "42883"}),
        // Each engine's parser words it its own way: the embedded one has no code of its own for it.
        statementFault("Syntax", "SELEC 1", {C::Generic, "1"}, {C::Syntax, "42601"}, true),
    };
}

std::vector<std::size_t> caseIndexes()
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cases().size(); ++i) out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineCases,
                         ::testing::Combine(::testing::ValuesIn(testsupport::engineKinds()),
                                            ::testing::ValuesIn(caseIndexes())),
                         [](const ::testing::TestParamInfo<EngineCases::ParamType>& p) {
                             return std::get<0>(p.param) + "_" + cases().at(std::get<1>(p.param)).name;
                         });

} // namespace
