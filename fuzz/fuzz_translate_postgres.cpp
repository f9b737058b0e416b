// Oracle text translated for PostgreSQL. With a server (ORBIS_PG_CONNINFO, a throwaway one as
// the test script starts), each emitted statement is prepared as the unnamed statement on a
// demo database of its own, never executed: the server refuses more than one command in a
// prepared statement, so a second statement riding along shows, and a statement it accepts
// must take exactly the translation's parameters. Without a server the engine's tokenizer
// stands in: no ';' outside literals and comments.

#include "fuzz_translate.h"

#include "postgres/pg_connection.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

namespace {

// A demo database of its own on the server, made once per process and dropped at its end.
class Demo {
public:
    explicit Demo(std::string base)
        : base_(std::move(base))
    {
        std::random_device rd;
        dbName_ = "orbis_fz_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 100000);
        server()->execute("CREATE DATABASE " + dbName_ + " TEMPLATE template0 ENCODING 'UTF8'", {});
        db::ConnectParams p;
        p.serverName = base_ + " dbname=" + dbName_;
        conn_ = db::openConnection(p);
        orbisfuzz::check(conn_->dialect() == db::Dialect::Postgres, "the demo database is not on PostgreSQL");
        db::admin::createSchema(*conn_);
        db::admin::DemoOptions o;
        o.rolePassword = orbisfuzz::madeUpPassword();
        db::admin::fillDemoData(*conn_, o);
        // The engine's own session, with the settings translations rely on; statements are
        // only prepared on it.
        handle_ = static_cast<db::pg::PgConnection&>(*conn_).handle();
    }
    ~Demo()
    {
        conn_.reset();
        try {
            server()->execute("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", {});
        } catch (const std::exception&) {
            // The server is a throwaway one: a database left behind goes with it.
        }
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    PGconn* handle() const { return handle_; }

private:
    std::unique_ptr<db::Connection> server() const
    {
        db::ConnectParams p;
        p.serverName = base_;
        return db::openConnection(p);
    }

    std::string base_, dbName_;
    std::unique_ptr<db::Connection> conn_;
    PGconn* handle_ = nullptr;
};

// The demo database when this run has a server, else null.
Demo* demo()
{
    static const std::unique_ptr<Demo> d = []() -> std::unique_ptr<Demo> {
        const char* pg = std::getenv("ORBIS_PG_CONNINFO");
        if (!pg || !*pg) return nullptr;
        return std::make_unique<Demo>(pg);
    }();
    return d.get();
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

void prepare(PGconn* conn, const db::sql::TranslatedStatement& st)
{
    // The module's parameters, then the values the translation binds itself.
    const int nParams = static_cast<int>(st.params.size() + st.values.size());
    Result r(PQprepare(conn, "", st.sql.c_str(), nParams, nullptr), &PQclear);
    orbisfuzz::check(r != nullptr && PQstatus(conn) == CONNECTION_OK,
                     "the server connection was lost preparing " + orbisfuzz::describe(st) + ": " + PQerrorMessage(conn));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        const char* message = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        orbisfuzz::check(message && *message, "the server refused " + orbisfuzz::describe(st) + " without a message");
        // The whole primary message, which never quotes the statement (other messages may).
        orbisfuzz::check(std::strcmp(message, "cannot insert multiple commands into a prepared statement") != 0,
                         "a second statement rides along in " + orbisfuzz::describe(st) + ": " + message);
        return;
    }
    Result d(PQdescribePrepared(conn, ""), &PQclear);
    orbisfuzz::check(d != nullptr && PQresultStatus(d.get()) == PGRES_COMMAND_OK,
                     std::string("the prepared statement cannot be described: ") + PQerrorMessage(conn));
    orbisfuzz::check(PQnparams(d.get()) == nParams,
                     "the server sees " + std::to_string(PQnparams(d.get())) + " parameters in " + orbisfuzz::describe(st));
}

void tokens(const db::sql::TranslatedStatement& st)
{
    for (const auto& t : db::sql::tokenize(st.sql))
        orbisfuzz::check(!(t.kind == db::sql::TokenKind::Punct && t.text == ";"), [&] {
            return "a ';' at offset " + std::to_string(t.offset) + " of " + orbisfuzz::describe(st);
        });
}

} // namespace

ORBIS_FUZZ_TARGET(FuzzTranslatePostgres)
{
    Demo* d = demo();
    orbisfuzz::translateAndCheck(data, size, db::Dialect::Postgres, [d](const db::sql::TranslatedStatement& st) {
        if (d)
            prepare(d->handle(), st);
        else
            tokens(st);
    });
    return 0;
}

#ifdef ORBIS_FUZZ_REPLAY
// The check of one statement as if the translator had emitted it (on the server when the run
// has one): what it reports, or nothing. Shows that the target sees what it is there for.
std::string FuzzTranslatePostgresStatementFault(const std::string& sql, std::size_t params)
{
    db::sql::TranslatedStatement st;
    st.sql = sql;
    st.params.assign(params, "P");
    try {
        if (Demo* d = demo())
            prepare(d->handle(), st);
        else
            tokens(st);
    } catch (const orbisfuzz::Failure& f) {
        return f.what();
    }
    return {};
}
#endif
