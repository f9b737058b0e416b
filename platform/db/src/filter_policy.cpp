#include "db/filter_policy.h"

#include "db/module_objects.h"
#include "text_case.h"

#include <unordered_set>
#include <utility>

namespace db::sql {

namespace {

using text::upper;

bool pieceChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}

bool isName(const Token& t) { return t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdent; }
bool isPunct(const Token& t, char c) { return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c; }
bool significant(TokenKind k)
{
    return k != TokenKind::Whitespace && k != TokenKind::LineComment && k != TokenKind::BlockComment;
}

// Bare words that open a parenthesis without calling anything: operators, subqueries,
// clauses. Only bare: a quoted "exists" is a function name like any other.
bool keywordBeforeParenthesis(const std::string& u)
{
    static const std::unordered_set<std::string_view> words = {
        "AND", "OR", "NOT", "IN", "EXISTS", "ANY", "ALL", "SOME", "CASE", "WHEN", "THEN", "ELSE",
        "BETWEEN", "LIKE", "IS", "ESCAPE", "SELECT", "FROM", "WHERE", "ON", "BY", "AS", "HAVING",
        "DISTINCT", "JOIN", "USING", "VALUES"};
    return words.count(u) != 0;
}

// Types whose size follows in parentheses, after the AS of a CAST.
bool sizedType(const std::string& u)
{
    static const std::unordered_set<std::string_view> types = {
        "NUMBER", "NUMERIC", "DECIMAL", "VARCHAR2", "VARCHAR", "CHAR", "NCHAR", "NVARCHAR2", "FLOAT", "TIMESTAMP"};
    return types.count(u) != 0;
}

} // namespace

std::string canonicalFunctionName(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return {};
    std::string out;
    for (const std::string& part : parts) {
        const std::string name = upper(!part.empty() && part[0] == '"' ? unquoteIdent(part) : part);
        std::size_t from = 0;
        for (;;) {
            const std::size_t sep = name.find("__", from);
            const std::string_view piece =
                std::string_view(name).substr(from, sep == std::string::npos ? std::string::npos : sep - from);
            if (piece.empty())
                return {};
            for (char c : piece)
                if (!pieceChar(c))
                    return {};
            if (!out.empty())
                out += '.';
            out += piece;
            if (sep == std::string::npos)
                break;
            from = sep + 2;
        }
    }
    return out;
}

std::string canonicalFunctionName(std::string_view spelled)
{
    std::vector<std::string> parts;
    bool wantName = true;
    for (const Token& t : tokenize(spelled)) {
        if (t.kind == TokenKind::Whitespace)
            continue;
        if (wantName && isName(t))
            parts.push_back(t.text);
        else if (!wantName && isPunct(t, '.'))
            ;
        else
            return {};
        wantName = !wantName;
    }
    return wantName ? std::string() : canonicalFunctionName(parts);
}

bool isAllowedFilterFunction(std::string_view canonical)
{
    static const std::unordered_set<std::string_view> allowed = {
        // The Oracle built-ins the dialect translates for each engine (the list in
        // dialect.cpp, Translator::functionName, its SYSDATE, and DECODE and NVL2, which it
        // writes as CASE): the two go together.
        "NVL", "NVL2", "DECODE", "SUBSTR", "INSTR", "TO_CHAR", "TO_DATE", "TO_NUMBER", "TRUNC", "ROUND", "MOD",
        "UPPER", "LOWER", "INITCAP", "TRIM", "LTRIM", "RTRIM", "LPAD", "RPAD", "REPLACE", "LENGTH", "GREATEST",
        "LEAST", "ADD_MONTHS", "MONTHS_BETWEEN", "LAST_DAY", "SYSDATE", "CONCAT", "TRANSLATE", "CHR",
        // Pure built-ins the dialect passes as they are: arithmetic, null handling, conversion
        // and aggregates (for subqueries). An engine without one reports an error.
        "ABS", "SIGN", "FLOOR", "CEIL", "COALESCE", "NULLIF", "CAST", "COUNT", "SUM", "MIN", "MAX", "AVG"};
    if (canonical.empty())
        return false;
    if (allowed.count(canonical))
        return true;
    // The module's server routines that only read, as its database description lists them.
    for (const std::string& routine : moduleObjects().criterionRoutines)
        if (routine == canonical)
            return true;
    return false;
}

