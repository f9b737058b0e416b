#pragma once
// The module's packages on the embedded engine, defined on every new connection through the
// module's registration with the engine.

namespace db::sqlite {
class SqliteConnection;
}

namespace db::server {
void registerOrbisPackages(sqlite::SqliteConnection& c);
}
