#include "sqlite/sqlite_error.h"

#include "text_case.h"

#include <cstring>
#include <string_view>

namespace db::sqlite {

namespace {
bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// SQLite reports every CHECK failure with the one code SQLITE_CONSTRAINT_CHECK; only the
// constraint's name, which it puts after the last ": " of the message, tells which one
// failed. This is the single place where we look at message text, and only at the name our
// own schema gave the constraint.
bool isLengthConstraint(const char* message)
{
    if (!message) return false;
    std::string_view m(message);
    const auto colon = m.rfind(": ");
    if (colon == std::string_view::npos) return false;
    return endsWith(m.substr(colon + 2), kLengthConstraintSuffix);
}

// The engine names an unknown column as it was written, and a quoted name with small letters
// was written with marks the caller never wrote: Oracle's error, with the name as the
// statement had it.
std::string asOracleWords(const std::string& message)
{
    static constexpr std::string_view kNoColumn = "no such column: ";
    // Newer SQLite releases quote a double-quoted name that names no column and add a hint
    // after it; Oracle's words have neither.
    static constexpr std::string_view kQuoteHint = " - should this be a string literal in single-quotes?";
    if (message.compare(0, kNoColumn.size(), kNoColumn) != 0)
        return text::withoutSmallLetterMarks(message);
    std::string_view name = std::string_view(message).substr(kNoColumn.size());
    if (name.size() >= kQuoteHint.size() && name.substr(name.size() - kQuoteHint.size()) == kQuoteHint) {
        name.remove_suffix(kQuoteHint.size());
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    }
    return text::invalidIdentifier(name, text::withoutSmallLetterMarks);
}
} // namespace

ErrorCategory categoryFor(int code, const char* message)
{
    if (code == kNoSuchObjectCode) return ErrorCategory::NoSuchObject;
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return ErrorCategory::UniqueViolation;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ErrorCategory::ForeignKeyViolation;
    case SQLITE_CONSTRAINT_NOTNULL:
        return ErrorCategory::NotNullViolation;
    case SQLITE_CONSTRAINT_CHECK:
        return isLengthConstraint(message) ? ErrorCategory::ValueTooLarge : ErrorCategory::CheckViolation;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorCategory::Locked;
    case SQLITE_FULL:
        return ErrorCategory::DiskFull;
    case SQLITE_TOOBIG:
        return ErrorCategory::ValueTooLarge;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return ErrorCategory::ConnectionLost;
    // The file is there but its pages do not hold together: no new connection reads it
    // better, so it is not a lost connection, and the clerk must hear what to do about it.
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ErrorCategory::Damaged;
    case SQLITE_READONLY:
        return ErrorCategory::ReadOnly;
    case SQLITE_AUTH:
    case SQLITE_PERM:
        return ErrorCategory::Permission;
    default:
        // Syntax errors and unknown tables, columns or functions all come as plain
        // SQLITE_ERROR; we do not guess from the text.
        return ErrorCategory::Generic;
    }
}

void throwError(int code, const std::string& message, const std::string& sql)
{
    // The engine's word that it was called wrongly (a finished statement stepped, a
    // placeholder number it lacks): a fault of ours, not of the database.
    if ((code & 0xff) == SQLITE_MISUSE || (code & 0xff) == SQLITE_RANGE)
        throw UsageError(message + " (SQLite code " + std::to_string(code) + ")", sql);
    throw DatabaseError(categoryFor(code, message.c_str()), asOracleWords(message), std::to_string(code), sql);
}

void throwError(sqlite3* db, int code, const std::string& sql)
{
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throwError(code, msg ? msg : sqlite3_errstr(code), sql);
}

int codeOf(const DatabaseError& e)
{
    int code = 0;
    for (char ch : e.engineCode()) {
        if (ch < '0' || ch > '9') return SQLITE_ERROR;
        code = code * 10 + (ch - '0');
        if (code > 0xffffff) return SQLITE_ERROR;
    }
    if (code != 0) return code;
    switch (e.category()) {
    case ErrorCategory::NoSuchObject: return kNoSuchObjectCode;
    case ErrorCategory::Permission: return SQLITE_AUTH;
    case ErrorCategory::Locked: return SQLITE_BUSY;
    case ErrorCategory::ConnectionLost: return SQLITE_IOERR;
    case ErrorCategory::Damaged: return SQLITE_CORRUPT;
    case ErrorCategory::DiskFull: return SQLITE_FULL;
    default: return SQLITE_ERROR;
    }
}

} // namespace db::sqlite
