#include "host_session.h"
#include "host_startup.h"

#include "db/admin.h"
#include "db/database.h"
#include "db/query.h"

#include <cstdlib>
#include <filesystem>

namespace host {

namespace {
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}
} // namespace

std::unique_ptr<db::Connection> openHostConnection(const Options& o, bool createDemo)
{
    const bool server = db::namesServer(o.database);
    if (createDemo && !server && !std::filesystem::exists(o.database)) {
        std::filesystem::create_directories(std::filesystem::path(o.database).parent_path());
        auto c = db::admin::createSqliteDatabase(o.database);
        db::admin::DemoOptions demo;
        demo.rolePassword = env("ORBIS_ROLE_PASSWORD");
        db::admin::fillDemoData(*c, demo);
    } else if (!server) {
        checkDatabaseFile(o.database);
    }
    db::ConnectParams p;
    p.serverName = o.database;
    p.userName = o.user;
    p.password = env("ORBIS_PASSWORD");
    auto conn = db::openConnection(p);
    setSessionContext(*conn, o.company);
    return conn;
}

void setSessionContext(db::Connection& c, int company)
{
    // The module inherits both through the handed-over connection.
    db::Database d("Host_Base");
    d.attach(&c);
    db::Query q("Host_Base");
    q.setSqlText("BEGIN ORBIS.SET_NLS_PARAMETERS; END;");
    q.execSql();
    q.setSqlText("BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setValue(static_cast<double>(company));
    q.execSql();
    d.close();
}

std::vector<std::pair<std::string, std::string>> handoverParams(const Options& o)
{
    // The password is not handed over: the module runs on this connection and never needs
    // it, and the handover table would hold it in clear.
    return {{"SERVER NAME", o.database},
            {"USER NAME", o.user},
            {"LANGUAGE", std::to_string(o.language)},
            {"DEFAULT COMPANY", std::to_string(o.company)}};
}

void writeHandover(db::Connection& c, const std::vector<std::pair<std::string, std::string>>& params)
{
    db::Database d("Host_Base");
    d.attach(&c);
    db::Query q("Host_Base");
    q.setSqlText("INSERT INTO orbis.orbis_session (name, c_value, n_value) VALUES (:name, :valor, :ordem)");
    int n = 0;
    for (const auto& [name, value] : params) {
        q.paramByName("name").setValue("*BDE*" + name);
        q.paramByName("valor").setValue(value);
        q.paramByName("ordem").setValue(++n);
        q.execSql();
    }
    d.close();
}

std::string shownDatabase(const std::string& database, int language)
{
    if (auto shown = db::shownServerName(database)) return *shown;
    static const char* const unreadable[] = {"(uma cadeia de conexão que não pôde ser lida)",
                                             "(una cadena de conexión que no pudo leerse)",
                                             "(a connection string that could not be read)"};
    return unreadable[language >= 1 && language <= 3 ? language - 1 : 0];
}

} // namespace host
