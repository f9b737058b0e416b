#pragma once
// PostgreSQL tests run on the throwaway server the test script starts (scripts/pg-start.sh
// exports ORBIS_PG_CONNINFO) and skip without one. Each test gets a database of its own,
// created with the module's server objects and demo data, so tests may run side by side.

#include "db/admin.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "database/postgres/pg_admin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace db {
// Readable values in failure messages (internal: other test files may print values their way).
[[maybe_unused]] static void PrintTo(const Value& v, std::ostream* os)
{
    static const char* kinds[] = {"null", "integer", "float", "text", "date-time", "blob"};
    *os << kinds[static_cast<int>(v.kind())];
    if (!v.isNull()) *os << " " << (v.kind() == Value::Kind::Blob ? std::to_string(v.asBytes().size()) + " bytes" : v.asString());
}
} // namespace db

namespace pgtest {

using db::Value;
using Rows = std::vector<std::vector<Value>>;

inline Rows readAll(db::Cursor& cur)
{
    Rows rows;
    std::vector<Value> row;
    while (cur.fetch(row)) rows.push_back(row);
    return rows;
}

inline Rows all(db::Connection& c, const std::string& sql, const std::vector<Value>& params = {})
{
    auto cur = c.query(sql, params);
    return readAll(*cur);
}

// First column of the first row; null when there is no row.
inline Value one(db::Connection& c, const std::string& sql, const std::vector<Value>& params = {})
{
    auto cur = c.query(sql, params);
    std::vector<Value> row;
    return cur->fetch(row) && !row.empty() ? row[0] : Value();
}

// One statement of the module's Oracle text, translated as the engine does it.
inline db::sql::TranslatedStatement oracle(const std::string& text)
{
    auto st = db::sql::translate(text, db::Dialect::Postgres);
    if (st.size() != 1) throw std::runtime_error("expected one statement from: " + text);
    return st.front();
}

class PgDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ORBIS_PG_CONNINFO");
        if (!base || !*base) GTEST_SKIP() << "ORBIS_PG_CONNINFO is not set: no PostgreSQL server in this run";
        base_ = base;
        static int serial = 0;
        dbName_ = "orbis_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        {
            auto server = connectTo(base_, {});
            server->execute("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", {});
            server->execute("CREATE DATABASE " + dbName_ + " TEMPLATE template0 ENCODING 'UTF8'", {});
        }
        owner = connect();
        db::pgadmin::createSchema(*owner);
        rolePassword = randomPassword();
        db::admin::DemoOptions demo;
        demo.rolePassword = rolePassword;
        db::pgadmin::fillDemoData(*owner, demo);
    }

    void TearDown() override
    {
        if (dbName_.empty()) return;
        owner.reset();
        try {
            auto server = connectTo(base_, {});
            server->execute("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "could not drop " << dbName_ << ": " << e.what();
        }
    }

    // A session on the test database; user empty: the owner of the connection string.
    std::unique_ptr<db::Connection> connect(const std::string& user = {}, int lockTimeoutMs = 5000)
    {
        return connectTo(base_ + " dbname=" + dbName_, user, lockTimeoutMs);
    }

    static std::unique_ptr<db::Connection> connectTo(const std::string& conninfo, const std::string& user,
                                                     int lockTimeoutMs = 5000)
    {
        db::ConnectParams p;
        p.serverName = conninfo;
        p.userName = user;
        p.busyTimeoutMs = lockTimeoutMs;
        return db::openConnection(p);
    }

    // Shaped like the module's role password (29 upper-case letters and digits), new each run.
    static std::string randomPassword()
    {
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device rd;
        std::string s;
        for (int i = 0; i < 29; ++i) s += digits[rd() % 36];
        return s;
    }

    std::unique_ptr<db::Connection> owner;
    std::string rolePassword;

private:
    std::string base_, dbName_;
};

} // namespace pgtest
