// The tokenizer every pass of the translator, the parameter parser and the filter checks
// read statements with. It knows Oracle's literals, quoted names, comments and parameters, so
// that nothing inside a literal or comment is ever taken for SQL.

#include "db/dialect.h"

#include "sql_text.h"

#include <array>
#include <unordered_set>

namespace db::sql {

namespace {

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes of multi-byte UTF-8 characters count as letters, so an accented name stays one word.
bool isIdentStart(unsigned char c) { return isAsciiLetter(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || isDigit(c) || c == '$' || c == '#'; }


} // namespace

std::string quoteLiteral(std::string_view s)
{
    std::string r;
    r.reserve(s.size() + 2);
    r += '\'';
    for (char c : s) {
        if (c == '\'')
            r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

std::string quoteIdent(std::string_view name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"')
            r += '"';
        r += c;
    }
    r += '"';
    return r;
}

// The name inside a quoted identifier, with "" turned back into ".
std::string unquoteIdent(std::string_view quoted)
{
    std::string r;
    std::size_t end = quoted.size();
    if (end >= 2 && quoted.back() == '"')
        --end;
    for (std::size_t i = 1; i < end; ++i) {
        r += quoted[i];
        if (quoted[i] == '"' && i + 1 < end && quoted[i + 1] == '"')
            ++i;
    }
    return r;
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 1);
    const std::size_t n = s.size();
    auto at = [&](std::size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(s[i]) : 0; };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        const unsigned char c = at(i);
        TokenKind kind;
        if (isSpace(c)) {
            while (i < n && isSpace(at(i)))
                ++i;
            kind = TokenKind::Whitespace;
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < n && at(i) != '\n' && at(i) != '\r')
                ++i;
            kind = TokenKind::LineComment;
        } else if (c == '/' && at(i + 1) == '*') {
            const std::size_t close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
            kind = TokenKind::BlockComment;
        } else if (c == '\'' || c == '"') {
            ++i;
            while (i < n) {
                if (at(i) == c) {
                    if (at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == '\'' ? TokenKind::String : TokenKind::QuotedIdent;
        } else if (isIdentStart(c)) {
            while (i < n && isIdentChar(at(i)))
                ++i;
            kind = TokenKind::Identifier;
        } else if (isDigit(c) || (c == '.' && isDigit(at(i + 1)))) {
            while (isDigit(at(i)))
                ++i;
            if (at(i) == '.') {
                ++i;
                while (isDigit(at(i)))
                    ++i;
            }
            if ((at(i) == 'e' || at(i) == 'E')
                && (isDigit(at(i + 1)) || ((at(i + 1) == '+' || at(i + 1) == '-') && isDigit(at(i + 2))))) {
                i += 2;
                while (isDigit(at(i)))
                    ++i;
            }
            kind = TokenKind::Number;
        } else if (c == ':' && (isIdentStart(at(i + 1)) || isDigit(at(i + 1)))) {
            ++i;
            while (i < n && isIdentChar(at(i)))
                ++i;
            out.push_back({TokenKind::Parameter, std::string(s.substr(start + 1, i - start - 1)), start});
            continue;
        } else {
            static constexpr std::array<std::string_view, 9> pairs = {"||", "<=", ">=", "<>", "!=", ":=", "=>", "^=", "**"};
            kind = TokenKind::Operator;
            i = start + 1;
            if (i < n)
                for (std::string_view p : pairs)
                    if (p[0] == char(c) && p[1] == s[i]) {
                        ++i;
                        break;
                    }
            if (i == start + 1 && (c == '(' || c == ')' || c == ',' || c == ';' || c == '.'))
                kind = TokenKind::Punct;
        }
        out.push_back({kind, std::string(s.substr(start, i - start)), start});
    }
    return out;
}

std::vector<std::string> parameterNames(std::string_view text)
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Token& tok : tokenize(text))
        if (tok.kind == TokenKind::Parameter && seen.insert(db::text::upper(tok.text)).second)
            names.push_back(tok.text);
    return names;
}

std::optional<ForeignText> findForeignText(const std::vector<Token>& tokens)
{
    for (const Token& tok : tokens) {
        if (tok.kind == TokenKind::Operator && !tok.text.empty()) {
            switch (tok.text[0]) {
            case '[':
            case ']':
            case '`':
            case '\\':
            case '?':
            case '$':
            case '#':
                return ForeignText{tok.offset, std::string(1, tok.text[0])};
            default:
                break;
            }
        } else if (tok.kind == TokenKind::BlockComment) {
            const std::size_t inner = tok.text.find("/*", 2);
            if (inner != std::string::npos)
                return ForeignText{tok.offset + inner, "/*"};
        }
    }
    return std::nullopt;
}

} // namespace db::sql
