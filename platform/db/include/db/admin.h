#pragma once
// Creating and filling a database for the module: the schemas ORBIS, ORBIS_FIS and ORBIS_MAT
// with the tables, packages, role and sequence the module relies on, and demo data.

#include "db/connection.h"
#include "db/export.h"

#include <string>

namespace db::admin {

// Creates every table and server object in an empty database. Idempotent: objects that
// already exist are left alone.
DB_EXPORT void createSchema(Connection& c);

struct DemoOptions {
    // Password of the role ORBIS_USER. Stored only as a salted hash. Empty: the role gets no
    // password and cannot be enabled until one is set.
    std::string rolePassword;
};

// Companies, users, permissions, the configuration row and a few parameter rows.
DB_EXPORT void fillDemoData(Connection& c, const DemoOptions& options);

// Stores a salted hash of `password` for `role` (never the password itself).
DB_EXPORT void setRolePassword(Connection& c, const std::string& role, const std::string& password);

// Writes a database session user (rights as 0/1 flags); an empty password means none is asked.
DB_EXPORT void setUser(Connection& c, const std::string& user, const std::string& password,
                       bool noInsert, bool noUpdate, bool noDelete);

} // namespace db::admin
