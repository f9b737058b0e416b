#pragma once
// Creating and filling a database for the module: the schemas ORBIS, ORBIS_FIS and ORBIS_MAT
// with the tables, packages, role and sequence the module relies on, and demo data.

#include "db/connection.h"
#include "db/export.h"

#include <memory>
#include <string>

namespace db::admin {

// Opens the embedded database file `path` for administration, creating it (and its sequence
// file) when missing, and runs createSchema. The connection has no session user: it is the
// administrator's, for fillDemoData, setUser and setRolePassword. Sessions open the file
// through openConnection.
DB_EXPORT std::unique_ptr<Connection> createSqliteDatabase(const std::string& path);

// Creates every table and server object in an empty database. Idempotent: objects that
// already exist are left alone.
DB_EXPORT void createSchema(Connection& c);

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

// Writes a database session user (rights as 0/1 flags); an empty password means none is asked.
DB_EXPORT void setUser(Connection& c, const std::string& user, const std::string& password,
                       bool noInsert, bool noUpdate, bool noDelete);

} // namespace db::admin
