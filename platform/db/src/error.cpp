#include "db/error.h"

namespace db {

DatabaseError::DatabaseError(ErrorCategory category, const std::string& message, std::string engineCode,
                             std::string statement)
    : std::runtime_error(message)
    , category_(category)
    , engineCode_(std::move(engineCode))
    , statement_(std::move(statement))
{
}

const char* Abort::what() const noexcept { return "Operation aborted"; }

void usageError(const std::string& message) { throw DatabaseError(ErrorCategory::Usage, message); }

} // namespace db
