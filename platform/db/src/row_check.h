#pragma once
// What a cached modify or delete must know before it writes: which row its statement aims at,
// and whether that row still holds what the clerk read. Two clerks who read the same row may
// otherwise each save over the other without a word.

#include "db/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace db::detail {

// The target of a single UPDATE or DELETE statement in the module's Oracle text: the table
// as written (with its alias, if any) and the text after WHERE (up to a RETURNING clause or
// the closing semicolon). Nothing for anything else: a block, several statements, a statement
// without WHERE (it aims at no one row), WHERE CURRENT OF, or a target that is a subquery.
struct DmlTarget {
    std::string table;
    std::string where;
};
std::optional<DmlTarget> dmlTarget(std::string_view oracleText);

// Whether one column holds the same value at two readings, compared the way the server of
// record compares its columns: null equals null and empty text or empty binary is null;
// numbers by value (1 equals 1.0, also when one side came back as text); date-times to the
// second, which is what the server's DATE holds (a PostgreSQL timestamp written from a day
// number keeps whole seconds only); text byte for byte but blank-padded (trailing blanks do
// not count, as for the server's CHAR columns); binary byte for byte.
bool sameColumnValue(const Value& a, const Value& b);

} // namespace db::detail
