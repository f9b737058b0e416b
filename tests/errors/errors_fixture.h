#pragma once
// The module as load creates it (with the error window in place), its "Data_Base" attached
// to a session on one engine's demo database (engines.h): the embedded one always, and the
// test PostgreSQL server's when ORBIS_PG_CONNINFO names one. The error window is the
// installed handler, message boxes are recorded, and the helpers write inconsistencies the
// way the online accounting does.

#include "engines.h"
#include "modal_driver.h"

#include "foundation/data_module.h"
#include "shell/module.h"

#include "errors/erro.h"
#include "errors/processar_contabilizacao_inconsistencia.h"

#include "db/admin.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace errtest {

enum class Motor { Sqlite, Postgres };

inline const char* nome(Motor m) { return m == Motor::Sqlite ? "sqlite" : "postgres"; }

// The engines a test runs on: the embedded one always, PostgreSQL when a server is given.
inline std::vector<Motor> motores()
{
    std::vector<Motor> m{Motor::Sqlite};
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (pg && *pg) m.push_back(Motor::Postgres);
    return m;
}

// A session on a fresh demo database of the engine (the shared one of engines.h): on the
// embedded engine the administrator user's, on the server the database owner's.
class Banco {
public:
    explicit Banco(Motor m)
        : motor_(m)
        , engine_(testsupport::openEngine(nome(m)))
        , conn_(engine_->connect(m == Motor::Sqlite ? "ADMIN" : ""))
    {
    }
    ~Banco() { conn_.reset(); }
    Motor motor() const { return motor_; }
    db::Connection& conn() { return *conn_; }
    // Ends the session as a lost connection would, keeping the object.
    void encerraSessao() { conn_->execute("SELECT pg_terminate_backend(pg_backend_pid())", {}); }
    // Ends it from another session, unknown to this one until its next statement.
    void encerraPorFora() { engine_->endSession(*conn_); }

private:
    Motor motor_;
    std::unique_ptr<testsupport::EngineDb> engine_;
    std::unique_ptr<db::Connection> conn_;
};

// Runs the deferred deletions the module asked for (released screens).
inline void liberaPendentes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Fixture {
    Banco banco;
    std::vector<widgets::MessageRequest> caixas;

    explicit Fixture(Motor m)
        : banco(m)
    {
        shell::InicializaModulo();
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            caixas.push_back(r);
            return int(widgets::Ok);
        });
        db::Database& d = DataModule_Library->Database1;
        d.close();
        d.attach(&banco.conn());
        foundation::factories().installErrorHandler();
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(1);
    }
    ~Fixture()
    {
        liberaPendentes();
        widgets::Dialogs::setMessageAnswer(nullptr);
        widgets::setApplicationExceptionHandler(nullptr);
        if (DataModule_Library) {
            DataModule_Library->Database1.close();
            DataModule_Library->siLangDispatcher_Main->setActiveLanguage(1);
        }
    }

    TF_Erro& erro() { return *qobject_cast<TF_Erro*>(F_Erro.data()); }
    TDataModule_Library& dm() { return *DataModule_Library; }

    void exec(const std::string& oracle, const std::vector<std::pair<std::string, db::Value>>& params = {})
    {
        db::Query q("Data_Base");
        q.setSqlText(oracle);
        for (const auto& [n, v] : params) q.paramByName(n).setValue(v);
        q.execSql();
    }
    db::Value scalar(const std::string& oracle, const std::vector<std::pair<std::string, db::Value>>& params = {})
    {
        db::Query q("Data_Base");
        q.setSqlText(oracle);
        for (const auto& [n, v] : params) q.paramByName(n).setValue(v);
        q.open();
        return q.isEmpty() ? db::Value() : q.field(0).value();
    }

    // An inconsistency found by the accounting, waiting to be recorded (each engine names the
    // adding routine its own way).
    void pendente(int empresa, double data, const std::string& chave, const std::string& especie,
                  const std::string& documento, const std::string& descricao)
    {
        const std::string rotina = banco.motor() == Motor::Sqlite ? "adiciona_inconsistencia" : "registra_inconsistencia";
        exec("BEGIN ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL." + rotina + "(:e, :d, :c, :es, :doc, :descr); END;",
             {{"e", db::Value(empresa)},
              {"d", db::Value::dateTime(data)},
              {"c", db::Value(chave)},
              {"es", db::Value(especie)},
              {"doc", db::Value(documento)},
              {"descr", db::Value(descricao)}});
    }
    // Rows straight into the table, as a recording would leave them.
    void gravadas(int n)
    {
        db::Database& d = dm().Database1;
        d.startTransaction();
        db::Query q("Data_Base");
        q.setSqlText("insert into orbis_fis.inconsistencia_contabilizacao "
                     "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
                     "values (:e, :d, :c, 'NFE', :doc, :descr)");
        for (int i = 0; i < n; ++i) {
            q.paramByName("e").setValue(db::Value(1 + i % 3));
            q.paramByName("d").setValue(db::Value::dateTime(db::encodeDate(2024, 3, 1 + i % 28)));
            q.paramByName("c").setValue(db::Value(std::to_string(1000 + i)));
            q.paramByName("doc").setValue(db::Value("DOC-" + std::to_string(i)));
            q.paramByName("descr").setValue(db::Value("Conta contábil não encontrada " + std::to_string(i)));
            q.execSql();
        }
        d.commit();
    }
    std::int64_t linhasGravadas()
    {
        return scalar("select count(*) n from orbis_fis.inconsistencia_contabilizacao").asInt(-1);
    }

    // An accounting error, as the posting that failed raises it.
    static std::exception_ptr erroContabil()
    {
        return std::make_exception_ptr(std::runtime_error(
            "ORA-20100: CTB_ONLINE - lançamento contábil rejeitado\nORA-06512: at \"ORBIS_FIS.PKG_CONTABIL\", line 10"));
    }
};

} // namespace errtest
