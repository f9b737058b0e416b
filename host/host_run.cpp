#include "host_session.h"

#include <QApplication>
#include <QLibrary>

#include <cstdio>

namespace host {

namespace {
using DBSyncFn = void (*)(void*, void*);
using ExParametrosFn = void (*)(void*, unsigned char);
using LibExitFn = void (*)();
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
    dbSync(nullptr, &conn);
    std::printf("Module loaded and synchronised (language %d, company %d).\n", o.language, o.company);
    exParametros(nullptr, o.modal ? 1 : 0);
    // A modeless screen returns at once: the host goes on with its own loop until the clerk
    // closes the last window.
    if (!o.modal) QApplication::exec();
    libExit();
    lib.unload();
    std::printf("Module released.\n");
    return 0;
}

} // namespace host
