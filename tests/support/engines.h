#pragma once
// The same demo database on each engine a run has: the embedded one always, PostgreSQL when
// the test script started a throwaway server (ORBIS_PG_CONNINFO). Tests loop over engines()
// so one table of cases runs on both.

#include "test_support.h"

#include "db/dialect.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

using Rows = std::vector<std::vector<db::Value>>;

class EngineDb {
public:
    virtual ~EngineDb() = default;
    virtual std::string name() const = 0;
    // What a host passes as its database: a file or a connection string.
    virtual std::string serverName() const = 0;
    // A session of the user, as a host would open it.
    virtual std::unique_ptr<db::Connection> connect(const std::string& user = "ADMIN") const
    {
        db::ConnectParams p;
        p.serverName = serverName();
        p.userName = user;
        p.busyTimeoutMs = 5000;
        return db::openConnection(p);
    }
    // The administrator's connection, for setting a case up behind the screens' back.
    virtual db::Connection& admin() = 0;
};

class SqliteEngine : public EngineDb {
public:
    std::string name() const override { return "sqlite"; }
    std::string serverName() const override { return demo_.path(); }
    db::Connection& admin() override
    {
        if (!admin_) admin_ = db::admin::createSqliteDatabase(demo_.path());
        return *admin_;
    }

private:
    DemoDb demo_;
    std::unique_ptr<db::Connection> admin_;
};

class PostgresEngine : public EngineDb {
public:
    explicit PostgresEngine(std::string base)
        : base_(std::move(base))
    {
        static int serial = 0;
        std::random_device rd;
        dbName_ = "orbis_t_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" + std::to_string(rd() % 100000);
        serverConnection()->execute("CREATE DATABASE " + dbName_ + " TEMPLATE template0 ENCODING 'UTF8'", {});
        db::ConnectParams p;
        p.serverName = serverName();
        admin_ = db::openConnection(p);
        db::admin::createSchema(*admin_);
        db::admin::DemoOptions demo;
        demo.rolePassword = DemoDb::rolePassword();
        db::admin::fillDemoData(*admin_, demo);
    }
    ~PostgresEngine() override
    {
        admin_.reset();
        try {
            serverConnection()->execute("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "could not drop " << dbName_ << ": " << e.what();
        }
    }
    std::string name() const override { return "postgres"; }
    std::string serverName() const override { return base_ + " dbname=" + dbName_; }
    db::Connection& admin() override { return *admin_; }

private:
    std::unique_ptr<db::Connection> serverConnection() const
    {
        db::ConnectParams p;
        p.serverName = base_;
        return db::openConnection(p);
    }
    std::string base_, dbName_;
    std::unique_ptr<db::Connection> admin_;
};

// The engines of this run, each with a fresh demo database.
inline std::vector<std::unique_ptr<EngineDb>> engines()
{
    std::vector<std::unique_ptr<EngineDb>> out;
    out.push_back(std::make_unique<SqliteEngine>());
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (pg && *pg) out.push_back(std::make_unique<PostgresEngine>(pg));
    return out;
}

// Runs an Oracle statement of the module's dialect on a connection and returns its rows.
inline Rows oracleRows(db::Connection& c, const std::string& oracleText, const std::vector<db::Value>& params = {})
{
    Rows rows;
    for (const auto& st : db::sql::translate(oracleText, c.dialect())) {
        if (!st.returnsRows) {
            c.execute(st.sql, params);
            continue;
        }
        auto cur = c.query(st.sql, params);
        std::vector<db::Value> r;
        while (cur->fetch(r)) rows.push_back(r);
    }
    return rows;
}

inline void oracleExec(db::Connection& c, const std::string& oracleText, const std::vector<db::Value>& params = {})
{
    oracleRows(c, oracleText, params);
}

} // namespace testsupport
