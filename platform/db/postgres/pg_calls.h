#pragma once
// The routines a PostgreSQL statement calls by name, read from its text the way the server's
// lexer reads it (with standard_conforming_strings on, which the connection pins): string
// constants in every form ('', E'', U&'', $tag$ $tag$), quoted names, nested comments. The
// engine uses it on untrusted statements, as its own check apart from the one on the Oracle
// text, so that a gap in the translation or in that check does not reach the server.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::pg {

struct CalledName {
    std::size_t offset;  // where the name starts in the text
    std::string spelled; // the dotted name as written, quotes kept
};

// Each name followed by "(", wherever it stands (after "::" or CAST's AS too), except words
// the grammar reads as syntax before a parenthesis where it reads them so (IN, EXISTS, an
// operator's LIKE) and a built-in type's size made of numbers only (numeric(10, 2)). Text the
// lexer cannot read to its end (an open quote or comment) gives one entry with an empty name,
// so it is refused too. Each name after "(expr)." is a call as well, as the server reads it.
std::vector<CalledName> calledNames(std::string_view sql);

// The first call an untrusted statement may not make, or nothing.
std::optional<CalledName> firstRefusedCall(std::string_view sql);

// Where the statement's own ORDER BY clause ends (the offset its last sort key ends at, before
// a LIMIT, OFFSET, FETCH or FOR of the same level), when it has one outside every parenthesis.
std::optional<std::size_t> endOfOrderBy(std::string_view sql);

} // namespace db::pg
