#include "host_session.h"

#include <QApplication>
#include <QLibrary>

#include <cstdio>

namespace host {

namespace {
// The exports answer 0, or 1 when an error escaped them (already shown to the user).
using DBSyncFn = int (*)(void*, void*);
using ExParametrosFn = int (*)(void*, unsigned char);
using LibExitFn = int (*)();

void reportFailed(const char* exportName)
{
    std::fprintf(stderr, "The module reported an error in %s (shown on the screen).\n", exportName);
}
} // namespace

int runModule(const Options& o, db::Connection& conn)
{
    writeHandover(conn, handoverParams(o));
    QLibrary lib(QString::fromStdString(o.modulePath));
    if (!lib.load()) {
        std::fprintf(stderr, "Cannot load the module: %s\n", lib.errorString().toLocal8Bit().constData());
        return 2;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(lib.resolve("DBSync"));
    auto exParametros = reinterpret_cast<ExParametrosFn>(lib.resolve("ex_parametros_nota_entrada"));
    auto libExit = reinterpret_cast<LibExitFn>(lib.resolve("LibExit"));
    if (!dbSync || !exParametros || !libExit) {
        std::fprintf(stderr, "The module does not export DBSync, ex_parametros_nota_entrada and LibExit\n");
        lib.unload();
        return 2;
    }
    bool failed = false;
    if (dbSync(nullptr, &conn) != 0) {
        // Without the handover the screen would run on a connection of its own, not this one.
        reportFailed("DBSync");
        failed = true;
    } else {
        std::printf("Module loaded and synchronised (language %d, company %d).\n", o.language, o.company);
        if (!interrupted() && exParametros(nullptr, o.modal ? 1 : 0) != 0) {
            reportFailed("ex_parametros_nota_entrada");
            failed = true;
        } else if (!o.modal && !interrupted()) {
            // A modeless screen returns at once: the host goes on with its own loop until the
            // clerk closes the last window, or the host is told to stop.
            MainLoopScope loop;
            QApplication::exec();
        }
    }
    if (libExit() != 0) {
        reportFailed("LibExit");
        failed = true;
    }
    lib.unload();
    std::printf("Module released.\n");
    return failed ? 1 : 0;
}

} // namespace host
