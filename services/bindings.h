#pragma once
// The module's web-service bindings: metadata it publishes into the process's SOAP runtime at
// load. The module itself calls none of these services.

namespace services {

// Registers every binding, in the order the module's units initialise; once per process.
void registraBindings();

} // namespace services
