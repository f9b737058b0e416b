#include "postgres/pg_calls.h"

#include "db/dialect.h"
#include "db/filter_policy.h"
#include "text_case.h"

#include <unordered_set>

namespace db::pg {

namespace {

enum class Kind { Name, QuotedName, Literal, Number, Punct, Operator, Param };

struct Tok {
    Kind kind;
    std::size_t offset;
    std::string text; // names: as written; punctuation: the character
};

bool identStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return identStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

using text::upper;

// The server's lexer, as far as it decides where names, constants and comments begin and
// end. Returns false when the text ends inside a constant, a quoted name or a comment.
bool lex(std::string_view s, std::vector<Tok>& out)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto quoted = [&](char q, bool backslashes) {
        // From the opening quote at i; leaves i after the closing one.
        ++i;
        while (i < n) {
            if (backslashes && s[i] == '\\') {
                i += 2;
                continue;
            }
            if (s[i] == q) {
                if (i + 1 < n && s[i + 1] == q) {
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            ++i;
        }
        return false;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t start = i;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            int depth = 0;
            while (i < n) {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0) break;
                } else {
                    ++i;
                }
            }
            if (depth != 0) return false;
        } else if (c == '\'') {
            if (!quoted('\'', false)) return false;
            out.push_back({Kind::Literal, start, {}});
        } else if (c == '"') {
            if (!quoted('"', false)) return false;
            out.push_back({Kind::QuotedName, start, std::string(s.substr(start, i - start))});
        } else if ((c == 'e' || c == 'E') && i + 1 < n && s[i + 1] == '\'') {
            ++i;
            if (!quoted('\'', true)) return false;
            out.push_back({Kind::Literal, start, {}});
        } else if ((c == 'b' || c == 'B' || c == 'x' || c == 'X' || c == 'n' || c == 'N') && i + 1 < n && s[i + 1] == '\'') {
            ++i;
            if (!quoted('\'', false)) return false;
            out.push_back({Kind::Literal, start, {}});
        } else if ((c == 'u' || c == 'U') && i + 2 < n && s[i + 1] == '&' && (s[i + 2] == '\'' || s[i + 2] == '"')) {
            const char q = s[i + 2];
            i += 2;
            if (!quoted(q, false)) return false;
            if (q == '"')
                out.push_back({Kind::QuotedName, start, std::string(s.substr(start, i - start))});
            else
                out.push_back({Kind::Literal, start, {}});
        } else if (c == '$' && i + 1 < n && digit(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            while (i < n && digit(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Kind::Param, start, {}});
        } else if (c == '$') {
            // $tag$ ... $tag$, the tag empty or a name without '$'.
            std::size_t j = i + 1;
            if (j < n && identStart(static_cast<unsigned char>(s[j])))
                while (j < n && identChar(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
            if (j >= n || s[j] != '$') {
                out.push_back({Kind::Operator, start, "$"});
                ++i;
                continue;
            }
            const std::string_view tag = s.substr(i, j - i + 1);
            const std::size_t close = s.find(tag, j + 1);
            if (close == std::string_view::npos) return false;
            i = close + tag.size();
            out.push_back({Kind::Literal, start, {}});
        } else if (identStart(c)) {
            while (i < n && identChar(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Kind::Name, start, std::string(s.substr(start, i - start))});
        } else if (digit(c) || (c == '.' && i + 1 < n && digit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (identChar(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
                // 1.e5, 0x1F, 1_000: all one number; ".." ends it.
                if (s[i] == '.' && i + 1 < n && s[i + 1] == '.') break;
                ++i;
            }
            out.push_back({Kind::Number, start, {}});
        } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == '[' || c == ']' || c == ';') {
            out.push_back({Kind::Punct, start, std::string(1, static_cast<char>(c))});
            ++i;
        } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            out.push_back({Kind::Operator, start, "::"});
            i += 2;
        } else {
            // Operators: one token of operator characters.
            static const std::string_view ops = "+-*/<>=~!@#%^&|`?:";
            while (i < n && ops.find(s[i]) != std::string_view::npos) {
                if ((s[i] == '-' && i + 1 < n && s[i + 1] == '-') || (s[i] == '/' && i + 1 < n && s[i + 1] == '*'))
                    break;
                ++i;
            }
            if (i == start) ++i; // a character the grammar has no use for; the server refuses it
            out.push_back({Kind::Operator, start, std::string(s.substr(start, i - start))});
        }
    }
    return true;
}

bool isPunct(const Tok* t, char c) { return t && t->kind == Kind::Punct && t->text.size() == 1 && t->text[0] == c; }
bool isName(const Tok* t) { return t && (t->kind == Kind::Name || t->kind == Kind::QuotedName); }

// Bare words that the grammar reads before a parenthesis without calling a routine by name.
bool syntaxBeforeParenthesis(const std::string& u)
{
    static const std::unordered_set<std::string_view> words = {
        "AND", "OR", "NOT", "IN", "EXISTS", "ANY", "ALL", "SOME", "CASE", "WHEN", "THEN", "ELSE", "END",
        "BETWEEN", "LIKE", "ILIKE", "SIMILAR", "IS", "ESCAPE", "SELECT", "FROM", "WHERE", "ON", "BY", "AS",
        "HAVING", "DISTINCT", "JOIN", "USING", "VALUES", "ARRAY", "ROW", "OVER", "FILTER", "WITHIN",
        "LATERAL", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "AND", "ORDER", "GROUP", "WITH",
        "COALESCE", "NULLIF", "GREATEST", "LEAST", "CAST", "TRIM", "EXTRACT", "POSITION", "SUBSTRING",
        "OVERLAY", "DESC", "ASC", "NULLS", "FIRST", "LAST", "INTERVAL"};
    return words.count(u) != 0;
}

// After "::" or CAST's AS: a type name, possibly of several words and schema-qualified,
// possibly with its size in parentheses. Returns the index after it.
std::size_t skipTypeName(const std::vector<Tok>& t, std::size_t k)
{
    std::size_t lastName = k; // where the dotted name being read began
    bool afterDot = false;
    while (k < t.size()) {
        if (isName(&t[k])) {
            if (!afterDot) lastName = k;
            afterDot = false;
            ++k;
        } else if (isPunct(&t[k], '.')) {
            afterDot = true;
            ++k;
        } else if (isPunct(&t[k], '(')) {
            // Only numbers and commas inside: a size. Anything else makes the name before it
            // a call, to be read as one.
            std::size_t j = k + 1;
            while (j < t.size() && (t[j].kind == Kind::Number || isPunct(&t[j], ','))) ++j;
            if (j >= t.size() || !isPunct(&t[j], ')')) return lastName;
            k = j + 1;
        } else if (isPunct(&t[k], '[')) {
            std::size_t j = k + 1;
            while (j < t.size() && t[j].kind == Kind::Number) ++j;
            if (j >= t.size() || !isPunct(&t[j], ']')) return k;
            k = j + 1;
        } else {
            break;
        }
    }
    return k;
}

} // namespace

std::vector<CalledName> calledNames(std::string_view sql)
{
    std::vector<Tok> t;
    std::vector<CalledName> calls;
    if (!lex(sql, t)) {
        calls.push_back({0, {}});
        return calls;
    }
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind == Kind::Operator && t[k].text == "::") {
            k = skipTypeName(t, k + 1) - 1;
            continue;
        }
        if (!isName(&t[k])) continue;
        const std::size_t head = k;
        std::string spelled = t[k].text;
        while (k + 2 < t.size() && isPunct(&t[k + 1], '.') && isName(&t[k + 2])) {
            spelled += '.' + t[k + 2].text;
            k += 2;
        }
        if (!(k + 1 < t.size() && isPunct(&t[k + 1], '('))) {
            if (head == k && t[k].kind == Kind::Name && upper(t[k].text) == "AS") k = skipTypeName(t, k + 1) - 1;
            continue;
        }
        if (head == k && t[k].kind == Kind::Name) {
            const std::string u = upper(t[k].text);
            if (syntaxBeforeParenthesis(u)) continue;
        }
        calls.push_back({t[head].offset, spelled});
    }
    return calls;
}

