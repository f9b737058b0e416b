// The edit screen's save and delete when the rollback after their failure fails too (the
// connection is gone, say): on every engine, the clerk is told the save's own error, the row
// is back as it was before the click (in edit with the values typed, or back in the list),
// and the table holds what it held.

#include "modal_driver.h"
#include "module_session.h"
#include "screens_fixture.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// A real session whose rollback, once done, reports the connection lost: neither engine
// fails a rollback on demand, and one that is gone tells nothing more than this.
class RollbackFails : public db::Connection {
public:
    explicit RollbackFails(std::unique_ptr<db::Connection> real) : real_(std::move(real)) {}
    db::Dialect dialect() const override { return real_->dialect(); }
    std::unique_ptr<db::Cursor> query(const std::string& sql, const std::vector<db::Value>& params,
                                      const db::QueryOptions& options) override
    {
        return real_->query(sql, params, options);
    }
    std::int64_t execute(const std::string& sql, const std::vector<db::Value>& params) override
    {
        return real_->execute(sql, params);
    }
    void begin() override { real_->begin(); }
    void commit() override { real_->commit(); }
    void rollback() override
    {
        real_->rollback();
        throw db::DatabaseError(db::ErrorCategory::ConnectionLost, "The connection to the server was lost", "08006",
                                "ROLLBACK");
    }
    bool inTransaction() const override { return real_->inTransaction(); }
    void savepoint(const std::string& name) override { real_->savepoint(name); }
    void releaseSavepoint(const std::string& name) override { real_->releaseSavepoint(name); }
    void rollbackToSavepoint(const std::string& name) override { real_->rollbackToSavepoint(name); }

private:
    std::unique_ptr<db::Connection> real_;
};

const char* const kOwnError = "Saldo insuficiente: o pedido 7 não pode ser gravado.";

struct Clerk {
    testsupport::EngineDb& engine;
    testsupport::ModuleSession session{engine, {.user = "ADMIN", .prepare = {}, .sync = true, .recordErrors = true}};
    db::Database database{"Falha_Base"};
    db::UpdateSql upd;
    db::Query q{"Falha_Base"};
    widgets::DataSource ds{nullptr, &q};
    testsupport::TF_TesteDetalhe detalhe{nullptr, &ds};

    explicit Clerk(testsupport::EngineDb& e) : engine(e)
    {
        engine.createTable("CREATE TABLE ORBIS_MAT.T_FALHA_TELA (CODIGO NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40) NOT NULL)");
        testsupport::oracleExec(engine.admin(), "INSERT INTO ORBIS_MAT.T_FALHA_TELA VALUES (10, 'Dez')");
        testsupport::oracleExec(engine.admin(), "INSERT INTO ORBIS_MAT.T_FALHA_TELA VALUES (20, 'Vinte')");
        database.connectionFactory = [&e](db::Database&) { return std::make_unique<RollbackFails>(e.connect()); };
        upd.modifySql = {"UPDATE ORBIS_MAT.T_FALHA_TELA SET CODIGO = :CODIGO, NOME = :NOME WHERE CODIGO = :OLD_CODIGO"};
        upd.deleteSql = {"DELETE FROM ORBIS_MAT.T_FALHA_TELA WHERE CODIGO = :OLD_CODIGO"};
        q.name = "Q_FalhaTela";
        q.cachedUpdates = true;
        q.updateObject = &upd;
        q.setSql({"SELECT CODIGO, NOME FROM ORBIS_MAT.T_FALHA_TELA", "ORDER BY CODIGO"});
        q.open();
        // The screen's own check at the end of the save, after the rows were written.
        detalhe.OnCommit = [](bool) { throw std::runtime_error(kOwnError); };
        session.answer = [](const widgets::MessageRequest&) { return int(widgets::Yes); };
    }
    ~Clerk()
    {
        q.close();
        database.close();
    }

    std::string table()
    {
        std::string s;
        for (const auto& r : testsupport::oracleRows(engine.admin(), "SELECT CODIGO, NOME FROM ORBIS_MAT.T_FALHA_TELA ORDER BY CODIGO"))
            s += r[0].asString() + "=" + r[1].asString() + ";";
        return s;
    }
};

TEST(DetailGridRollback, AFailedRollbackLeavesTheSavesOwnErrorAndTheRow)
{
    for (const std::string& kind : testsupport::engineKinds()) {
        SCOPED_TRACE(kind);
        if (auto engine = testsupport::openEngine(kind)) {
            SCOPED_TRACE("save");
            Clerk c(*engine);
            ASSERT_TRUE(c.q.moveTo(1));
            testsupport::ModalDriver d;
            bool editing = false, open = false, inTransaction = true;
            std::string nome;
            d.when<testsupport::TF_TesteDetalhe>([&](testsupport::TF_TesteDetalhe* t) {
                testsupport::type(t->EditNome, QStringLiteral("Vinte e um"));
                t->B_Grava->click();
                editing = t->MainTable->state() == db::DataSetState::Edit;
                nome = t->MainTable->fieldByName("NOME").asString();
                open = t->isVisible();
                inTransaction = t->MainTable->database().inTransaction();
                t->MainTable->cancelUpdates();
                t->B_Sair->click();
            });
            c.detalhe.AlteraRegistro(c.q);
            EXPECT_FALSE(d.timedOut);
            EXPECT_EQ(c.session.errors, std::vector<std::string>{kOwnError});
            EXPECT_TRUE(editing) << "back in edit";
            EXPECT_EQ(nome, "Vinte e um") << "the clerk's values are kept";
            EXPECT_TRUE(open);
            EXPECT_FALSE(inTransaction);
            EXPECT_EQ(c.table(), "10=Dez;20=Vinte;");
        }
        if (auto engine = testsupport::openEngine(kind)) {
            SCOPED_TRACE("delete");
            Clerk c(*engine);
            ASSERT_TRUE(c.q.moveTo(0));
            // What the list screen's delete button does.
            widgets::guarded(&c.detalhe, [&] { c.detalhe.ExcluiRegistro(c.q); });
            EXPECT_EQ(c.session.errors, std::vector<std::string>{kOwnError});
            EXPECT_FALSE(c.q.updatesPending());
            EXPECT_EQ(c.q.fetchedCount(), 2) << "the row is back in the list";
            EXPECT_EQ(c.q.fieldByName("CODIGO").asInteger(), 10);
            EXPECT_FALSE(c.database.inTransaction());
            EXPECT_EQ(c.table(), "10=Dez;20=Vinte;");
        }
    }
}

} // namespace
