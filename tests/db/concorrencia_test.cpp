// Two clerks on one row, each in a session of their own, on each engine. Both read the row;
// the first saves a change or a delete; then the second saves theirs. The second save must
// not write over the first nor delete it: it is refused with the record-changed message,
// writes nothing, leaves no transaction open and keeps the second clerk's edit, and a refresh
// shows the first clerk's change (after which the second clerk's save goes through).

#include "engines.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

using namespace testsupport;
using db::Value;

namespace {

const char* kMensagem = "O registro foi alterado ou excluído por outro usuário.\n"
                        "Feche a tela e abra-a novamente para ver os dados atuais.";

const double kData = db::encodeDateTime(2024, 3, 5, 14, 7, 9);
const char* kColunas = "ID, CODIGO_EMPRESA, NOME, VALOR, DATA, OBS, FOTO";

// A table with a text, a number with decimals, a date, a memo and a blob. The list reads it
// joined with the company (RAZAO_SOCIAL) and with an expression (DOBRO): neither is the table's.
void criaTabela(EngineDb& e)
{
    e.createTable("CREATE TABLE ORBIS_MAT.T_BALCAO (ID NUMBER(10) PRIMARY KEY, CODIGO_EMPRESA NUMBER(4), "
                  "NOME VARCHAR2(40), VALOR NUMBER(15,2), DATA DATE, OBS CLOB, FOTO BLOB)");
}

void preencheTabela(EngineDb& e)
{
    oracleExec(e.admin(), "DELETE FROM ORBIS_MAT.T_BALCAO");
    oracleExec(e.admin(), "UPDATE ORBIS_FIS.EMPRESA SET RAZAO_SOCIAL = 'Comércio São João Ltda' WHERE CODIGO_EMPRESA = 1");
    for (int id : {1, 2})
        oracleExec(e.admin(),
                   std::string("INSERT INTO ORBIS_MAT.T_BALCAO (") + kColunas + ") VALUES (:1, :2, :3, :4, :5, :6, :7)",
                   {Value(id), Value(1), Value(id == 1 ? "Um" : "Dois"), Value(10.5 * id), Value::dateTime(kData),
                    Value("Observação da linha " + std::to_string(id)), Value::blob({1, 2, 0, 3})});
}

std::string texto(const std::vector<Value>& linha)
{
    std::string s;
    for (const Value& v : linha) s += v.asString() + "|";
    return s;
}

// The table as the database holds it.
std::string tabela(EngineDb& e)
{
    std::string s;
    for (const auto& r : oracleRows(e.admin(), std::string("SELECT ") + kColunas + " FROM ORBIS_MAT.T_BALCAO ORDER BY ID"))
        s += texto(r) + "\n";
    return s;
}

std::string linhaNoBanco(EngineDb& e, int id)
{
    const Rows r = oracleRows(e.admin(),
                              std::string("SELECT ") + kColunas + " FROM ORBIS_MAT.T_BALCAO WHERE ID = :1", {Value(id)});
    return r.empty() ? std::string() : texto(r[0]);
}

// What one clerk does to a row: change some columns, or (no values) delete it.
struct Acao {
    int id = 1;
    std::vector<std::pair<const char*, Value>> valores;
};
Acao altera(std::vector<std::pair<const char*, Value>> valores, int id = 1) { return Acao{id, std::move(valores)}; }
Acao exclui(int id = 1) { return Acao{id, {}}; }

// A clerk's session: a connection of its own, a database component attached to it and the
// list's query with cached updates, written by an update object as the screens write theirs.
struct Balconista {
    std::unique_ptr<db::Connection> conn;
    db::Database database;
    db::Query q;

    Balconista(EngineDb& e, const std::string& alias, db::UpdateSql& upd)
        : conn(e.connect("ADMIN"))
        , database(alias)
        , q(alias)
    {
        database.attach(conn.get());
        oracleExec(*conn, "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(1); END;");
        q.name = "Q_Balcao";
        q.cachedUpdates = true;
        q.updateObject = &upd;
        q.setSql({"SELECT * FROM (", "SELECT B.*, E.RAZAO_SOCIAL, B.VALOR * 2 DOBRO",
                  "FROM ORBIS_MAT.T_BALCAO B, ORBIS_FIS.EMPRESA E", "WHERE B.CODIGO_EMPRESA = E.CODIGO_EMPRESA",
                  "ORDER BY B.ID", ")"});
        q.open();
    }
    ~Balconista() { database.close(); }

