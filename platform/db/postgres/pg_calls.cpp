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
bool isBare(const Tok* t, std::string_view upperWord) { return t && t->kind == Kind::Name && upper(t->text) == upperWord; }

// Bare words the grammar never takes for a routine's name (its reserved words, and those it
// gives a production of their own): before a parenthesis they are syntax, wherever they are.
bool neverARoutine(const std::string& u)
{
    static const std::unordered_set<std::string_view> words = {
        "AND", "OR", "NOT", "IN", "EXISTS", "ANY", "ALL", "SOME", "CASE", "WHEN", "THEN", "ELSE", "END",
        "BETWEEN", "SELECT", "FROM", "WHERE", "ON", "AS", "HAVING", "DISTINCT", "USING", "VALUES", "ARRAY",
        "ROW", "LATERAL", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "ORDER", "GROUP", "WITH",
        "COALESCE", "NULLIF", "GREATEST", "LEAST", "CAST", "TRIM", "EXTRACT", "POSITION", "SUBSTRING",
        "OVERLAY", "DESC", "ASC", "INTERVAL", "RETURNING", "WINDOW", "FETCH", "FOR"};
    return words.count(u) != 0;
}

// Whether the token ends an operand, so that a word after it continues the expression (an
// operator such as LIKE, a JOIN) rather than starting one (which a call would).
bool endsOperand(const Tok* t)
{
    if (!t) return false;
    switch (t->kind) {
    case Kind::Literal:
    case Kind::Number:
    case Kind::Param:
    case Kind::QuotedName:
        return true;
    case Kind::Name:
    {
        static const std::unordered_set<std::string_view> continuing = {"NOT", "LIKE", "ILIKE", "SIMILAR",
                                                                         "ESCAPE", "IS", "JOIN"};
        const std::string u = upper(t->text);
        return !neverARoutine(u) && continuing.count(u) == 0;
    }
    case Kind::Punct:
        return isPunct(t, ')') || isPunct(t, ']');
    default:
        return false;
    }
}

// Bare words that the server may also take for a routine's name, read as syntax before a
// parenthesis only where the grammar puts them: `a LIKE (...)` is an operator, `LIKE(...)`
// opening an expression calls a routine named like. `before` and `earlier` are the two tokens
// before the word.
bool syntaxHere(const std::string& u, const Tok* before, const Tok* earlier)
{
    if (neverARoutine(u)) return true;
    if (u == "LIKE" || u == "ILIKE" || u == "SIMILAR")
        return endsOperand(before) || (isBare(before, "NOT") && endsOperand(earlier));
    if (u == "ESCAPE" || u == "JOIN" || u == "IS") return endsOperand(before);
    if (u == "BY") return isBare(before, "ORDER") || isBare(before, "GROUP") || isBare(before, "PARTITION");
    if (u == "OVER" || u == "FILTER") return isPunct(before, ')');
    if (u == "FIRST" || u == "LAST") return isBare(before, "NULLS");
    return false;
}

// The built-in types that take a size in parentheses (several-word ones by their last word
// before it: CHARACTER VARYING(n), INTERVAL ... SECOND(p)). A name such as numeric(10, 2)
// whose parentheses hold only numbers is such a size and calls nothing, in a type's position
// or not: outside one the server either refuses the text or calls the same type's own length
// conversion.
bool sizedType(const std::string& u)
{
    static const std::unordered_set<std::string_view> types = {
        "NUMERIC", "DECIMAL", "DEC", "VARCHAR", "CHAR", "CHARACTER", "VARYING", "NCHAR", "BPCHAR", "BIT", "VARBIT",
        "TIME", "TIMETZ", "TIMESTAMP", "TIMESTAMPTZ", "INTERVAL", "FLOAT", "SECOND"};
    return types.count(u) != 0;
}

// Whether the name t[head..last] and the parenthesis after it are a sized type: the type bare
// (or after a bare pg_catalog), the parentheses holding numbers, signs and commas only.
bool typeWithSize(const std::vector<Tok>& t, std::size_t head, std::size_t last)
{
    if (t[last].kind != Kind::Name || !sizedType(upper(t[last].text))) return false;
    if (last != head && !(last == head + 2 && isBare(&t[head], "PG_CATALOG"))) return false;
    std::size_t j = last + 2;
    bool any = false;
    while (j < t.size()) {
        if (t[j].kind == Kind::Number) any = true;
        else if (!(isPunct(&t[j], ',') || (t[j].kind == Kind::Operator && (t[j].text == "-" || t[j].text == "+"))))
            break;
        ++j;
    }
    return any && j < t.size() && isPunct(&t[j], ')');
}

// U&"..." UESCAPE '!' is one name to the server, whatever follows it: the escape character and
// its constant become part of the quoted name, so that a parenthesis after them is a call.
void foldEscapeClauses(std::vector<Tok>& t)
{
    std::vector<Tok> out;
    out.reserve(t.size());
    for (Tok& tok : t) {
        const std::size_t n = out.size();
        if (tok.kind == Kind::Literal && n >= 2 && isBare(&out[n - 1], "UESCAPE") && out[n - 2].kind == Kind::QuotedName
            && (out[n - 2].text[0] == 'u' || out[n - 2].text[0] == 'U')) {
            out.pop_back();
            out.back().text += " UESCAPE";
            continue;
        }
        out.push_back(std::move(tok));
    }
    t = std::move(out);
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
    foldEscapeClauses(t);
    // Every name before a parenthesis is taken for a call, wherever it stands (a type's size
    // after "::" or CAST's AS included): only a few shapes the grammar gives a meaning of its
    // own are let through, each recognised by itself rather than by a reading of where a type
    // name ends, which a run of words could stretch over a real call.
    for (std::size_t k = 0; k < t.size(); ++k) {
        // (expr).name and (expr)[i].name call the routine `name` on the value, each further
        // .name on the one before: every name of such a chain is a call.
        if (isPunct(&t[k], '.') && k > 0 && (isPunct(&t[k - 1], ')') || isPunct(&t[k - 1], ']'))) {
            while (k + 1 < t.size() && isName(&t[k + 1])) {
                calls.push_back({t[k + 1].offset, t[k + 1].text});
                if (!(k + 2 < t.size() && isPunct(&t[k + 2], '.'))) break;
                k += 2;
            }
            continue;
        }
        if (!isName(&t[k])) continue;
        const std::size_t head = k;
        std::string spelled = t[k].text;
        while (k + 2 < t.size() && isPunct(&t[k + 1], '.') && isName(&t[k + 2])) {
            spelled += '.' + t[k + 2].text;
            k += 2;
        }
        if (!(k + 1 < t.size() && isPunct(&t[k + 1], '('))) continue;
        if (head == k && t[k].kind == Kind::Name
            && syntaxHere(upper(t[k].text), head > 0 ? &t[head - 1] : nullptr, head > 1 ? &t[head - 2] : nullptr))
            continue;
        if (typeWithSize(t, head, k)) continue;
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
