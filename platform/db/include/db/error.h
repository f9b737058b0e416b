#pragma once
// What the engine throws, by kind of fault. DatabaseError is what a database refused or could
// not do: it keeps the engine's own code (the SQLite extended result code, or the PostgreSQL
// SQLSTATE), the raw engine text and the statement, and a category derived from the code
// (never from the message text). UsageError is a fault of the code that calls the engine, and
// is kept apart so that a handler of database faults (waiting out a lock, telling of a lost
// connection) never takes a bug for one of them, nor the reverse.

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
    // The connection was lost while COMMIT waited for its answer: the transaction may have
    // been committed or not, and nothing left can tell which. Not a plain failure: typing the
    // work again could save it twice.
    OutcomeUnknown,
    DiskFull,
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

// A misuse of the engine's API: a dataset in the wrong state, a field or parameter that does
// not exist, a transaction already ended, a statement the engine cannot be handed (two at
// once, a NUL inside). `statement`, when there is one, is the text it was about.
class DB_EXPORT UsageError : public std::logic_error {
public:
    explicit UsageError(const std::string& message, std::string statement = {});
    const std::string& statement() const noexcept { return statement_; }

private:
    std::string statement_;
};

[[noreturn]] DB_EXPORT void usageError(const std::string& message);

} // namespace db
