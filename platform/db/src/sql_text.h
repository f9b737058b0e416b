#pragma once
// What the translator's passes share: the token they pass along, and small tests on it. Each
// pass takes the statement as a list of these and gives a new list, so the passes stay
// independent of one another and of the engine they write for.

#include "db/dialect.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "text_case.h"

namespace db::sql {

inline constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

inline bool significant(TokenKind k)
{
    return k != TokenKind::Whitespace && k != TokenKind::LineComment && k != TokenKind::BlockComment;
}

// A translated token. For Parameter, text is the parameter name; the placeholder is chosen
// when the statement is rendered, so later passes may reorder nothing but still see it.
struct Out {
    TokenKind kind;
    std::string text;
};

inline bool isPunct(const Out& o, char c) { return o.kind == TokenKind::Punct && o.text.size() == 1 && o.text[0] == c; }
inline bool isOp(const Out& o, std::string_view s) { return o.kind == TokenKind::Operator && o.text == s; }
inline bool isWord(const Out& o, std::string_view upperWord)
{
    return o.kind == TokenKind::Identifier && text::iequals(o.text, upperWord);
}

inline std::size_t nextSig(const std::vector<Out>& v, std::size_t i, std::size_t e)
{
    while (i < e && !significant(v[i].kind))
        ++i;
    return i;
}

// SQL string literal holding `s`.
std::string quoteLiteral(std::string_view s);
// Quoted identifier naming `name`.
std::string quoteIdent(std::string_view name);

} // namespace db::sql
