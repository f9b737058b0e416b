#include "bindings.h"

#include "services/wscargas.h"
#include "services/wscte.h"

namespace services {

void registraBindings()
{
    // The order the binding units initialise in; the registries key every entry by its type,
    // so the order decides nothing on the wire, but it is kept as the units declare it.
    wscargas::registerBinding();
    wscte::registerBinding();
}

} // namespace services
