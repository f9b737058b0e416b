#pragma once
// The module's objects as load creates them, on top of a demo database whose connection plays
// the host's, with helpers to write handover rows and answer message boxes.

#include "test_support.h"

#include "data_module.h"
#include "module.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ModuleFixture {
    DemoDb demo;
    std::unique_ptr<db::Connection> host = demo.connect();
    std::vector<widgets::MessageRequest> messages;

    ModuleFixture()
    {
        shell::InicializaModulo();
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            messages.push_back(r);
            return int(widgets::Ok);
        });
    }
    ~ModuleFixture()
    {
        widgets::Dialogs::setMessageAnswer(nullptr);
        // DBSync installed the error window as the handler: the next test must not find it.
        widgets::setApplicationExceptionHandler(nullptr);
        if (DataModule_Library) DataModule_Library->Database1.close();
    }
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
    void sync() { shell::dbSync(host.get()); }
};

} // namespace testsupport
