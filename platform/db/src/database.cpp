#include "db/database.h"
#include "db/query.h"
#include "text_case.h"
#include "text_util.h"

#include <algorithm>

namespace db {

using text::iequals;

namespace {
std::vector<Database*>& allDatabases()
{
    static std::vector<Database*> all;
    return all;
}
} // namespace

Database::Database(std::string databaseName)
    : databaseName_(std::move(databaseName))
{
    allDatabases().push_back(this);
}

Database::~Database()
{
    // Leaving never closes a host's connection; an own connection goes with us.
    try {
        close();
    } catch (...) {
    }
    auto& all = allDatabases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Database::setDatabaseName(const std::string& name)
{
    if (connected())
        usageError("Cannot rename database '" + databaseName_ + "' while it is connected");
    databaseName_ = name;
}

Database* Database::findByName(const std::string& name)
{
    // The newest component with the alias wins: one created for a task (a test, a tool)
    // stands in for a longer-lived one of the same name until it goes away.
    const auto& all = allDatabases();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (iequals((*it)->databaseName_, name)) return *it;
    return nullptr;
}

void Database::setParams(std::vector<std::string> lines)
{
    if (connected())
        usageError("The parameters of database '" + databaseName_ + "' cannot change while it is connected");
    params_ = std::move(lines);
}

void Database::setParamsText(const std::string& text) { setParams(detail::splitLines(text)); }

std::string Database::paramValue(const std::string& name) const
{
    for (const auto& line : params_) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (iequals(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
    }
    return {};
}

bool Database::hasParam(const std::string& name) const
{
    for (const auto& line : params_) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && iequals(std::string_view(line).substr(0, eq), name)) return true;
    }
    return false;
}

void Database::attach(const void* handle)
{
    if (connected())
        usageError("Database '" + databaseName_ + "' is already connected; close it before attaching");
    conn_ = Session::fromHandle(handle);
    state_ = State::Attached;
}

void Database::open()
{
    if (connected()) return;
    std::unique_ptr<Connection> c;
    if (connectionFactory) {
        c = connectionFactory(*this);
    } else {
        ConnectParams p;
        p.serverName = paramValue("SERVER NAME");
        p.userName = paramValue("USER NAME");
        p.password = paramValue("PASSWORD");
        c = openConnection(p);
    }
    if (!c) usageError("No connection could be opened for database '" + databaseName_ + "'");
    own_ = std::move(c);
    conn_ = own_.get();
    state_ = State::OwnConnection;
    // A failing AfterConnect leaves the connection open, without the context it would set.
    if (afterConnect) afterConnect(*this);
}

void Database::closeDataSets()
{
    const auto copy = dataSets_;
    for (Query* q : copy) q->internalClose(true);
}

void Database::close()
{
    closeDataSets();
    if (state_ == State::OwnConnection) {
        own_.reset(); // an open transaction of our own is rolled back by the engine
    }
    conn_ = nullptr;
    state_ = State::Closed;
}

Connection& Database::connection()
{
    if (!connected()) open();
    return *conn_;
}

void Database::startTransaction()
{
    Connection& c = connection();
    if (c.inTransaction())
        usageError("A transaction is already in progress on database '" + databaseName_ + "'");
    c.begin();
}

void Database::commit()
{
    if (!connected()) usageError("Database '" + databaseName_ + "' is not connected");
    conn_->commit();
}

void Database::rollback()
{
    if (!connected()) usageError("Database '" + databaseName_ + "' is not connected");
    conn_->rollback();
}

bool Database::inTransaction() const { return connected() && conn_->inTransaction(); }

void Database::registerDataSet(Query* q)
{
    if (std::find(dataSets_.begin(), dataSets_.end(), q) == dataSets_.end()) dataSets_.push_back(q);
}

void Database::unregisterDataSet(Query* q)
{
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), q), dataSets_.end());
}

} // namespace db