    bool vaiPara(int id)
    {
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("ID").asInteger() == id) return true;
        return false;
    }
    void faz(const Acao& a)
    {
        ASSERT_TRUE(vaiPara(a.id));
        if (a.valores.empty()) {
            q.deleteRecord();
            return;
        }
        q.edit();
        for (const auto& [campo, valor] : a.valores) q.fieldByName(campo).setValue(valor);
        q.post();
    }
    // As the edit screen saves: apply and commit in one transaction, rolled back on failure.
    void grava()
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
    // The row as this clerk's list shows it, in the table's columns; empty when it is not there.
    std::string linha(int id)
    {
        if (!vaiPara(id)) return {};
        std::vector<Value> v;
        for (const char* c : {"ID", "CODIGO_EMPRESA", "NOME", "VALOR", "DATA", "OBS", "FOTO"})
            v.push_back(q.fieldByName(c).value());
        return texto(v);
    }
    // The message the user gets for an error: the server's user message function, as the
    // error window asks it.
    std::string mensagem(const std::string& erro)
    {
        db::Query m(database.databaseName());
        m.setSqlText("select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual");
        m.param(0).setValue(Value(erro));
        m.open();
        return m.field(0).asString();
    }
};

struct Balcao {
    db::UpdateSql upd;
    Balcao()
    {
        upd.insertSql = {"INSERT INTO ORBIS_MAT.T_BALCAO (ID, CODIGO_EMPRESA, NOME, VALOR, DATA, OBS, FOTO)",
                         "VALUES (:ID, :CODIGO_EMPRESA, :NOME, :VALOR, :DATA, :OBS, :FOTO)"};
        upd.modifySql = {"UPDATE ORBIS_MAT.T_BALCAO SET", "  ID = :ID, CODIGO_EMPRESA = :CODIGO_EMPRESA, NOME = :NOME,",
                         "  VALOR = :VALOR, DATA = :DATA, OBS = :OBS, FOTO = :FOTO", "WHERE", "  ID = :OLD_ID"};
        // Oracle's DELETE without FROM, as some screens write it.
        upd.deleteSql = {"DELETE ORBIS_MAT.T_BALCAO", "WHERE ID = :OLD_ID"};
    }
};

} // namespace

TEST(DoisBalconistas, OSegundoNaoGravaPorCimaDoPrimeiro)
{
    struct Caso {
        const char* nome;
        Acao primeiro; // saved first
        Acao segundo;  // read before the first save, saved after it
    };
    const double umSegundo = 1.0 / 86400;
    const Caso casos[] = {
        {"alteração e alteração da mesma coluna", altera({{"NOME", Value("Nome de A")}}), altera({{"NOME", Value("Nome de B")}})},
        {"alteração e alteração de colunas diferentes", altera({{"VALOR", Value(99.25)}}), altera({{"NOME", Value("Nome de B")}})},
        {"a data mudou um segundo", altera({{"DATA", Value::dateTime(kData + umSegundo)}}), altera({{"VALOR", Value(1.5)}})},
        {"o memo mudou", altera({{"OBS", Value("Outra observação")}}), altera({{"NOME", Value("Nome de B")}})},
        {"o blob mudou", altera({{"FOTO", Value::blob({1, 2, 0, 4})}}), altera({{"NOME", Value("Nome de B")}})},
        {"um valor passou a nulo", altera({{"VALOR", Value()}}), altera({{"NOME", Value("Nome de B")}})},
        {"alteração e exclusão", altera({{"NOME", Value("Nome de A")}}), exclui()},
        {"exclusão e alteração", exclui(), altera({{"NOME", Value("Nome de B")}})},
        {"exclusão e exclusão", exclui(), exclui()},
    };
    Balcao balcao;
    for (auto& engine : engines()) {
        criaTabela(*engine);
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " [" + engine->name() + "]");
            preencheTabela(*engine);
            Balconista a(*engine, "Balcao_A", balcao.upd), b(*engine, "Balcao_B", balcao.upd);
            const std::string antes = tabela(*engine);
            a.faz(c.primeiro);
            a.grava();
            const std::string depoisDoPrimeiro = tabela(*engine);
            ASSERT_NE(depoisDoPrimeiro, antes) << "the first clerk's save landed";

            b.faz(c.segundo);
            const db::DatabaseError e = errorOf([&] { b.grava(); });
            EXPECT_EQ(e.category(), db::ErrorCategory::RecordChanged) << e.what();
            EXPECT_EQ(b.mensagem(e.what()), kMensagem);
            EXPECT_EQ(tabela(*engine), depoisDoPrimeiro) << "the second save wrote nothing";
            EXPECT_FALSE(b.conn->inTransaction());

            // The second clerk's cache still holds what they did.
            EXPECT_TRUE(b.q.updatesPending());
            const int id = c.segundo.id;
            if (c.segundo.valores.empty()) {
                EXPECT_FALSE(b.vaiPara(id)) << "the delete is still pending in the cache";
            } else {
                ASSERT_TRUE(b.vaiPara(id));
                EXPECT_EQ(b.q.updateStatus(), db::UpdateStatus::Modified);
                for (const auto& [campo, valor] : c.segundo.valores)
                    EXPECT_EQ(b.q.fieldByName(campo).value(), valor) << campo;
            }

            // A refresh shows the first clerk's change; from there the second clerk's save goes through.
            b.q.close();
            b.q.open();
            EXPECT_EQ(b.linha(id), linhaNoBanco(*engine, id));
            if (linhaNoBanco(*engine, id).empty()) continue;
            b.faz(c.segundo);
            b.grava();
            if (c.segundo.valores.empty()) EXPECT_EQ(linhaNoBanco(*engine, id), "");
            else EXPECT_EQ(linhaNoBanco(*engine, id), b.linha(id));
        }
    }
}

