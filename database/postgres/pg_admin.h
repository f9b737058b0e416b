#pragma once
// Creating and filling the module's database on a PostgreSQL server. The engine's
// administration functions (db/admin.h) call these for PostgreSQL connections.
//
// The connection must belong to the database's owner, a role that may create roles: the
// application role ORBIS_USER and the users' login roles are roles of the server.
// Exported for the administrator's tools and the tests, which reach them without a detour.

#include "db/admin.h"
#include "db/connection.h"
#include "db/export.h"

#include <string>
#include <vector>

namespace db::pgadmin {

// Checks that the connection may administer the module's database before anything is
// changed: the user must own the module's objects when they exist (the owner is the one role
// the row-level policies let through, and the one that may replace the objects), and without
// `create` the objects must already be there.
DB_EXPORT void checkAdministrator(Connection& c, bool create);

// "NAME on HOST:PORT (server user USER)", for messages; never the password.
DB_EXPORT std::string describe(Connection& c);

// The login role of a user name given Oracle-style.
DB_EXPORT std::string loginRole(const std::string& user);

// Schemas, tables, sequence, application role, server functions and their grants
// (database/postgres), in one transaction. Objects that exist are left as they are, the
// columns an older table lacks are added, functions are replaced by the current version, and
// the version is recorded in orbis.schema_versao; a newer version is refused. Returns the
// columns added (as admin::createSchema).
DB_EXPORT std::vector<std::string> createSchema(Connection& c);

// Six companies, users ADMIN (every right) and CONSULTA (no update or delete, one company
// hidden), the configuration row and a few parameter rows. Rows that exist are kept.
DB_EXPORT void fillDemoData(Connection& c, const admin::DemoOptions& options);

// Stores a salted hash of the role's password on the server (never the password itself).
DB_EXPORT void setRolePassword(Connection& c, const std::string& role, const std::string& password);

// Creates or updates a user: a login role (a name without lower-case letters is taken in
// lower case, as PostgreSQL folds bare names) that is a member of ORBIS_USER, and its rights.
// The login password is sent only as a SCRAM verifier computed here; an empty password removes
// the role's password, which leaves logging in to the server's authentication rules.
DB_EXPORT void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert,
                       bool noUpdate, bool noDelete);

} // namespace db::pgadmin
