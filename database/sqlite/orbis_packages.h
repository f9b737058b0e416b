#pragma once
// The module's packages on the embedded engine, defined on every new connection through the
// module's registration with the engine.

namespace db {
class Connection;
}

namespace db::server {
void registerOrbisPackages(Connection& c);
}
