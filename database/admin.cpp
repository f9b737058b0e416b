#include "db/admin.h"

#include "database/admin_steps.h"

namespace db::admin {

const Steps& stepsFor(const Backend& backend)
{
    for (const Steps* steps : {&embeddedSteps(), &serverSteps()})
        if (steps->engine() == backend.dialect()) return *steps;
    usageError("The module's database cannot be created nor administered on " + backend.name()
               + ": nobody has written its tables and server objects for that engine yet");
}

std::unique_ptr<Connection> openForAdministration(const std::string& target, AdminOpen mode,
                                                  std::vector<std::string>* added)
{
    if (target.find_first_not_of(" \t") == std::string::npos) usageError("No database named");
    return stepsFor(backendAddressedBy(target)).open(target, mode, added);
}

std::string describeTarget(Connection& c, const std::string& target)
{
    return stepsFor(backendOf(c)).describe(c, target);
}

std::string loginName(Connection& c, const std::string& user) { return stepsFor(backendOf(c)).loginName(user); }

bool usersAreServerLogins(Connection& c) { return stepsFor(backendOf(c)).usersAreServerLogins(); }

std::vector<std::string> createSchema(Connection& c) { return stepsFor(backendOf(c)).createSchema(c); }

void fillDemoData(Connection& c, const DemoOptions& options) { stepsFor(backendOf(c)).fillDemoData(c, options); }

void setRolePassword(Connection& c, const std::string& role, const std::string& password)
{
    stepsFor(backendOf(c)).setRolePassword(c, role, password);
}

void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert, bool noUpdate,
             bool noDelete)
{
    stepsFor(backendOf(c)).setUser(c, user, password, noInsert, noUpdate, noDelete);
}

} // namespace db::admin
