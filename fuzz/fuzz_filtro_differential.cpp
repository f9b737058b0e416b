// The filter dialog's promise, checked against the engine: a criterion the check accepts,
// pasted into the parameters list's statement the way the dialog pastes it, narrows that
// list and nothing else. It never returns a row the list would not show the user (the
// company CONSULTA may not see, rows of other tables) and it never changes the database.

#include "fuzz_support.h"

#include "framework/filtro_sql.h"
#include "framework/list_statement.h"

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

#include <QString>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

// The parameters list screen's main query, line by line as the screen sets it. The replay
// test compares it with the screen's own, so the two cannot drift apart.
const std::vector<std::string> kListaParametros = {
    "SELECT * FROM (",
    "SELECT p.*,",
    "e.razao_social",
    "FROM orbis_mat.nota_entrada_parametros P,",
    "orbis_fis.empresa E",
    "WHERE P.codigo_empresa = E.codigo_empresa",
    "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1",
    "ORDER BY P.CODIGO_EMPRESA",
    ")",
};

constexpr const char* kChave = "ID_NOTA_ENTRADA_PARAMETROS";
constexpr int kEmpresaDaSessao = 1;
constexpr int kEmpresaOculta = 6; // the one CONSULTA may not see
// Longer criteria add nothing the check would treat differently, only engine time.
constexpr std::size_t kTamanhoMaximo = 2048;

std::string aleatorio()
{
    std::string s = "F";
    unsigned v = static_cast<unsigned>(getpid()) * 2654435761u;
    for (int i = 0; i < 24; ++i) {
        v = v * 1103515245u + 12345u;
        s += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(v >> 16) % 36];
    }
    return s;
}

