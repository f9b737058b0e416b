#pragma once
// Shared fixtures: a fresh embedded demo database in a private temporary folder, and a
// Database component named "Data_Base" attached to a connection on it.

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/query.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace testsupport {

// The error of type E a call raises; a call that raises none fails the test, and one that
// raises another kind lets it through to the test.
template <class E>
E raisedBy(const std::function<void()>& f, E none)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return none;
}

// The engine error a call raises.
inline db::DatabaseError errorOf(const std::function<void()>& f)
{
    return raisedBy(f, db::DatabaseError(db::ErrorCategory::Generic, "none"));
}

// The misuse a call is refused as.
inline db::UsageError usageErrorOf(const std::function<void()>& f) { return raisedBy(f, db::UsageError("none")); }

inline std::filesystem::path tempDir()
{
    const char* base = std::getenv("ORBIS_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string tmpl = (root / "t-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// A demo database file of its own for each caller; removed with the object.
class DemoDb {
public:
    DemoDb()
        : dir_(tempDir())
        , path_((dir_ / "demo.db").string())
    {
        auto c = db::admin::createSqliteDatabase(path_);
        db::admin::DemoOptions o;
        o.rolePassword = rolePassword();
        db::admin::fillDemoData(*c, o);
    }
    ~DemoDb()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    std::unique_ptr<db::Connection> connect(const std::string& user = "ADMIN", int busyMs = 2000) const
    {
        db::ConnectParams p;
        p.serverName = path_;
        p.userName = user;
        p.busyTimeoutMs = busyMs;
        return db::openConnection(p);
    }
    // Made up per run: tests never carry a real secret.
    static const std::string& rolePassword()
    {
        static const std::string pw = [] {
            std::string s = "T";
            unsigned v = static_cast<unsigned>(getpid()) * 2654435761u;
            for (int i = 0; i < 28; ++i) {
                v = v * 1103515245u + 12345u;
                s += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(v >> 16) % 36];
            }
            return s;
        }();
        return pw;
    }

private:
    std::filesystem::path dir_;
    std::string path_;
};

// "Data_Base" attached to a connection of its own on a demo database.
struct AttachedDb {
    DemoDb demo;
    std::unique_ptr<db::Connection> conn = demo.connect();
    db::Database database{"Data_Base"};
    AttachedDb() { database.attach(conn.get()); }
    ~AttachedDb() { database.close(); }

    // Runs one Oracle statement and returns the first column of the first row.
    db::Value scalar(const std::string& sql)
    {
        db::Query q("Data_Base");
        q.setSqlText(sql);
        q.open();
        return q.isEmpty() ? db::Value() : q.field(0).value();
    }
    void exec(const std::string& sql)
    {
        db::Query q("Data_Base");
        q.setSqlText(sql);
        q.execSql();
    }
};

} // namespace testsupport
