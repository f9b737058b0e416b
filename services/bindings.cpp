#include "bindings.h"

#include "dados_para_json.h"
#include "ujson.h"

#include "services/invoicecareservices1.h"
#include "services/u_averbacaoseguroatm.h"
#include "services/u_roterizacaovisilogws.h"
#include "services/wscargas.h"
#include "services/wscte.h"
#include "services/ws_cep.h"
#include "services/wsintegracaoravex.h"
#include "services/wsintegracaosafetrace.h"
#include "services/ws_mde.h"
#include "services/wsmdfe.h"
#include "services/wsnfe.h"
#include "services/ws_pamcard.h"

namespace services {

void carregaUnidades()
{
    // The order the units initialise in. The registries key every entry by its type, so the
    // order decides nothing on the wire; the field maps and the JSON constants come between
    // the freight-payment binding and the insurance one because their units sit there.
    ws_cep::registerBinding();
    wsintegracaoravex::registerBinding();
    wsintegracaosafetrace::registerBinding();
    wscargas::registerBinding();
    wsnfe::registerBinding();
    wscte::registerBinding();
    wsmdfe::registerBinding();
    invoicecareservices1::registerBinding();
    u_roterizacaovisilogws::registerBinding();
    ws_pamcard::registerBinding();
    criaListasCampos();
    criaConstantesJSON();
    u_averbacaoseguroatm::registerBinding();
    ws_mde::registerBinding();
}

void liberaUnidades()
{
    liberaConstantesJSON();
    liberaListasCampos();
}

} // namespace services