bool isAllowedEngineFunction(Dialect dialect, std::string_view name)
{
    const std::string canonical = canonicalFunctionName(name);
    if (canonical.empty())
        return false;
    // The translated built-ins: ORA_X on the embedded engine, public.ora_x on PostgreSQL.
    std::string_view bare = canonical;
    if (dialect == Dialect::Postgres && bare.rfind("PUBLIC.", 0) == 0)
        bare.remove_prefix(7);
    if (bare.rfind("ORA_", 0) == 0) {
        const std::string_view member = bare.substr(4);
        static const std::unordered_set<std::string_view> engineOnly = {"CONCAT", "NLS_DATE_FORMAT", "DIVISOR", "CAST_TEXT"};
        if (engineOnly.count(member))
            return true;
        // Sequences and the role have ORA_ functions too; they are off the list by name.
        return member != "SYSDATE" ? isAllowedFilterFunction(member) : true;
    }
    if (dialect == Dialect::Sqlite && canonical == "LIKE")
        return true;
    if (dialect == Dialect::Postgres) {
        // What the PostgreSQL grammar writes with a parenthesis without being a routine of
        // anyone's: the server reads these as syntax, never as a lookup by name.
        static const std::unordered_set<std::string_view> syntax = {"EXTRACT", "POSITION", "SUBSTRING",
                                                                    "OVERLAY", "LOCALTIMESTAMP", "CURRENT_TIMESTAMP"};
        if (syntax.count(canonical))
            return true;
    }
    return isAllowedFilterFunction(canonical);
}

std::vector<FunctionCall> functionCalls(const std::vector<Token>& tokens)
{
    std::vector<std::size_t> sig;
    sig.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (significant(tokens[i].kind))
            sig.push_back(i);
    auto at = [&](std::size_t k) -> const Token* { return k < sig.size() ? &tokens[sig[k]] : nullptr; };

    std::vector<FunctionCall> calls;
    for (std::size_t k = 0; k < sig.size(); ++k) {
        const Token& head = *at(k);
        if (!isName(head))
            continue;
        const Token* before = k > 0 ? at(k - 1) : nullptr;
        std::vector<std::string> parts{head.text};
        std::string spelled = head.text;
        while (at(k + 1) && isPunct(*at(k + 1), '.') && at(k + 2) && isName(*at(k + 2))) {
            parts.push_back(at(k + 2)->text);
            spelled += '.' + at(k + 2)->text;
            k += 2;
        }
        const Token& tail = *at(k);
        const bool called = at(k + 1) && isPunct(*at(k + 1), '(');
        const bool headBare = head.kind == TokenKind::Identifier;
        const std::string headUpper = upper(head.text);

        if (called) {
            if (parts.size() == 1 && headBare) {
                if (keywordBeforeParenthesis(headUpper))
                    continue;
                if (sizedType(headUpper) && before && before->kind == TokenKind::Identifier
                    && upper(before->text) == "AS")
                    continue;
            }
            calls.push_back({head.offset, spelled, canonicalFunctionName(parts)});
            continue;
        }
        const std::string tailName = upper(tail.kind == TokenKind::QuotedIdent ? unquoteIdent(tail.text) : tail.text);
        if (parts.size() >= 2 && (tailName == "NEXTVAL" || tailName == "CURRVAL")) {
            calls.push_back({head.offset, spelled, tailName});
        } else if (parts.size() == 1 && headBare && headUpper == "SYSDATE") {
            calls.push_back({head.offset, spelled, headUpper});
        } else if (parts.size() >= 3) {
            // SCHEMA.PACKAGE.MEMBER of the module's schemas is a call without parentheses; a
            // filter has no use for other names of three parts either.
            calls.push_back({head.offset, spelled, canonicalFunctionName(parts)});
        }
    }
    return calls;
}

std::optional<FunctionCall> findDisallowedFunction(const std::vector<Token>& tokens)
{
    for (FunctionCall& c : functionCalls(tokens))
        if (!isAllowedFilterFunction(c.canonical))
            return std::move(c);
    return std::nullopt;
}

} // namespace db::sql
