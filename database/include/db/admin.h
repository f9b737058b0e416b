#pragma once
// Creating and filling a database for the module: the schemas ORBIS, ORBIS_FIS and ORBIS_MAT
// with the tables, packages, role and sequence the module relies on, and demo data.

#include "db/connection.h"
#include "db/export.h"

#include <memory>
#include <string>
#include <vector>

namespace db::admin {

// Opens the embedded database file `path` for administration, creating it (and its sequence
// file) when missing, and runs createSchema. The connection has no session user: it is the
// administrator's, for fillDemoData, setUser and setRolePassword. Sessions open the file
// through openConnection.
// `added`, when given, receives what createSchema added to an older file.
DB_EXPORT std::unique_ptr<Connection> createSqliteDatabase(const std::string& path,
                                                           std::vector<std::string>* added = nullptr);

// How an administrator's target is opened: Create makes every table and server object
// (creating an embedded database file when it is missing); Existing refuses a file that is
// not there and a server database without the module's tables, so that a mistyped name
// never leaves a new empty database behind.
enum class AdminOpen { Create, Existing };

// Opens the module's database `target` for administration: an embedded database file, or a
// PostgreSQL connection string ("host=... dbname=..." or "postgresql://...") whose user is
// the owner of the module's objects (that user's password comes from the connection string,
// PGPASSWORD or ~/.pgpass, as libpq reads them). A key=value text that names neither host
// nor dbname is refused rather than taken for a file name. The connection has no session
// user of the module: it is the administrator's, for fillDemoData, setUser and
// setRolePassword.
// With Create, `added` (when given) receives what createSchema added to an older database.
DB_EXPORT std::unique_ptr<Connection> openForAdministration(const std::string& target, AdminOpen mode,
                                                            std::vector<std::string>* added = nullptr);

// What an administrator's connection is connected to, for messages: the file, or the server
// database, host and user (never a password, which a connection string may hold).
DB_EXPORT std::string describeTarget(Connection& c, const std::string& target);

// Creates every table and server object in an empty database, and brings an older one up to
// date, all in one transaction: objects that exist are left alone, the columns an older table
// lacks are added, and the version is recorded in ORBIS.SCHEMA_VERSAO. Returns the columns
// added ("ORBIS_MAT.TABLE.COLUMN"). Refuses, changing nothing, a database of a newer version,
// a column the engine cannot add, and (embedded engine) a file the integrity check finds
// damaged (ErrorCategory::Damaged).
DB_EXPORT std::vector<std::string> createSchema(Connection& c);

struct DemoOptions {
    // Password of the role ORBIS_USER. Stored only as a salted hash. Empty: the role gets no
    // password and cannot be enabled until one is set.
    std::string rolePassword;
    // Password of the demo users ADMIN and CONSULTA, stored as a salted hash. Empty: the demo
    // users are asked no password.
    std::string userPassword;
};

// Companies, users, permissions, the configuration row and a few parameter rows.
DB_EXPORT void fillDemoData(Connection& c, const DemoOptions& options);

// Stores a salted hash of `password` for `role` (never the password itself).
DB_EXPORT void setRolePassword(Connection& c, const std::string& role, const std::string& password);

// The name `user` logs in with: itself on the embedded engine; on PostgreSQL its login role
// (a name without lower-case letters taken in lower case, as the server folds bare names).
DB_EXPORT std::string loginName(Connection& c, const std::string& user);

// Whether the module's users log in as roles of the server (whose own rules, not the module's
// tables, then decide how they authenticate), rather than as rows of the database's tables.
DB_EXPORT bool usersAreServerLogins(Connection& c);

// Writes a database session user (rights as 0/1 flags); an empty password means none is asked.
// On PostgreSQL the user is also a login role of the server, member of ORBIS_USER.
DB_EXPORT void setUser(Connection& c, const std::string& user, const std::string& password,
                       bool noInsert, bool noUpdate, bool noDelete);

} // namespace db::admin
