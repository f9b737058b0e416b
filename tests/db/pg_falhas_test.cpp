// Faults on the PostgreSQL server met while a clerk works: each one leaves the table exactly
// as it was before the save or exactly as the save makes it, the clerk's values stay in the
// query's cache with the record back in edit, the error says what happened, and saving again
// once the fault is gone writes once.

#include "pg_test_support.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <chrono>
#include <functional>
#include <thread>

using db::ErrorCategory;
using db::Value;
using pgtest::all;
using pgtest::one;
using namespace std::chrono_literals;

namespace {

// The clerk's table. Its unique code is checked at COMMIT; two triggers let a case make the
// write or the COMMIT slow (seconds in falha_demora), which is when a fault is let loose.
const char* const kTabela[] = {R"SQL(
CREATE TABLE orbis_mat.falha (
    id     integer PRIMARY KEY,
    codigo integer NOT NULL CONSTRAINT falha_codigo_uk UNIQUE DEFERRABLE INITIALLY DEFERRED,
    nome   varchar(20)))SQL",
    "CREATE TABLE orbis_mat.falha_demora (na_escrita float8 NOT NULL, no_commit float8 NOT NULL)",
    "INSERT INTO orbis_mat.falha_demora VALUES (0, 0)",
    R"SQL(CREATE FUNCTION orbis_mat.falha_demora_escrita() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN PERFORM pg_sleep(na_escrita) FROM orbis_mat.falha_demora; RETURN NEW; END $$)SQL",
    R"SQL(CREATE FUNCTION orbis_mat.falha_demora_commit() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN PERFORM pg_sleep(no_commit) FROM orbis_mat.falha_demora; RETURN NULL; END $$)SQL",
    R"SQL(CREATE TRIGGER falha_escrita BEFORE INSERT OR UPDATE ON orbis_mat.falha
    FOR EACH ROW EXECUTE FUNCTION orbis_mat.falha_demora_escrita())SQL",
    R"SQL(CREATE CONSTRAINT TRIGGER falha_commit AFTER INSERT OR UPDATE ON orbis_mat.falha
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION orbis_mat.falha_demora_commit())SQL",
    "INSERT INTO orbis_mat.falha SELECT g, g, 'Nome ' || g FROM generate_series(1, 150) g",
};

constexpr int kLinhas = 150;

// One clerk's session: the list's query with cached updates over the clerk's connection.
struct Balcao {
    std::unique_ptr<db::Connection> conn;
    db::Database banco;
    db::UpdateSql upd;
    db::Query q;
    std::int64_t pid = 0;
    // Work the edit screen may do in the save's transaction before the COMMIT.
    std::function<void()> antesDoCommit = [] {};
    // Where a fault may strike after the save failed, before its rollback.
    std::function<void()> depoisDaFalha = [] {};

    Balcao(std::unique_ptr<db::Connection> c, const std::string& alias)
        : conn(std::move(c)), banco(alias), q(alias)
    {
        pid = one(*conn, "SELECT pg_backend_pid()").asInt();
        banco.attach(conn.get());
        upd.insertSql = {"insert into orbis_mat.falha (id, codigo, nome) values (:id, :codigo, :nome)"};
        upd.modifySql = {"update orbis_mat.falha set id = :id, codigo = :codigo, nome = :nome where id = :old_id"};
        upd.deleteSql = {"delete from orbis_mat.falha where id = :old_id"};
        q.name = "Q_Falha";
        q.cachedUpdates = true;
        q.updateObject = &upd;
        q.setSql({"select id, codigo, nome from orbis_mat.falha", "order by id"});
    }

    // Row 2 renamed and posted to the cache, then a new row typed in and not yet posted.
    void edita()
    {
        q.open();
        ASSERT_TRUE(q.moveTo(1));
        q.edit();
        q.fieldByName("NOME").setValue(Value("Dois mudado"));
        q.post();
        q.insert();
        q.fieldByName("ID").setValue(Value(500));
        q.fieldByName("CODIGO").setValue(Value(500));
        q.fieldByName("NOME").setValue(Value("Novo"));
    }

    // What the edit screen's save (TF_DetailGrid2::Grava) does: one transaction, and on
    // failure a rollback and the record back in edit.
    void grava()
    {
        db::Database& d = q.database();
        if (!d.inTransaction()) d.startTransaction();
        try {
            q.post();
            q.applyUpdates();
            antesDoCommit();
            if (d.inTransaction()) d.commit();
        } catch (...) {
            depoisDaFalha();
            if (d.inTransaction()) d.rollback();
            q.edit();
            throw;
        }
        q.commitUpdates();
    }

