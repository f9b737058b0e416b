#pragma once
// Errors of the server as DatabaseError: SQLSTATE to category, the message of a failed
// statement, and a session that is lost (the connection's own or the server's word for it).

#include "db/connection.h"
#include "db/error.h"

#include <libpq-fe.h>

#include <string>

namespace db::pg {

// "could not determine data type of parameter": the statement is sent again with text types.
inline const std::string kIndeterminateType = "42P18";

// "query_canceled": what the server answers a cancel request with.
inline const std::string kQueryCanceled = "57014";

// libpq's messages end with a line break.
std::string trimmed(std::string s);

// Error category of a SQLSTATE.
ErrorCategory categoryOfSqlState(const std::string& sqlState);

// The error of a failed statement: the server's answer `r` when there is one, else what the
// connection says; a connection that is gone makes it ConnectionLost whatever the answer.
[[noreturn]] void throwStatementError(PGconn* conn, const PGresult* r, const std::string& sql);

// ConnectionLost ("...was lost" followed by `what`) for `sql`.
[[noreturn]] void throwConnectionLost(const std::string& what, const std::string& sql);

// A connection the server did not open (`raw` is still to be finished by the caller).
// `serverAnswered`: a server runs there and turned the connection down (a login it refused,
// a database it lacks), SQLSTATE 08004; otherwise no server could be reached, 08001.
DatabaseError connectError(PGconn* raw, bool serverAnswered, const ConnectParams& params);

// The session was lost while COMMIT waited for its answer (`e`): its outcome is unknown.
DatabaseError commitOutcomeUnknown(const DatabaseError& e);

// A statement the engine abandoned on the server, at its time limit or for the user.
DatabaseError cancelledError(bool byUser, const std::string& sql);

} // namespace db::pg
