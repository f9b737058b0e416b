// The library's only visible symbols: the three exports, in the host's calling convention,
// plus the load and unload hooks. Built into the shared library only, so that tests can link
// the module's code without running its load step.

#include "module.h"

#if defined(_WIN32)
#  define ORBIS_EXPORT extern "C" __declspec(dllexport)
#  define ORBIS_CALL __stdcall
#else
#  define ORBIS_EXPORT extern "C" __attribute__((visibility("default")))
#  define ORBIS_CALL
#endif

// Only the second argument is read: the host's connection handle.
ORBIS_EXPORT void ORBIS_CALL DBSync(void* /*reserved*/, void* handle)
{
    shell::dbSync(handle);
}

// Only the second argument is read: nonzero shows the screen modally, after the clock check.
ORBIS_EXPORT void ORBIS_CALL ex_parametros_nota_entrada(void* /*reserved*/, unsigned char modal)
{
    shell::exParametrosNotaEntrada(modal != 0);
}

ORBIS_EXPORT void ORBIS_CALL LibExit()
{
    shell::libExit();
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
