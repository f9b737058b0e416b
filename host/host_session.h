#pragma once
// What a host does before handing its connection to the module: open the database, set its
// own session context, and write its connection parameters as handover rows.

#include "db/connection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct Options {
    std::string database;      // embedded database file, or a PostgreSQL connection string
    std::string user = "ADMIN";
    int language = 1;
    int company = 1;
    bool modal = true;
    std::string modulePath;    // the module library; next to this program by default
};

// Opens the connection (creating the embedded demo database on first use when `database`
// is the default demo path) and sets the host's session context.
std::unique_ptr<db::Connection> openHostConnection(const Options& o, bool createDemo);

// The database as the host may show it: a connection string as libpq reads it, with its
// password as "***"; one libpq cannot read is only said to be unreadable, in the user's
// language (1 Portuguese, 2 Spanish, 3 English).
std::string shownDatabase(const std::string& database, int language = 1);

// The host's own session context on a connection: national settings and current company.
void setSessionContext(db::Connection& c, int company);

// The handover rows: "*BDE*" + name, value, position.
std::vector<std::pair<std::string, std::string>> handoverParams(const Options& o);
void writeHandover(db::Connection& c, const std::vector<std::pair<std::string, std::string>>& params);

// What the host does with the module on an open connection: writes the handover rows, loads
// the library, calls DBSync, ex_parametros_nota_entrada (modal or not, as `o` says) and
// LibExit, and unloads it. Returns the program's exit code: 0, 1 when an export reported an
// error (the module has shown it; LibExit is called all the same), 2 when the library
// cannot be used.
int runModule(const Options& o, db::Connection& conn);

// SIGINT and SIGTERM close the screens on screen through the event loop, so that the exports
// return in their order and the host still calls LibExit. Needs the application object.
void installInterruptHandler();
bool interrupted();
// While the host's own event loop runs (a modeless screen), an interrupt also ends it.
struct MainLoopScope {
    MainLoopScope();
    ~MainLoopScope();
    MainLoopScope(const MainLoopScope&) = delete;
    MainLoopScope& operator=(const MainLoopScope&) = delete;
};

} // namespace host
