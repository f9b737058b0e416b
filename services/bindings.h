#pragma once
// The module's web-service units: the bindings it publishes into the process's SOAP runtime,
// and the boleto field maps and JSON constants created between them. The module itself calls
// none of the services.

namespace services {

// Initialises every unit in the order the module's units load; once per load.
void carregaUnidades();

// Finalises them at unload, in the reverse order: the JSON constants, then the field maps.
// The bindings' registrations stay with the runtime's registries, which go with the library.
void liberaUnidades();

} // namespace services
