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

UsageError::UsageError(const std::string& message, std::string statement)
    : std::logic_error(message)
    , statement_(std::move(statement))
{
}

void usageError(const std::string& message) { throw UsageError(message); }

} // namespace db