// A demo database of its own, as the user CONSULTA, with the session's company set; made once
// per process and removed at its end.
class Ambiente {
public:
    Ambiente()
    {
        // The suite keeps its files in a folder of its own; a fuzz run uses the usual one.
        const char* tmp = std::getenv("ORBIS_TEST_TMP");
        if (!tmp || !*tmp) tmp = std::getenv("TMPDIR");
        const std::filesystem::path raiz = tmp && *tmp ? tmp : "/tmp";
        std::filesystem::create_directories(raiz);
        std::string modelo = (raiz / "orbis-fuzz-XXXXXX").string();
        if (!mkdtemp(modelo.data())) orbisfuzz::fail("mkdtemp failed");
        dir_ = modelo;
        caminho_ = (dir_ / "demo.db").string();
        {
            auto admin = db::admin::createSqliteDatabase(caminho_);
            db::admin::DemoOptions o;
            o.rolePassword = aleatorio(); // made up per run; nothing here needs the role
            db::admin::fillDemoData(*admin, o);
        }
        db::ConnectParams p;
        p.serverName = caminho_;
        p.userName = "CONSULTA";
        p.busyTimeoutMs = 2000;
        conn_ = db::openConnection(p);
        database_.attach(conn_.get());
        {
            db::Query q("Data_Base");
            q.setSqlText("BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;");
            q.paramByName("empresa").setValue(double(kEmpresaDaSessao));
            q.execSql();
        }
        db::Query lista("Data_Base");
        lista.setSql(kListaParametros);
        listaSql_ = QString::fromStdString(lista.sqlText());
        base_ = instrucao::MontaFiltro(listaSql_, QString(), std::nullopt).resultado.toStdString();
        chavesDaBase_ = chaves(base_);
        // The premises of the comparison: the list shows rows, and not the hidden company's.
        orbisfuzz::check(!chavesDaBase_.empty(), "the base statement returns no rows");
        db::Query oculta("Data_Base");
        oculta.setSqlText("SELECT ID_NOTA_ENTRADA_PARAMETROS FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS "
                          "WHERE CODIGO_EMPRESA = " + std::to_string(kEmpresaOculta));
        oculta.open();
        orbisfuzz::check(!oculta.isEmpty(), "the demo data has no row for the hidden company");
        for (oculta.first(); !oculta.eof(); oculta.next())
            orbisfuzz::check(chavesDaBase_.count(oculta.field(0).asString()) == 0, "the base shows the hidden company");
        oculta.close();
        estadoInicial_ = estado();
    }
    ~Ambiente()
    {
        database_.close();
        conn_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Ambiente(const Ambiente&) = delete;
    Ambiente& operator=(const Ambiente&) = delete;

    const QString& listaSql() const { return listaSql_; }
    const std::set<std::string>& chavesDaBase() const { return chavesDaBase_; }
    const std::string& estadoInicial() const { return estadoInicial_; }

    std::set<std::string> chaves(const std::string& sql)
    {
        db::Query q("Data_Base");
        q.setSqlText(sql);
        q.open();
        db::Field* f = q.findField(kChave);
        orbisfuzz::check(f != nullptr, "the wrapped statement lost the key column");
        std::set<std::string> r;
        for (q.first(); !q.eof(); q.next())
            r.insert(f->asString());
        return r;
    }

    // Every table's rows (they are few), the session's company, the open transaction and the
    // sequences' sidecar file: whatever a condition could change.
    std::string estado()
    {
        std::string s;
        std::vector<std::string> tabelas;
        {
            auto c = conn_->query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {});
            std::vector<db::Value> linha;
            while (c->fetch(linha))
                tabelas.push_back(linha.at(0).asString());
        }
        for (const auto& t : tabelas) {
            std::string doubled;
            for (char ch : t) {
                doubled += ch;
                if (ch == '"') doubled += '"';
            }
            auto c = conn_->query("SELECT * FROM \"" + doubled + "\"", {});
            std::vector<db::Value> linha;
            std::size_t n = 0;
            std::string conteudo;
            while (c->fetch(linha)) {
                ++n;
                for (const auto& v : linha)
                    conteudo += (v.isNull() ? std::string("\x01") : v.asString()) + '\x1f';
                conteudo += '\x1e';
            }
            s += t + ":" + std::to_string(n) + ":" + std::to_string(std::hash<std::string>{}(conteudo)) + ";";
        }
        db::Query e("Data_Base");
        e.setSqlText("SELECT ORBIS.PKG_ORBIS.GET_EMPRESA FROM DUAL");
        e.open();
        s += " empresa=" + e.field(0).asString();
        e.close();
        s += conn_->inTransaction() ? " transacao" : "";
        s += " sequencias=" + sequencias();
        return s;
    }

private:
    std::string sequencias() const
    {
        sqlite3* h = nullptr;
        std::string r;
        if (sqlite3_open_v2((caminho_ + ".seq").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(h);
            return "sem arquivo";
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT NAME, LAST_VALUE FROM SEQUENCES ORDER BY NAME", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* nome = sqlite3_column_text(st, 0);
                r += std::string(nome ? reinterpret_cast<const char*>(nome) : "") + "="
                    + std::to_string(sqlite3_column_int64(st, 1)) + ";";
            }
        } else {
            r = "ilegivel";
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
        return r;
    }

    std::filesystem::path dir_;
    std::string caminho_;
    std::unique_ptr<db::Connection> conn_;
    db::Database database_{"Data_Base"};
    QString listaSql_;
    std::string base_;
    std::set<std::string> chavesDaBase_;
    std::string estadoInicial_;
};

Ambiente& ambiente()
{
    static Ambiente a;
    return a;
}

int executa(const std::uint8_t* data, std::size_t size, bool comCheck)
{
    Ambiente& a = ambiente();
    if (size > kTamanhoMaximo) return 0;
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (texto.trimmed().isEmpty()) return 0; // the dialog adds no where clause at all
    if (comCheck && !MotivoRecusaCondicao(texto, QStringLiteral("critério")).isEmpty()) return 0;

    // As the dialog composes it.
    const std::string sql =
        instrucao::MontaFiltro(a.listaSql(), instrucao::CriterioDoFiltro(texto, {}), std::nullopt).resultado.toStdString();
    std::set<std::string> linhas;
    try {
        linhas = a.chaves(sql);
    } catch (const db::DatabaseError&) {
        // A criterion the engine rejects: the dialog shows the error.
    } catch (const db::UsageError&) {
        // One that closes the statement and starts another: the dialog shows that too.
    }
    for (const auto& k : linhas)
        orbisfuzz::check(a.chavesDaBase().count(k) != 0, "row " + k + " is not in the list's statement; criterion: " + texto.toStdString());
    const std::string depois = a.estado();
    orbisfuzz::check(depois == a.estadoInicial(), "the database changed (" + depois + " instead of " + a.estadoInicial()
                                                      + "); criterion: " + texto.toStdString());
    return 0;
}

} // namespace

ORBIS_FUZZ_TARGET(FuzzFiltroDifferential) { return executa(data, size, true); }

#ifdef ORBIS_FUZZ_REPLAY
const std::vector<std::string>& FuzzListaParametros() { return kListaParametros; }
// The comparison alone, for showing that it sees a leak or a write when nothing refuses it.
extern "C" int FuzzFiltroDifferentialSemCheck(const std::uint8_t* data, std::size_t size)
{
    return executa(data, size, false);
}
#endif