    // The clerk's values where the query keeps them.
    std::string emEdicao()
    {
        return q.fieldByName("ID").asString() + "|" + q.fieldByName("CODIGO").asString() + "|"
            + q.fieldByName("NOME").asString();
    }
    std::string nomeNoCache(int id)
    {
        for (int r = 0; r < 4; ++r)
            if (q.valueAt(r, 0).asInt() == id) return q.valueAt(r, 2).asString();
        return "?";
    }
};

std::string tabela(db::Connection& c)
{
    std::string s;
    for (const auto& r : all(c, "SELECT id, codigo, nome FROM orbis_mat.falha ORDER BY id"))
        s += r[0].asString() + "|" + r[1].asString() + "|" + r[2].asString() + ";";
    return s;
}

// What the error window is given to show: the server's message for the error's text.
std::string mensagemDoServidor(db::Connection& c, const std::string& texto)
{
    const auto st = pgtest::oracle("select orbis.pkg_erro.mensagem_erro(:1) from dual");
    return one(c, st.sql, {Value(texto)}).asString();
}

// Leaves the transaction in progress failed, as a statement that ends the savepoint the
// engine runs it under does: the engine's own release then fails outside any savepoint.
void falhaPorFora(db::Connection& c)
{
    try {
        c.execute("RELEASE SAVEPOINT \"db$stmt\"", {});
    } catch (const db::DatabaseError&) {
        // Swallowed, as careless code would.
    }
}

class PgFalhas : public pgtest::PgDatabase {
protected:
    void SetUp() override
    {
        pgtest::PgDatabase::SetUp();
        if (IsSkipped()) return;
        for (const char* sql : kTabela) owner->execute(sql, {});
        antes = tabela(*owner);
        depois = antes;
        const std::string dois = "2|2|Nome 2;";
        depois.replace(depois.find(dois), dois.size(), "2|2|Dois mudado;");
        depois += "500|500|Novo;";
    }

    std::unique_ptr<Balcao> balcao(int lockTimeoutMs = 5000)
    {
        static int serial = 0;
        return std::make_unique<Balcao>(connect({}, lockTimeoutMs), "Falhas_" + std::to_string(++serial));
    }

    std::string antes, depois;
};

