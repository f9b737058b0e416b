#pragma once
// The database component that every query of the module reaches through an alias. It either
// is attached to a connection the host opened (and then never closes it), or opens a
// connection of its own from its parameter list when a query is opened while it is closed.

#include "db/connection.h"
#include "db/export.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Query;

class DB_EXPORT Database {
public:
    enum class State { Closed, Attached, OwnConnection };

    explicit Database(std::string databaseName = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The alias queries name; looked up without regard to case.
    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& name);
    static Database* findByName(const std::string& name);

    std::string driverName;
    // How long the engine may work on a statement holding text a user typed (Query::userText)
    // before it is abandoned; zero for no limit. The module sets it from its settings.
    std::chrono::milliseconds userTextTimeLimit{30000};
    bool loginPrompt = false;
    std::string sessionName = "Default";

    // Parameter list: "NAME=value" lines. Changing it while connected is refused.
    const std::vector<std::string>& params() const { return params_; }
    void setParams(std::vector<std::string> lines);
    // Splits at CR LF, LF or CR; an empty last line is dropped.
    void setParamsText(const std::string& text);
    // Value of the first line whose part before the first "=" equals `name` (without regard
    // to case); empty when absent.
    std::string paramValue(const std::string& name) const;
    bool hasParam(const std::string& name) const;

    State state() const { return state_; }
    bool connected() const { return state_ != State::Closed; }

    // Attaches to a connection the host opened. `handle` must be the address of a connection
    // of this process's session; anything else is refused. Never runs afterConnect.
    void attach(const void* handle);
    // Opens an own connection from the parameter list and runs afterConnect.
    void open();
    // Closes every dataset on this database and leaves the connected state. An attached
    // connection is only let go; an own connection is closed.
    void close();
    void closeDataSets();

    std::function<void(Database&)> afterConnect;

    // The connection in use; opens an own one when closed.
    Connection& connection();

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // For the datasets that name this database.
    void registerDataSet(Query* q);
    void unregisterDataSet(Query* q);
    const std::vector<Query*>& dataSets() const { return dataSets_; }

    // Opens an own connection; replaceable by programs that must choose the engine
    // themselves. By default: SERVER NAME, USER NAME and PASSWORD from the parameter list.
    std::function<std::unique_ptr<Connection>(Database&)> connectionFactory;

private:
    std::string databaseName_;
    std::vector<std::string> params_;
    State state_ = State::Closed;
    Connection* conn_ = nullptr;           // attached or own
    std::unique_ptr<Connection> own_;
    std::vector<Query*> dataSets_;
};

} // namespace db
