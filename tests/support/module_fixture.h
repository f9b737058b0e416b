#pragma once
// The module's objects as load creates them, on top of an embedded demo database whose
// connection plays the host's (the shared session of module_session.h), with helpers to write
// handover rows.

#include "module_session.h"
#include "test_support.h"

#include "foundation/data_module.h"
#include "shell/module.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ModuleFixture {
    SqliteEngine engine;
    const DemoDb& demo = engine.demo();
    // The module loaded on the host's connection; synchronised when the test calls sync().
    ModuleSession session{engine, {.user = "ADMIN", .prepare = {}, .sync = false, .recordErrors = false}};
    std::unique_ptr<db::Connection>& host = session.host;
    std::vector<widgets::MessageRequest>& messages = session.messages;

    TDataModule_Library& dm() { return *DataModule_Library; }

    void writeRows(const std::vector<std::tuple<std::string, std::string, int>>& rows)
    {
        for (const auto& [name, value, pos] : rows)
            host->execute("INSERT INTO ORBIS__ORBIS_SESSION (NAME, C_VALUE, N_VALUE) VALUES (?, ?, ?)",
                          {db::Value(name), value.empty() ? db::Value() : db::Value(value), db::Value(pos)});
    }
    std::int64_t count(const std::string& nativeSql)
    {
        auto c = host->query(nativeSql, {});
        std::vector<db::Value> row;
        return c->fetch(row) ? row[0].asInt(-1) : -1;
    }
    void sync() { session.sync(); }
};

} // namespace testsupport
