// Transactions and savepoints as scope guards, on each engine: what a guard keeps and what it
// undoes, and that an error on its way out of a guarded scope is the one the caller gets, also
// when undoing on the way out fails.

#include "engines.h"

#include "db/error.h"
#include "db/transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testsupport;
using db::ErrorCategory;
using db::Savepoint;
using db::Transaction;
using db::Value;

namespace {

// The error of the work itself, told apart from anything the engine could throw.
struct WorkFailed : std::runtime_error {
    WorkFailed() : std::runtime_error("the work failed") {}
};

void createTable(EngineDb& e)
{
    db::Connection& a = e.admin();
    if (a.dialect() == db::Dialect::Postgres) {
        a.execute("CREATE TABLE orbis_mat.t_unidade (id numeric(10) PRIMARY KEY)", {});
        a.execute("GRANT SELECT, INSERT, UPDATE, DELETE ON orbis_mat.t_unidade TO orbis_user", {});
    } else {
        oracleExec(a, "CREATE TABLE ORBIS_MAT.T_UNIDADE (ID NUMBER(10) PRIMARY KEY)");
    }
}

std::vector<std::int64_t> ids(EngineDb& e)
{
    std::vector<std::int64_t> out;
    for (const auto& r : oracleRows(e.admin(), "SELECT ID FROM ORBIS_MAT.T_UNIDADE ORDER BY ID")) out.push_back(r[0].asInt());
    return out;
}

// A clerk's session and what a case does with it.
struct Session {
    EngineDb& engine;
    std::unique_ptr<db::Connection> c = engine.connect();

    void put(int id) { oracleExec(*c, "INSERT INTO ORBIS_MAT.T_UNIDADE (ID) VALUES (:1)", {Value(id)}); }

    // The server ends the session (PostgreSQL only), as an administrator or a crash would.
    void kill()
    {
        auto cur = c->query("SELECT pg_backend_pid()", {});
        std::vector<Value> row;
        ASSERT_TRUE(cur->fetch(row));
        engine.admin().execute("SELECT pg_terminate_backend($1::int, 10000)", {row.at(0)});
    }
};

struct Case {
    const char* name;
    bool postgresOnly;
    std::function<void(Session&)> work;
    bool failsWithWork; // the case's work ends by throwing WorkFailed
    std::vector<std::int64_t> kept;
};

} // namespace

TEST(ScopeGuards, KeepWhatIsFinishedAndUndoTheRest)
{
    const std::vector<Case> cases = {
        {"commit keeps", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             t.commit();
             EXPECT_FALSE(t.open());
             // A unit ends once.
             usageErrorOf([&] { t.commit(); });
         },
         false, {1}},
        {"a scope left without commit rolls back", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
         },
         false, {}},
        {"an error inside rolls back and reaches the caller", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             throw WorkFailed();
         },
         true, {}},
        {"explicit rollback", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             t.rollback();
             s.put(2); // no transaction: kept at once
         },
         false, {2}},
        {"a savepoint rolled back keeps the transaction's earlier and later work", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             {
                 Savepoint sp(*s.c, "sp");
                 s.put(2);
             }
             try {
                 Savepoint sp(*s.c, "sp");
                 s.put(3);
                 throw WorkFailed();
             } catch (const WorkFailed&) {
             }
             s.put(4);
             t.commit();
         },
         false, {1, 4}},
        {"nested savepoints: the inner one released, rolled back, and taken back with the outer one", false,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             Savepoint outer(*s.c, "outer");
             s.put(2);
             {
                 Savepoint inner(*s.c, "inner");
                 s.put(3);
                 inner.release();
             }
             {
                 Savepoint inner(*s.c, "inner");
                 s.put(4);
                 inner.rollback();
                 EXPECT_FALSE(inner.open());
             }
             outer.release();
             {
                 Savepoint again(*s.c, "again");
                 s.put(5);
                 {
                     Savepoint inner(*s.c, "inner");
                     s.put(6);
                     inner.release();
                 }
                 again.rollback(); // takes the released inner one's work with it
             }
             t.commit();
         },
         false, {1, 2, 3}},
        {"a savepoint outside a transaction: released, it is committed", false,
         [](Session& s) {
             Savepoint sp(*s.c, "alone");
             s.put(1);
             sp.release();
         },
         false, {1}},
        {"a savepoint outside a transaction: left, nothing stays", false,
         [](Session& s) {
             Savepoint sp(*s.c, "alone");
             s.put(1);
         },
         false, {}},
        {"the work ended the transaction itself and then failed: undoing the savepoint fails, the work's error wins",
         false,
         [](Session& s) {
             Transaction t(*s.c);
             Savepoint sp(*s.c, "sp");
             s.put(1);
             s.c->rollback();
             // What the savepoint's guard is about to do fails for real: the embedded engine
             // says it has no such savepoint, the server's session refuses the call itself.
             if (s.c->dialect() == db::Dialect::Postgres)
                 usageErrorOf([&] { s.c->rollbackToSavepoint("sp"); });
             else
                 errorOf([&] { s.c->rollbackToSavepoint("sp"); });
             throw WorkFailed();
         },
         true, {}},
        {"the session was lost and the work failed: undoing fails, the work's error wins", true,
         [](Session& s) {
             Transaction t(*s.c);
             Savepoint outer(*s.c, "outer");
             Savepoint inner(*s.c, "inner");
             s.put(1);
             s.kill();
             // An explicit rollback says it could not undo anything.
             EXPECT_EQ(errorOf([&] { inner.rollback(); }).category(), ErrorCategory::ConnectionLost);
             throw WorkFailed();
         },
         true, {}},
        {"a commit on a lost session is not taken for done", true,
         [](Session& s) {
             Transaction t(*s.c);
             s.put(1);
             s.kill();
             // COMMIT went out and no answer came: from here it may have landed or not.
             EXPECT_EQ(errorOf([&] { t.commit(); }).category(), ErrorCategory::OutcomeUnknown);
             EXPECT_TRUE(t.open());
         },
         false, {}},
    };

    for (auto& engine : engines()) {
        createTable(*engine);
        for (const Case& k : cases) {
            if (k.postgresOnly && engine->name() != "postgres") continue;
            SCOPED_TRACE(std::string(k.name) + " [" + engine->name() + "]");
            oracleExec(engine->admin(), "DELETE FROM ORBIS_MAT.T_UNIDADE");
            Session s{*engine};
            bool failed = false;
            try {
                k.work(s);
            } catch (const WorkFailed&) {
                failed = true;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "another error reached the caller: " << e.what();
            }
            EXPECT_EQ(failed, k.failsWithWork);
            EXPECT_FALSE(s.c->inTransaction()) << "the guards left a transaction counted as open";
            EXPECT_EQ(ids(*engine), k.kept);
        }
    }
}
