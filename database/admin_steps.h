#pragma once
// What administering the module's database takes on one engine: opening it for the
// administrator, creating its objects, filling the demo data and writing users and roles. One
// object per engine, found through the connection's backend, so that the public functions of
// db/admin.h never ask which engine they are on.

#include "db/admin.h"
#include "db/backend.h"

#include <memory>
#include <string>
#include <vector>

namespace db::admin {

class Steps {
public:
    virtual ~Steps() = default;
    // The engine these steps are for.
    virtual Dialect engine() const = 0;
    // As openForAdministration, `target` being one this engine's backend accepts.
    virtual std::unique_ptr<Connection> open(const std::string& target, AdminOpen mode,
                                             std::vector<std::string>* added) const = 0;
    virtual std::string describe(Connection& c, const std::string& target) const = 0;
    virtual std::string loginName(const std::string& user) const = 0;
    virtual bool usersAreServerLogins() const = 0;
    virtual std::vector<std::string> createSchema(Connection& c) const = 0;
    virtual void fillDemoData(Connection& c, const DemoOptions& options) const = 0;
    virtual void setRolePassword(Connection& c, const std::string& role, const std::string& password) const = 0;
    virtual void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert,
                         bool noUpdate, bool noDelete) const = 0;
};

const Steps& embeddedSteps(); // sqlite/sqlite_admin.cpp
const Steps& serverSteps();   // postgres/pg_admin.cpp

// The steps for the engine of `backend`. Throws DatabaseError (Usage), naming the engine, when
// the module's database has none there.
const Steps& stepsFor(const Backend& backend);

} // namespace db::admin
