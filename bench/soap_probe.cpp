// A library that carries the SOAP runtime and, when built with ORBIS_PROBE_BINDINGS, the
// module's bindings, registering them at load exactly as the module does. Loading one against
// the other shows what the bindings add to loading the module.
#include "soap/registry.h"

#ifdef ORBIS_PROBE_BINDINGS
#include "services/all_bindings.h"
#endif

__attribute__((constructor)) static void probeLoad()
{
    // The runtime's registries exist either way, as they do before the module's units run.
    soap::InvRegistry();
    soap::RemClassRegistry();
#ifdef ORBIS_PROBE_BINDINGS
    services::registerEveryBinding();
#endif
}

extern "C" __attribute__((visibility("default"))) std::size_t orbis_probe_types()
{
    return soap::RemClassRegistry().size();
}
