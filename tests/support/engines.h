#pragma once
// The same demo database on each engine a run has: the embedded one always, PostgreSQL when
// the test script started a throwaway server (ORBIS_PG_CONNINFO). Tests loop over engines()
// so one table of cases runs on both.

#include "test_support.h"

#include "db/dialect.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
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
    // A session of the user, as a host would open it; busyMs is how long a write waits for a
    // lock another session holds.
    virtual std::unique_ptr<db::Connection> connect(const std::string& user = "ADMIN", int busyMs = 5000) const
    {
        db::ConnectParams p;
        p.serverName = serverName();
        p.userName = user;
        p.busyTimeoutMs = busyMs;
        return db::openConnection(p);
    }
    // The administrator's connection, for setting a case up behind the screens' back.
    virtual db::Connection& admin() = 0;

    // A table of the test's own, from Oracle DDL, that the users' sessions may read and write.
    virtual void createTable(const std::string& oracleDdl) = 0;

    // Ends another session as a lost network or a killed server process would. False when the
    // engine has no such thing (an embedded engine's session lives in the caller's process).
    virtual bool endSession(db::Connection& victim) = 0;

    // Holds the write lock on one row from `holder` (in a transaction left open) until the
    // holder rolls back: a session that writes that row waits, then fails as locked.
    virtual void lockRow(db::Connection& holder, const std::string& oracleTable, const std::string& keyColumn,
                         const db::Value& key)
    {
        holder.begin();
        for (const auto& st : db::sql::translate("UPDATE " + oracleTable + " SET " + keyColumn + " = " + keyColumn
                                                     + " WHERE " + keyColumn + " = :1",
                                                 holder.dialect()))
            holder.execute(st.sql, {key});
    }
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
    void createTable(const std::string& oracleDdl) override
    {
        for (const auto& st : db::sql::translate(oracleDdl, db::Dialect::Sqlite)) admin().execute(st.sql, {});
    }
    bool endSession(db::Connection&) override { return false; }
    const DemoDb& demo() const { return demo_; }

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
    // The server's own types for Oracle's, and the grant the application role needs.
    void createTable(const std::string& oracleDdl) override
    {
        static const std::pair<const char*, const char*> types[] = {
            {R"(\bNUMBER\b)", "numeric"}, {R"(\bVARCHAR2\b)", "varchar"}, {R"(\bDATE\b)", "timestamp(0)"},
            {R"(\bBLOB\b)", "bytea"},     {R"(\bCLOB\b)", "text"},
        };
        std::string ddl = oracleDdl;
        for (const auto& [oracle, pg] : types) ddl = std::regex_replace(ddl, std::regex(oracle, std::regex::icase), pg);
        admin_->execute(ddl, {});
        std::smatch table;
        if (!std::regex_search(oracleDdl, table, std::regex(R"(CREATE\s+TABLE\s+([\w.$]+))", std::regex::icase)))
            throw std::runtime_error("no table in: " + oracleDdl);
        admin_->execute("GRANT SELECT, INSERT, UPDATE, DELETE ON " + table[1].str() + " TO orbis_user", {});
    }
    bool endSession(db::Connection& victim) override
    {
        std::vector<db::Value> row;
        victim.query("SELECT pg_backend_pid()", {})->fetch(row);
        // With a wait: the process is gone when the call returns.
        admin_->execute("SELECT pg_terminate_backend($1::int, 10000)", {row.at(0)});
        return true;
    }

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

// Every engine a table of cases is written for, whether or not this run has it: tests are
// listed when they are built, where no server is known yet.
inline std::vector<std::string> engineKinds() { return {"sqlite", "postgres"}; }

// A fresh demo database on the engine of that kind; null when this run has none.
inline std::unique_ptr<EngineDb> openEngine(const std::string& kind)
{
    if (kind == "sqlite") return std::make_unique<SqliteEngine>();
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (kind == "postgres" && pg && *pg) return std::make_unique<PostgresEngine>(pg);
    return nullptr;
}

// The engines of this run, each with a fresh demo database.
inline std::vector<std::unique_ptr<EngineDb>> engines()
{
    std::vector<std::unique_ptr<EngineDb>> out;
    for (const auto& kind : engineKinds())
        if (auto e = openEngine(kind)) out.push_back(std::move(e));
    return out;
}

// Runs an Oracle statement of the module's dialect on a connection and returns its rows.
inline Rows oracleRows(db::Connection& c, const std::string& oracleText, const std::vector<db::Value>& params = {})
{
    Rows rows;
    for (const auto& st : db::sql::translate(oracleText, c.dialect())) {
        std::vector<db::Value> values = params;
        values.insert(values.end(), st.values.begin(), st.values.end());
        if (!st.returnsRows) {
            c.execute(st.sql, values);
            continue;
        }
        auto cur = c.query(st.sql, values);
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
