#pragma once
// The engine is generic: it knows no schema, table or routine of the module it serves. The
// database the module runs on (its schemas, server functions, credential tables and session
// settings) is described once, under database/, and handed to the engine through
// registerModuleObjects when the library loads. Everything here reads that description.

#include <string>
#include <string_view>
#include <vector>

namespace db {

class Connection;

struct ModuleObjects {
    // Schemas of the server objects. The embedded engine has no schemas, so their objects live
    // there under one flat name (SCHEMA__OBJECT), and the translator writes them that way.
    std::vector<std::string> schemas;
    // Server routines a user's filter criterion may call, by canonical name (filter_policy.h).
    // Only routines that read belong here.
    std::vector<std::string> criterionRoutines;
    // Defines the server objects (functions standing in for packages and built-ins) on every
    // new embedded connection.
    // (db/extension.h defines them.)
    void (*defineEmbeddedObjects)(Connection&) = nullptr;
    // Embedded tables holding credentials, and their column of password hashes: a session
    // reads the hashes as null and never changes those tables.
    std::vector<std::string> credentialTables;
    std::string credentialColumn;
    // Reads the stored password hash of the session user bound to its one parameter; no row:
    // no such user. Empty: the embedded engine has no session users.
    std::string sessionUserHashQuery;
    // The same for a role (SET ROLE ... IDENTIFIED BY). Empty: no role exists.
    std::string roleHashQuery;
    // Embedded tables whose rows belong to one session (written and consumed by it). On a
    // file opened for reading only, each session gets an empty private copy of them, so
    // that a session can still work there.
    std::vector<std::string> sessionTables;
    // Custom session settings (name.setting) the module keeps on a PostgreSQL connection,
    // saved and restored with the server's own.
    std::vector<std::string> postgresSessionSettings;
};

// The one hook: called once, at load, by the module's database description.
void registerModuleObjects(ModuleObjects objects);
// What was registered (empty lists before that).
const ModuleObjects& moduleObjects();

bool isModuleSchema(std::string_view name); // without regard to case

} // namespace db
