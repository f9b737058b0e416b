#pragma once
// Results read from the server a page at a time (see PgCursor in pg_cursor.cpp).

#include "db/connection.h"

#include <memory>
#include <string>
#include <vector>

namespace db::pg {

class PgConnection;
class PgCursor;

// Declares the statement's cursor on the server and reads its first page.
std::unique_ptr<Cursor> openCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
                                   const QueryOptions& options = {});

// The connection is closing: the cursor reads nothing more.
void detachCursor(PgCursor* c);

// Another statement needs the connection while the cursor streams: the stream ends, and the
// cursor asks again from where it was when read on.
void suspendCursor(PgCursor* c);

} // namespace db::pg