// The second clerk saves while the first clerk's save is still inside its transaction: the
// second waits for the row (the server's row lock, the embedded engine's write lock) and then
// sees the change the first committed, also when it saves outside a transaction. A check that
// read the row without waiting would find it as it was, and the second save would write over
// the first once the lock came free (or, on the embedded engine, fail as locked).
TEST(DoisBalconistas, OSegundoEsperaOPrimeiroTerminarEVeSuaMudanca)
{
    Balcao balcao;
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        criaTabela(*engine);
        for (const auto& [segundo, semTransacao] : {std::pair{altera({{"VALOR", Value(1.25)}}), false},
                                                    std::pair{exclui(), false}, std::pair{altera({{"VALOR", Value(1.25)}}), true}}) {
            SCOPED_TRACE(std::string(segundo.valores.empty() ? "exclusão" : "alteração")
                         + (semTransacao ? ", gravada sem transação" : ""));
            preencheTabela(*engine);
            Balconista a(*engine, "Balcao_A", balcao.upd), b(*engine, "Balcao_B", balcao.upd);
            a.faz(altera({{"NOME", Value("Nome de A")}}));
            b.faz(segundo);
            a.database.startTransaction();
            a.q.applyUpdates(); // the row is A's until A commits

            db::ErrorCategory categoria = db::ErrorCategory::Generic;
            bool gravou = false;
            const auto inicio = std::chrono::steady_clock::now();
            std::chrono::steady_clock::duration espera{};
            // Named captures: clang before 16 (Debian 12's clang-tidy) cannot capture a structured binding.
            std::thread t([&, direto = semTransacao] {
                try {
                    if (direto) b.q.applyUpdates();
                    else b.grava();
                    gravou = true;
                } catch (const db::DatabaseError& e) {
                    categoria = e.category();
                }
                espera = std::chrono::steady_clock::now() - inicio;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            a.database.commit();
            a.q.commitUpdates();
            t.join();

            EXPECT_FALSE(gravou);
            EXPECT_EQ(categoria, db::ErrorCategory::RecordChanged);
            EXPECT_GE(espera, std::chrono::milliseconds(250)) << "the second save waited for the first";
            const Rows r = oracleRows(engine->admin(), "SELECT NOME, VALOR FROM ORBIS_MAT.T_BALCAO WHERE ID = 1");
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0][0].asString(), "Nome de A");
            EXPECT_EQ(r[0][1].asFloat(), 10.5);
        }
    }
}

// What is not someone else's change of the row: a change of another row, of the joined
// company's name or of what an expression shows, and the clerk's own earlier save. None of
// them stops a save; numbers, dates, empty text and binary read back as they were written.
TEST(DoisBalconistas, SoAsColunasDaTabelaNaLinhaContam)
{
    Balcao balcao;
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        criaTabela(*engine);
        preencheTabela(*engine);
        Balconista a(*engine, "Balcao_A", balcao.upd), b(*engine, "Balcao_B", balcao.upd);

        a.faz(altera({{"NOME", Value("Outra linha")}}, 2));
        a.grava();
        oracleExec(engine->admin(), "UPDATE ORBIS_FIS.EMPRESA SET RAZAO_SOCIAL = 'Outro nome' WHERE CODIGO_EMPRESA = 1");
        b.faz(altera({{"RAZAO_SOCIAL", Value("Escrito na lista")}, {"DOBRO", Value(7.0)}, {"NOME", Value("Nome de B")}}));
        b.grava();
        EXPECT_EQ(oracleRows(engine->admin(), "SELECT NOME FROM ORBIS_MAT.T_BALCAO WHERE ID = 1")[0][0].asString(),
                  "Nome de B");

        // The same clerk saves the row again and again without reading it anew.
        const std::vector<std::vector<std::pair<const char*, Value>>> vezes = {
            {{"VALOR", Value(2.75)}, {"DATA", Value::dateTime(db::encodeDateTime(2025, 1, 31, 23, 59, 59))},
             {"OBS", Value("")}, {"FOTO", Value::blob({0, 0, 255})}},
            {{"VALOR", Value(std::int64_t(3))}, {"NOME", Value("")}, {"FOTO", Value()}},
            {{"VALOR", Value("12.75")}, {"NOME", Value("Última")}},
            {{"NOME", Value("Depois da última")}},
        };
        for (const auto& valores : vezes) {
            b.faz(altera(valores));
            EXPECT_NO_THROW(b.grava());
        }
        EXPECT_EQ(oracleRows(engine->admin(), "SELECT NOME, VALOR FROM ORBIS_MAT.T_BALCAO WHERE ID = 1")[0][0].asString(),
                  "Depois da última");
        // and deletes it, still without reading it anew.
        b.faz(exclui());
        EXPECT_NO_THROW(b.grava());
        EXPECT_EQ(linhaNoBanco(*engine, 1), "");
    }
}
