#pragma once
// Turning SQLite result codes into DatabaseError, and the result codes our own server
// functions report so that the category can be told from the code alone.

#include "db/error.h"

#include <sqlite3.h>

#include <string>

namespace db::sqlite {

// SQLite has no code of its own for "this named object does not exist"; our server functions
// (sequences, roles) report it with a private extended code on top of SQLITE_ERROR, well
// above the extended codes SQLite itself uses.
constexpr int kNoSuchObjectCode = SQLITE_ERROR | (201 << 8);

// Naming convention of the schema: a CHECK constraint that limits the length of a text column
// is named <COLUMN>_LEN, so that a too long value can be told apart from other CHECK failures.
constexpr const char* kLengthConstraintSuffix = "_LEN";

ErrorCategory categoryFor(int extendedCode, const char* message);

[[noreturn]] void throwError(int extendedCode, const std::string& message, const std::string& sql);
// Takes the message of the connection's last error.
[[noreturn]] void throwError(sqlite3* db, int extendedCode, const std::string& sql);

// The code to report from a server function for an error that one of our routines threw.
int codeOf(const DatabaseError& e);

} // namespace db::sqlite