// Ends a session's server process from another session, at once or once it sleeps in a
// trigger (the write or the COMMIT being at work).
class Encerra {
public:
    Encerra(std::unique_ptr<db::Connection> juiz, std::int64_t pid) : juiz_(std::move(juiz)), pid_(pid) {}
    ~Encerra() { espera(); }
    void agora()
    {
        // With a wait: the process is gone when the call returns.
        juiz_->execute("SELECT pg_terminate_backend($1::int, 10000)", {Value(pid_)});
    }
    void quandoDormir()
    {
        t_ = std::thread([this] {
            for (int i = 0; i < 2000; ++i) {
                try {
                    if (one(*juiz_, "SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int AND wait_event = 'PgSleep'",
                            {Value(pid_)})
                            .asInt()
                        > 0) {
                        agora();
                        return;
                    }
                } catch (...) {
                    return;
                }
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    void espera()
    {
        if (t_.joinable()) t_.join();
    }

private:
    std::unique_ptr<db::Connection> juiz_;
    std::int64_t pid_;
    std::thread t_;
};

using Demora = std::pair<double, double>; // seconds in the write, at the COMMIT

struct Caso {
    const char* nome;
    Demora demora;
    // Sets the fault loose on the clerk's session (after the clerk's edit, before the save).
    std::function<void(Balcao&, Encerra&)> arma;
    ErrorCategory categoria;
    const char* codigo; // the engine's code, where it says something of its own
    // The server's message for the error; empty where the server cannot be asked (the
    // session is gone) or has nothing of its own, and the error window speaks for itself.
    std::string mensagem;
    // The clerk's session ends with the fault: the save is tried again in the same session
    // (and refused), then in a new one.
    bool sessaoPerdida = false;
    // Takes the fault away, for the second save in the same session.
    std::function<void(Balcao&)> desarma = [](Balcao&) {};
};

TEST_F(PgFalhas, FalhaNaGravacaoNaoPerdeNadaENaoDuplica)
{
    const std::string emUso = "O registro está em uso por outro usuário.\nAguarde alguns instantes e tente novamente.";
    std::unique_ptr<db::Connection> trava; // another clerk's session, in a transaction
    auto prendeLinha2 = [&] {
        trava = connect();
        trava->begin();
        trava->execute("SELECT 1 FROM orbis_mat.falha WHERE id = 2 FOR UPDATE", {});
    };
    auto solta = [&](Balcao&) { trava.reset(); };
    const Caso casos[] = {
        {"processo encerrado durante a escrita", {30, 0}, [](Balcao&, Encerra& e) { e.quandoDormir(); },
         ErrorCategory::ConnectionLost, "", "", true},
        {"processo encerrado entre a escrita e o COMMIT", {0, 0},
         [](Balcao& b, Encerra& e) { b.antesDoCommit = [&e] { e.agora(); }; }, ErrorCategory::OutcomeUnknown, "08007",
         "", true},
        {"processo encerrado durante o COMMIT", {0, 30}, [](Balcao&, Encerra& e) { e.quandoDormir(); },
         ErrorCategory::OutcomeUnknown, "08007", "", true},
        // Code in the transaction that swallowed the error of the statement that found the
        // session gone: the save must not take the lost work for saved.
        {"sessão perdida sem aviso antes do COMMIT", {0, 0},
         [](Balcao& b, Encerra& e) {
             b.antesDoCommit = [&] {
                 e.agora();
                 try {
                     one(*b.conn, "SELECT 1");
                 } catch (const db::DatabaseError&) {
                 }
             };
         },
         ErrorCategory::ConnectionLost, "08003", "", true},
        {"tempo limite de instrução na escrita", {30, 0},
         [](Balcao& b, Encerra&) { b.conn->execute("SET statement_timeout = 300", {}); }, ErrorCategory::Cancelled,
         "57014", "", false, [](Balcao& b) { b.conn->execute("SET statement_timeout = 0", {}); }},
        // A row held by another session: on each engine in engine_cases_test.cpp.
        {"chave esperada de outra sessão no COMMIT", {0, 0},
         [&](Balcao&, Encerra&) {
             trava = connect();
             trava->begin();
             trava->execute("INSERT INTO orbis_mat.falha VALUES (900, 500, 'Outra')", {});
         },
         ErrorCategory::Locked, "55P03", emUso, false, solta},
        // The rollback finds the session gone: the record is back in edit all the same, and
        // the clerk hears why the save failed; the next action tells of the loss.
        {"processo encerrado depois da falha, antes do ROLLBACK", {0, 0},
         [&](Balcao& b, Encerra& e) {
             prendeLinha2();
             b.depoisDaFalha = [&e] { e.agora(); };
         },
         ErrorCategory::Locked, "55P03", emUso, true, solta},
        {"restrição adiada recusada no COMMIT", {0, 0},
         [](Balcao& b, Encerra&) { b.q.fieldByName("CODIGO").setValue(Value(3)); }, ErrorCategory::UniqueViolation,
         "23505", "Já existe um registro com estes dados (falha_codigo_uk).\nVerifique os valores informados.", false,
         [](Balcao& b) { b.q.fieldByName("CODIGO").setValue(Value(500)); }},
        {"COMMIT respondido com ROLLBACK", {0, 0},
         [](Balcao& b, Encerra&) { b.antesDoCommit = [&b] { falhaPorFora(*b.conn); }; }, ErrorCategory::Generic,
         "25P02",
         "Ocorreu um erro no banco de dados:\nThe transaction had already failed and was rolled back at COMMIT: "
         "nothing of it was saved\nUse \"Copiar informações técnicas\" e envie o texto ao suporte.",
         false, [](Balcao& b) { b.antesDoCommit = [] {}; }},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        owner->execute("UPDATE orbis_mat.falha_demora SET na_escrita = $1, no_commit = $2",
                       {Value(k.demora.first), Value(k.demora.second)});
        // The lock cases wait 300 ms for a lock, as the connection's parameters ask.
        auto b = balcao(k.categoria == ErrorCategory::Locked ? 300 : 5000);
        Encerra encerra(connect(), b->pid);
        b->edita();
        k.arma(*b, encerra);
        const auto inicio = std::chrono::steady_clock::now();
        try {
            b->grava();
            ADD_FAILURE() << "the save went through";
        } catch (const db::DatabaseError& e) {
            const auto levou = std::chrono::steady_clock::now() - inicio;
            EXPECT_EQ(e.category(), k.categoria) << e.engineCode() << " " << e.what();
            if (*k.codigo) {
                EXPECT_EQ(e.engineCode(), k.codigo) << e.what();
            }
            if (!k.mensagem.empty()) {
                EXPECT_EQ(mensagemDoServidor(*owner, e.what()), k.mensagem) << e.what();
            }
            if (k.categoria == ErrorCategory::Locked) {
                EXPECT_GE(levou, 250ms) << "the lock was waited for";
                EXPECT_LT(levou, 4s) << "and no longer than the connection's lock timeout";
            }
        }
        encerra.espera();
        owner->execute("UPDATE orbis_mat.falha_demora SET na_escrita = 0, no_commit = 0", {});
        EXPECT_EQ(tabela(*owner), antes) << "nothing of the save is in the table";
        EXPECT_EQ(b->q.state(), db::DataSetState::Edit) << "the record is back in edit";
        EXPECT_EQ(b->emEdicao(), k.categoria == ErrorCategory::UniqueViolation ? "500|3|Novo" : "500|500|Novo");
        EXPECT_EQ(b->nomeNoCache(2), "Dois mudado");
        EXPECT_TRUE(b->q.updatesPending());
        EXPECT_FALSE(b->banco.inTransaction());

        k.desarma(*b);
        if (k.sessaoPerdida) {
            // Saving again in the same session says the connection is gone and writes
            // nothing; the clerk enters again, and the same save in the new session lands.
            try {
                b->grava();
                ADD_FAILURE() << "a save on a lost connection went through";
            } catch (const db::DatabaseError& e) {
                EXPECT_EQ(e.category(), ErrorCategory::ConnectionLost) << e.what();
            }
            EXPECT_EQ(b->emEdicao(), "500|500|Novo");
            b->q.close();
            EXPECT_EQ(tabela(*owner), antes);
            b = balcao();
            b->edita();
        }
        EXPECT_NO_THROW(b->grava());
        EXPECT_EQ(tabela(*owner), depois) << "the second save wrote once";
        EXPECT_FALSE(b->q.updatesPending());
        // Back as it was for the next case.
        owner->execute("DELETE FROM orbis_mat.falha WHERE id = 500", {});
        owner->execute("UPDATE orbis_mat.falha SET nome = 'Nome 2' WHERE id = 2", {});
    }
}

template <class F>
ErrorCategory categoriaDe(F&& f)
{
    try {
        f();
    } catch (const db::DatabaseError& e) {
        return e.category();
    }
    return ErrorCategory::Generic;
}

// The session ends while a list is open with rows still to read: every later action hears
// that the connection was lost, none writes, none throws anything else, and the rows already
// read stay.
TEST_F(PgFalhas, ConexaoPerdidaComAListaAberta)
{
    auto b = balcao();
    db::Query& q = b->q;
    q.open();
    const int lidas = q.fetchedCount();
    ASSERT_LT(lidas, kLinhas) << "the list has rows still to read";
    ASSERT_TRUE(q.moveTo(3));
    Encerra(connect(), b->pid).agora();

    // The first scroll past the rows read tells the clerk; the list then offers no more rows,
    // so further scrolls do not bring the same message again.
    EXPECT_EQ(categoriaDe([&] { q.fetchMore(q.pageSize); }), ErrorCategory::ConnectionLost);
    for (int vez = 0; vez < 3; ++vez) {
        EXPECT_EQ(categoriaDe([&] { q.fetchMore(q.pageSize); }), ErrorCategory::Generic) << "no error, scroll " << vez;
        EXPECT_TRUE(q.allFetched());
    }
    EXPECT_EQ(categoriaDe([&] { q.last(); }), ErrorCategory::Generic) << "no error";
    EXPECT_EQ(q.fetchedCount(), lidas);
    EXPECT_EQ(q.valueAt(lidas - 1, 2).asString(), "Nome " + std::to_string(lidas));

    // A change goes into the cache; saving it says the connection was lost and keeps it.
    ASSERT_TRUE(q.moveTo(0));
    q.edit();
    q.fieldByName("NOME").setValue(Value("Um mudado"));
    EXPECT_EQ(categoriaDe([&] { b->grava(); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(q.state(), db::DataSetState::Edit);
    EXPECT_EQ(q.fieldByName("NOME").asString(), "Um mudado");

    // The session's other entry points say the same, and a rollback has nothing to undo.
    db::Connection& c = *b->conn;
    EXPECT_EQ(categoriaDe([&] { b->banco.startTransaction(); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(categoriaDe([&] { b->banco.commit(); }), ErrorCategory::ConnectionLost);
    EXPECT_NO_THROW(b->banco.rollback());
    EXPECT_EQ(categoriaDe([&] { c.savepoint("s"); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(categoriaDe([&] { c.releaseSavepoint("s"); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(categoriaDe([&] { c.rollbackToSavepoint("s"); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(categoriaDe([&] { c.execute("SELECT 1", {}); }), ErrorCategory::ConnectionLost);
    EXPECT_FALSE(c.inTransaction());

    EXPECT_NO_THROW(q.cancelUpdates());
    EXPECT_NO_THROW(q.close());
    EXPECT_EQ(categoriaDe([&] { q.open(); }), ErrorCategory::ConnectionLost);
    EXPECT_EQ(tabela(*owner), antes);
}

} // namespace
