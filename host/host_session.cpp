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

std::string shownDatabase(const std::string& database)
{
    std::string s = database;
    // URI: scheme://user:password@host... and ?password=... among the parameters.
    const auto scheme = s.find("://");
    if (scheme != std::string::npos) {
        const auto authorityEnd = s.find_first_of("/?", scheme + 3);
        const auto at = s.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
        if (at != std::string::npos && at > scheme) {
            const auto colon = s.find(':', scheme + 3);
            if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // key=value: password = 'quoted value' or password=bare; also the URI's password=.
    for (std::size_t at = 0; (at = s.find("password", at)) != std::string::npos;) {
        const bool startsKey = at == 0 || s[at - 1] == ' ' || s[at - 1] == '\t' || s[at - 1] == '?' || s[at - 1] == '&';
        std::size_t i = at + 8;
        while (i < s.size() && s[i] == ' ') ++i;
        if (!startsKey || i >= s.size() || s[i] != '=') {
            at += 8;
            continue;
        }
        ++i;
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t end = i;
        if (end < s.size() && s[end] == '\'') {
            ++end;
            while (end < s.size() && s[end] != '\'') end += s[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, s.size());
        } else {
            while (end < s.size() && s[end] != ' ' && s[end] != '&') ++end;
        }
        s.replace(i, end - i, "***");
        at = i + 3;
    }
    return s;
}

} // namespace host
