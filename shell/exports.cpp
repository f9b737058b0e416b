// The library's only visible symbols: the three exports, in the host's calling convention,
// plus the load and unload hooks. Built into the shared library only, so that tests can link
// the module's code without running its load step.

#include "shell/module.h"

#if defined(_WIN32)
#  define ORBIS_EXPORT extern "C" __declspec(dllexport)
#  define ORBIS_CALL __stdcall
#else
#  define ORBIS_EXPORT extern "C" __attribute__((visibility("default")))
#  define ORBIS_CALL
#endif

// No exception may cross into the host: it is built apart from the module, with no way to
// catch one of ours, and an error that ends an export there (a statement that fails while the
// screen is built, say) takes the host down before it can call LibExit, and the unload then
// crashes. Whatever escapes the work of an export is shown to the user as every other error
// of the module, and the export returns 1 instead of 0. A host that takes the exports as
// returning nothing loses only that status.

// Only the second argument is read: the host's connection handle.
ORBIS_EXPORT int ORBIS_CALL DBSync(void* /*reserved*/, void* handle)
{
    return shell::guardedExport([&] { shell::dbSync(handle); });
}

// Only the second argument is read: nonzero shows the screen modally, after the clock check.
ORBIS_EXPORT int ORBIS_CALL ex_parametros_nota_entrada(void* /*reserved*/, unsigned char modal)
{
    return shell::guardedExport([&] { shell::exParametrosNotaEntrada(modal != 0); });
}

ORBIS_EXPORT int ORBIS_CALL LibExit()
{
    return shell::guardedExport([] { shell::libExit(); });
}

#if !defined(_WIN32)
__attribute__((constructor)) static void orbisModuleLoad()
{
    shell::InicializaModulo();
}

__attribute__((destructor)) static void orbisModuleUnload()
{
    shell::finalizeOnUnload();
}
#endif
