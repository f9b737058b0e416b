#pragma once
// A user's session of the module on one engine, as a host opens it: the user's connection,
// the module's objects as load creates them, synchronised on that connection, message boxes
// answered and recorded, and (when asked) errors that escape a handler recorded instead of
// opening the error window. Everything it sets is put back when it ends.

#include "engines.h"

#include "foundation/data_module.h"
#include "shell/module.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct SessionOptions {
    std::string user = "ADMIN";
    // Runs on the user's connection before the module synchronises on it (a host's context).
    std::function<void(db::Connection&)> prepare;
    bool sync = true;
    bool recordErrors = false;
};

struct ModuleSession {
    EngineDb& engine;
    std::unique_ptr<db::Connection> host;
    std::vector<widgets::MessageRequest> messages;
    // How message boxes are answered; each is recorded in `messages` first.
    std::function<int(const widgets::MessageRequest&)> answer = [](const widgets::MessageRequest&) {
        return int(widgets::Ok);
    };
    std::vector<std::string> errors; // with recordErrors: what reached the application-wide handler

    explicit ModuleSession(EngineDb& e, const SessionOptions& o = {})
        : engine(e)
        , host(e.connect(o.user))
    {
        if (o.prepare) o.prepare(*host);
        shell::InicializaModulo();
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            messages.push_back(r);
            return answer(r);
        });
        if (o.sync) sync();
        if (o.recordErrors)
            widgets::setApplicationExceptionHandler([this](QObject*, std::exception_ptr p) {
                errors.push_back(widgets::exceptionText(p).toStdString());
            });
    }
    ~ModuleSession()
    {
        widgets::Dialogs::setMessageAnswer(nullptr);
        // DBSync installed the error window as the handler: the next test must not find it.
        widgets::setApplicationExceptionHandler(nullptr);
        if (DataModule_Library) DataModule_Library->Database1.close();
    }
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    void sync() { shell::dbSync(host.get()); }
    TDataModule_Library& dm() { return *DataModule_Library; }
};

} // namespace testsupport
