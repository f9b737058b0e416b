#include "db/connection.h"

namespace db {

std::unique_ptr<Connection> openPostgresConnection(const ConnectParams&)
{
    throw DatabaseError(ErrorCategory::Usage, "PostgreSQL connections are not available in this build");
}

} // namespace db
