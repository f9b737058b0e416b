#include "postgres/pg_errors.h"

#include "postgres/pg_values.h"
#include "text_case.h"

namespace db::pg {

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

ErrorCategory categoryOfSqlState(const std::string& s)
{
    if (s.size() != 5) return ErrorCategory::Generic;
    if (s == "23505") return ErrorCategory::UniqueViolation;
    if (s == "23503") return ErrorCategory::ForeignKeyViolation;
    if (s == "23502") return ErrorCategory::NotNullViolation;
    if (s == "23514") return ErrorCategory::CheckViolation;
    if (s == "22001" || s == "22003") return ErrorCategory::ValueTooLarge;
    if (s == "40001" || s == "40P01") return ErrorCategory::Serialization;
    // The lock timeout: another session held the row past the connection's lock_timeout.
    if (s == "55P03") return ErrorCategory::Locked;
    // A statement the server stopped: its statement_timeout ran out, or someone asked it to
    // stop. Not a lock: the statement may simply have been slow. The module's own time limit
    // and the user's Esc come here too, and await() says which.
    if (s == kQueryCanceled) return ErrorCategory::Cancelled;
    if (s.compare(0, 2, "08") == 0 || s == "57P01" || s == "57P02" || s == "57P03")
        return ErrorCategory::ConnectionLost;
    if (s == "42P01" || s == "42883" || s == "42703" || s == "42704" || s == "3F000" || s == "3D000"
        || s == "34000")
        return ErrorCategory::NoSuchObject;
    if (s == "42501" || s == "28000" || s == "28P01") return ErrorCategory::Permission;
    if (s == "53100") return ErrorCategory::DiskFull;
    if (s == "25006") return ErrorCategory::ReadOnly;
    if (s.compare(0, 2, "42") == 0) return ErrorCategory::Syntax;
    return ErrorCategory::Generic;
}

namespace {
// The server names an unknown column in its own case ("CODIGO_EMPRESA" for the quoted
// "codigo_empresa" of the statement): Oracle's error, with the statement's name.
std::string unknownColumnAsOracle(const std::string& message)
{
    static constexpr std::string_view kHead = "column ", kTail = " does not exist";
    const std::size_t end = message.find(kTail);
    if (message.compare(0, kHead.size(), kHead) != 0 || end == std::string::npos || end <= kHead.size())
        return message;
    std::string name;
    for (char c : message.substr(kHead.size(), end - kHead.size()))
        if (c != '"') name += c;
    return text::invalidIdentifier(name, oracleName);
}
} // namespace

void throwStatementError(PGconn* conn, const PGresult* r, const std::string& sql)
{
    std::string state, message;
    if (r) {
        if (const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE)) state = s;
        if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) message = m;
        if (const char* d = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) message += std::string("\nDETAIL: ") + d;
    }
    // Oracle's words for a division by zero, which the module's messages know.
    if (state == "22012") message = "ORA-01476: divisor is equal to zero";
    // A text read as a number that is none: Oracle's error, with the server's words after it.
    if (state == "22P02") {
        for (const char* type : {"integer", "bigint", "smallint", "numeric", "double precision", "real"})
            if (message.rfind(std::string("invalid input syntax for type ") + type + ":", 0) == 0) {
                message = "ORA-01722: invalid number\nDETAIL: " + message;
                break;
            }
    }
    if (message.empty()) message = trimmed(PQerrorMessage(conn));
    if (message.empty()) message = "Unknown PostgreSQL error";
    if (state == "42703") message = unknownColumnAsOracle(message);
    ErrorCategory cat = categoryOfSqlState(state);
    if (PQstatus(conn) != CONNECTION_OK) {
        cat = ErrorCategory::ConnectionLost;
        if (state.empty()) state = "08006";
    }
    throw DatabaseError(cat, message, state, sql);
}

void throwConnectionLost(const std::string& what, const std::string& sql)
{
    throw DatabaseError(ErrorCategory::ConnectionLost, "The connection to the PostgreSQL server was lost" + what,
                        "08003", sql);
}

DatabaseError connectError(PGconn* raw, bool serverAnswered, const ConnectParams& params)
{
    // libpq's message names the server and the reason, and may quote a part of the
    // connection string: a password there is taken out.
    const std::string msg = withoutSecrets(trimmed(PQerrorMessage(raw)), params.serverName, params.password);
    const bool needsPassword = PQconnectionNeedsPassword(raw) != 0;
    return DatabaseError(needsPassword ? ErrorCategory::Permission : ErrorCategory::ConnectionLost,
                         "Could not connect to the PostgreSQL server: " + msg, serverAnswered ? "08004" : "08001");
}

DatabaseError commitOutcomeUnknown(const DatabaseError& e)
{
    // The COMMIT went out and its answer never came: the server may have committed or
    // not, and the session that could tell is gone (SQLSTATE 08007 says exactly this).
    return DatabaseError(ErrorCategory::OutcomeUnknown,
                         std::string("The connection to the PostgreSQL server was lost during COMMIT: whether the "
                                     "transaction was committed is unknown\n")
                             + e.what(),
                         "08007", "COMMIT");
}

DatabaseError cancelledError(bool byUser, const std::string& sql)
{
    return DatabaseError(ErrorCategory::Cancelled,
                         byUser ? "The query was cancelled by the user" : "The query was cancelled: it reached its time limit",
                         kQueryCanceled, sql);
}

} // namespace db::pg
