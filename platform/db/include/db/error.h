#pragma once
// One error type for everything the engine refuses. It keeps the engine's own code (the
// SQLite extended result code, or the PostgreSQL SQLSTATE), the raw engine text and the
// statement, and a category derived from the code (never from the message text).

#include "db/export.h"

#include <stdexcept>
#include <string>

namespace db {

enum class ErrorCategory {
    Generic,
    UniqueViolation,
    ForeignKeyViolation,
    NotNullViolation,
    CheckViolation,
    ValueTooLarge,
    RecordChanged,     // a modify or delete found no row: someone else changed or removed it
    Locked,            // another connection holds the lock and it did not come free in time
    Serialization,
    ConnectionLost,
    DiskFull,
    Usage,             // misuse of the engine's API (wrong state, unknown field, ...)
    Syntax,
    NoSuchObject,      // table, column, sequence or function that does not exist
    Permission,
    Cancelled,         // abandoned on the user's request or at its time limit
    ReadOnly,          // the database may only be read here (a file opened for reading, say)
    Damaged,           // the database's file is damaged: the engine found it unreadable or inconsistent
};

class DB_EXPORT DatabaseError : public std::runtime_error {
public:
    DatabaseError(ErrorCategory category, const std::string& message, std::string engineCode = {},
                  std::string statement = {});

    ErrorCategory category() const noexcept { return category_; }
    // SQLite: the extended result code in decimal ("2067"); PostgreSQL: the SQLSTATE.
    const std::string& engineCode() const noexcept { return engineCode_; }
    const std::string& statement() const noexcept { return statement_; }

private:
    ErrorCategory category_;
    std::string engineCode_;
    std::string statement_;
};

// The silent abort: ends the current operation without any message. Handlers that already
// told the user what is wrong throw it; the application-wide handler lets it pass quietly.
class DB_EXPORT Abort : public std::exception {
public:
    const char* what() const noexcept override;
};

[[noreturn]] DB_EXPORT void usageError(const std::string& message);

} // namespace db