std::optional<std::size_t> endOfOrderBy(std::string_view sql)
{
    std::vector<Tok> t;
    if (!lex(sql, t)) return std::nullopt;
    int depth = 0;
    std::optional<std::size_t> orderBy; // index of BY in the last ORDER BY of the outer level
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (isPunct(&t[k], '(')) ++depth;
        else if (isPunct(&t[k], ')')) --depth;
        else if (depth == 0 && t[k].kind == Kind::Name && k + 1 < t.size() && t[k + 1].kind == Kind::Name
                 && upper(t[k].text) == "ORDER" && upper(t[k + 1].text) == "BY")
            orderBy = k + 1;
    }
    if (!orderBy) return std::nullopt;
    depth = 0;
    std::size_t end = sql.size();
    for (std::size_t k = *orderBy + 1; k < t.size(); ++k) {
        if (isPunct(&t[k], '(')) ++depth;
        else if (isPunct(&t[k], ')')) --depth;
        else if (depth == 0 && t[k].kind == Kind::Name) {
            const std::string u = upper(t[k].text);
            if (u == "LIMIT" || u == "OFFSET" || u == "FETCH" || u == "FOR") {
                end = t[k].offset;
                break;
            }
        }
    }
    return end;
}

std::optional<CalledName> firstRefusedCall(std::string_view sql)
{
    for (CalledName& c : calledNames(sql)) {
        if (c.spelled.empty() || !sql::isAllowedEngineFunction(Dialect::Postgres, c.spelled)) return std::move(c);
    }
    return std::nullopt;
}

} // namespace db::pg
