#pragma once
// Which functions free SQL typed by a user (a list screen's filter criterion) may call. The
// rule is an allowlist decided on the name as the engine will resolve it: every spelling an
// engine accepts for one routine (quoted or not, any case, schema.package.member or the
// flattened SCHEMA__PACKAGE__MEMBER / schema.package__member the engines here define) comes
// down to one canonical name, and only canonical names on the list pass. Anything unknown is
// refused, so a routine that writes or changes the session needs no entry to stay out.

#include "db/dialect.h"
#include "db/export.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::sql {

// The canonical name of a routine spelt as `parts` (the dotted parts as written, each bare or
// in double quotes): quotes removed, ASCII letters in upper case, every part split at "__",
// the pieces joined with '.'. "app".pkg_x__get_y and APP__PKG_X__GET_Y
// both give APP.PKG_X.GET_Y. Empty when a piece is empty or holds anything but
// ASCII letters, digits, _, $ and # (a quoted name with a dot or a space inside): no routine
// on the list is spelt that way, so such a name is never allowed.
DB_EXPORT std::string canonicalFunctionName(const std::vector<std::string>& parts);

// The same for a name written as text ("APP . \"PKG_X\".GET_Y"). Empty when the
// text is not one dotted name.
DB_EXPORT std::string canonicalFunctionName(std::string_view spelled);

// Whether a filter may call the routine with this canonical name: the Oracle built-ins the
// dialect translates, a few pure built-ins every engine has, and the server's read-only
// routines the module's own statements call.
DB_EXPORT bool isAllowedFilterFunction(std::string_view canonical);

// Whether an untrusted statement may call the function its engine names `name` (as the
// embedded engine's authorizer reports it, or as written in the PostgreSQL text): the list
// above under the names the dialect gives the built-ins it translates (ORA_SUBSTR on the
// embedded engine, ora_substr or COALESCE on PostgreSQL, the concatenation function || turns
// into), plus the functions the engine's own syntax stands for (LIKE on the embedded
// engine). The engines apply it whatever the checks on the Oracle text decided.
DB_EXPORT bool isAllowedEngineFunction(Dialect dialect, std::string_view name);

struct FunctionCall {
    std::size_t offset;    // byte offset of the name's first part in the text
    std::string spelled;   // the name as written, parts joined with '.'
    std::string canonical; // canonicalFunctionName of it
};

// The calls in `tokens`: each dotted name followed by "(" (keywords such as IN or EXISTS
// before a parenthesis excepted), and the names the dialect turns into calls without one:
// SYSDATE, SCHEMA.PACKAGE.MEMBER of the module's schemas, anything.NEXTVAL / .CURRVAL. A name
// of three or more parts is taken for a call even when the dialect would not make it one.
DB_EXPORT std::vector<FunctionCall> functionCalls(const std::vector<Token>& tokens);

// The first call in `tokens` that isAllowedFilterFunction refuses, or nothing.
DB_EXPORT std::optional<FunctionCall> findDisallowedFunction(const std::vector<Token>& tokens);

} // namespace db::sql
