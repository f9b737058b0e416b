// Oracle text translated for the embedded engine, and each emitted statement prepared (never
// run) on a session of a demo database, where the module's server functions are defined:
// the engine compiles exactly one statement from it, with as many placeholders as the
// translation lists, or refuses it with its own error.

#include "fuzz_translate.h"

#include "sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

namespace {

// A demo database of its own, with a session of the demo user ADMIN on it; made once per
// process and removed at its end.
class Demo {
public:
    Demo()
    {
        dir_ = orbisfuzz::scratchDir("orbis-fuzz-translate");
        const std::string path = (dir_ / "demo.db").string();
        {
            auto admin = db::admin::createSqliteDatabase(path);
            db::admin::DemoOptions o;
            o.rolePassword = orbisfuzz::madeUpPassword();
            db::admin::fillDemoData(*admin, o);
        }
        db::ConnectParams p;
        p.serverName = path;
        p.userName = "ADMIN";
        conn_ = db::openConnection(p);
        orbisfuzz::check(conn_->dialect() == db::Dialect::Sqlite, "the demo database is not the embedded engine's");
        // The engine's own handle, so that a statement is only compiled, under the session's
        // rules and with its functions, and never stepped.
        handle_ = static_cast<db::sqlite::SqliteConnection&>(*conn_).handle();
    }
    ~Demo()
    {
        conn_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    sqlite3* handle() const { return handle_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<db::Connection> conn_;
    sqlite3* handle_ = nullptr;
};

Demo& demo()
{
    static Demo d;
    return d;
}

void prepare(sqlite3* db, const db::sql::TranslatedStatement& st)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, st.sql.c_str(), static_cast<int>(st.sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        // Refused by the engine: nothing of it runs.
        sqlite3_finalize(stmt);
        orbisfuzz::check(*sqlite3_errmsg(db) != '\0', "the engine refused " + orbisfuzz::describe(st) + " without a message");
        return;
    }
    const int placeholders = stmt ? sqlite3_bind_parameter_count(stmt) : 0;
    sqlite3_finalize(stmt);
    // After the first statement only blanks, comments and empty statements may follow: the
    // engine compiles nothing more out of the rest.
    const char* end = st.sql.c_str() + st.sql.size();
    while (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        const int rc2 = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &extra, &next);
        const bool more = rc2 != SQLITE_OK || extra != nullptr;
        sqlite3_finalize(extra);
        orbisfuzz::check(!more, [&] {
            return "a second statement rides along after offset " + std::to_string(tail - st.sql.c_str()) + " of "
                + orbisfuzz::describe(st);
        });
        if (!next || next <= tail) break;
        tail = next;
    }
    if (stmt)
        orbisfuzz::check(placeholders == static_cast<int>(st.params.size() + st.values.size()),
                         "the engine sees " + std::to_string(placeholders) + " placeholders in " + orbisfuzz::describe(st));
}

} // namespace

ORBIS_FUZZ_TARGET(FuzzTranslateSqlite)
{
    sqlite3* db = demo().handle();
    orbisfuzz::translateAndCheck(data, size, db::Dialect::Sqlite,
                                 [db](const db::sql::TranslatedStatement& st) { prepare(db, st); });
    return 0;
}

#ifdef ORBIS_FUZZ_REPLAY
// The check of one statement as if the translator had emitted it: what it reports, or
// nothing. Shows that the target sees what it is there for.
std::string FuzzTranslateSqliteStatementFault(const std::string& sql, std::size_t params)
{
    db::sql::TranslatedStatement st;
    st.sql = sql;
    st.params.assign(params, "P");
    try {
        prepare(demo().handle(), st);
    } catch (const orbisfuzz::Failure& f) {
        return f.what();
    }
    return {};
}
#endif
