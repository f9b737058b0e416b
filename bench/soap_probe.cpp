// A library that carries the SOAP runtime and, when built with ORBIS_PROBE_BINDINGS, the
// module's bindings, registering them at load exactly as the module does. Loading one against
// the other shows what the bindings add to loading the module.
#include "soap/registry.h"

#ifdef ORBIS_PROBE_BINDINGS
#include "services/invoicecareservices1.h"
#include "services/u_averbacaoseguroatm.h"
#include "services/u_roterizacaovisilogws.h"
#include "services/ws_cep.h"
#include "services/ws_mde.h"
#include "services/ws_pamcard.h"
#include "services/wscargas.h"
#include "services/wscte.h"
#include "services/wsintegracaoravex.h"
#include "services/wsintegracaosafetrace.h"
#include "services/wsmdfe.h"
#include "services/wsnfe.h"
#endif

__attribute__((constructor)) static void probeLoad()
{
    // The runtime's registries exist either way, as they do before the module's units run.
    soap::InvRegistry();
    soap::RemClassRegistry();
#ifdef ORBIS_PROBE_BINDINGS
    services::ws_cep::registerBinding();
    services::wsintegracaoravex::registerBinding();
    services::wsintegracaosafetrace::registerBinding();
    services::wscargas::registerBinding();
    services::wsnfe::registerBinding();
    services::wscte::registerBinding();
    services::wsmdfe::registerBinding();
    services::invoicecareservices1::registerBinding();
    services::u_roterizacaovisilogws::registerBinding();
    services::ws_pamcard::registerBinding();
    services::u_averbacaoseguroatm::registerBinding();
    services::ws_mde::registerBinding();
#endif
}

extern "C" __attribute__((visibility("default"))) std::size_t orbis_probe_types()
{
    return soap::RemClassRegistry().size();
}
