#include "db/dialect.h"

#include "db/error.h"

#include <cctype>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

// Translation runs on every open, so every step here is a single pass (or a small constant
// number of passes) over the tokens: matching parentheses and CASE ... END are found once with
// a stack, and nothing rescans text it has already seen.

namespace db::sql {

namespace {

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes of multi-byte UTF-8 characters count as letters, so an accented name stays one word.
bool isIdentStart(unsigned char c) { return isAsciiLetter(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || isDigit(c) || c == '$' || c == '#'; }

char toUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char toLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = toUpper(c);
    return r;
}
std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = toLower(c);
    return r;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toUpper(a[i]) != toUpper(b[i]))
            return false;
    return true;
}

bool significant(TokenKind k)
{
    return k != TokenKind::Whitespace && k != TokenKind::LineComment && k != TokenKind::BlockComment;
}

// SQL string literal holding `s`.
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

// Words after which no operand can start; they bound the operands of a || chain.
bool isNonOperandKeyword(std::string_view u)
{
    static const std::unordered_set<std::string_view> words = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "LIKE", "BETWEEN", "ESCAPE",
        "AS", "ON", "BY", "ORDER", "GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
        "THEN", "ELSE", "WHEN", "END", "ALL", "ANY", "SOME", "DISTINCT", "UNIQUE", "EXISTS",
        "INTO", "VALUES", "SET", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER", "FULL", "CROSS",
        "USING", "WITH", "CONNECT", "START", "PRIOR", "ASC", "DESC", "NULLS", "FOR", "UPDATE",
        "DELETE", "INSERT", "RETURNING", "FETCH", "OFFSET", "LIMIT", "OF"};
    return words.count(u) != 0;
}

// Schemas of the module's server objects. The embedded engine has no schemas, so their
// objects live there under one flat name (SCHEMA__OBJECT).
bool isKnownSchema(std::string_view word)
{
    return iequals(word, "ORBIS") || iequals(word, "ORBIS_FIS") || iequals(word, "ORBIS_MAT");
}

// A translated token. For Parameter, text is the parameter name; the placeholder is chosen
// when the statement is rendered, so later passes may reorder nothing but still see it.
struct Out {
    TokenKind kind;
    std::string text;
};

bool isPunct(const Out& o, char c) { return o.kind == TokenKind::Punct && o.text.size() == 1 && o.text[0] == c; }
bool isOp(const Out& o, std::string_view s) { return o.kind == TokenKind::Operator && o.text == s; }
bool isWord(const Out& o, std::string_view upperWord)
{
    return o.kind == TokenKind::Identifier && iequals(o.text, upperWord);
}

std::size_t nextSig(const std::vector<Out>& v, std::size_t i, std::size_t e)
{
    while (i < e && !significant(v[i].kind))
        ++i;
    return i;
}

// ---------------------------------------------------------------------------------------
// a || b || c  ->  F(a, b, c)
//
// Oracle treats a null operand of || as empty text, the other engines yield null, so every
// chain becomes a call of a function with Oracle's behaviour. The operands are found with a
// small expression grammar: an additive run "term (op term)*" where op is ||, + or - (which
// share one precedence level in Oracle and associate to the left) and a term is an optional
// sign and factors joined by * or /. A factor is a literal, placeholder, name (with its
// argument list), parenthesised expression or CASE ... END. Inside parentheses and CASE the
// same rewrite applies recursively.
class ConcatRewriter {
public:
    ConcatRewriter(const std::vector<Out>& v, std::string function) : v_(v), fn_(std::move(function))
    {
        match_.assign(v_.size(), npos);
        std::vector<std::size_t> stack;
        for (std::size_t i = 0; i < v_.size(); ++i) {
            const Out& o = v_[i];
            if (isPunct(o, '(') || isWord(o, "CASE")) {
                stack.push_back(i);
            } else if (isPunct(o, ')')) {
                while (!stack.empty() && !isPunct(v_[stack.back()], '('))
                    stack.pop_back();
                if (!stack.empty()) {
                    match_[stack.back()] = i;
                    stack.pop_back();
                }
            } else if (isWord(o, "END")) {
                if (!stack.empty() && isWord(v_[stack.back()], "CASE")) {
                    match_[stack.back()] = i;
                    stack.pop_back();
                }
            }
        }
    }

    std::vector<Out> run()
    {
        std::vector<Out> out;
        out.reserve(v_.size());
        emitRange(0, v_.size(), out, 0);
        return out;
    }

private:
    std::size_t factorEnd(std::size_t i, std::size_t e) const
    {
        if (i >= e)
            return npos;
        const Out& o = v_[i];
        switch (o.kind) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::Parameter:
            return i + 1;
        case TokenKind::Punct:
            if (isPunct(o, '(') && match_[i] < e)
                return match_[i] + 1;
            return npos;
        case TokenKind::Identifier:
        case TokenKind::QuotedIdent: {
            if (o.kind == TokenKind::Identifier) {
                const std::string u = upper(o.text);
                if (u == "CASE")
                    return match_[i] < e ? match_[i] + 1 : npos;
                if (isNonOperandKeyword(u))
                    return npos;
                if (u == "DATE" || u == "TIMESTAMP") {
                    std::size_t k = nextSig(v_, i + 1, e);
                    if (k < e && v_[k].kind == TokenKind::String)
                        return k + 1;
                }
            }
            std::size_t k = nextSig(v_, i + 1, e);
            if (k < e && isPunct(v_[k], '(') && match_[k] < e)
                return match_[k] + 1;
            return i + 1;
        }
        default:
            return npos;
        }
    }

    std::size_t termEnd(std::size_t i, std::size_t e) const
    {
        std::size_t k = i;
        if (k < e && (isOp(v_[k], "+") || isOp(v_[k], "-")))
            k = nextSig(v_, k + 1, e);
        std::size_t f = factorEnd(k, e);
        if (f == npos)
            return npos;
        for (;;) {
            std::size_t m = nextSig(v_, f, e);
            if (m >= e || !(isOp(v_[m], "*") || isOp(v_[m], "/")))
                break;
            std::size_t n = nextSig(v_, m + 1, e);
            if (n < e && (isOp(v_[n], "+") || isOp(v_[n], "-")))
                n = nextSig(v_, n + 1, e);
            std::size_t f2 = factorEnd(n, e);
            if (f2 == npos)
                break;
            f = f2;
        }
        return f;
    }

    // Copies [b, e) and rewrites what lies inside its parentheses and CASE ... END.
    void emitTerm(std::size_t b, std::size_t e, std::vector<Out>& out, int depth) const
    {
        for (std::size_t k = b; k < e; ++k) {
            const Out& o = v_[k];
            if ((isPunct(o, '(') || isWord(o, "CASE")) && match_[k] < e) {
                out.push_back(o);
                emitRange(k + 1, match_[k], out, depth + 1);
                out.push_back(v_[match_[k]]);
                k = match_[k];
            } else {
                out.push_back(o);
            }
        }
    }

    void emitConcat(std::vector<std::vector<Out>>& args, std::vector<Out>& out) const
    {
        out.push_back({TokenKind::Identifier, fn_});
        out.push_back({TokenKind::Punct, "("});
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (a > 0) {
                out.push_back({TokenKind::Punct, ","});
                out.push_back({TokenKind::Whitespace, " "});
            }
            // PostgreSQL turns no number or date into text by itself, while Oracle does: every
            // operand but a plain literal goes through the Oracle-style conversion.
            std::size_t sig = 0;
            bool literal = false;
            for (const Out& o : args[a])
                if (significant(o.kind)) {
                    ++sig;
                    literal = o.kind == TokenKind::String || (o.kind == TokenKind::Identifier && upper(o.text) == "NULL");
                }
            const bool wrap = fn_ == "ora_concat" && !(sig == 1 && literal);
            if (wrap) {
                out.push_back({TokenKind::Identifier, "ora_to_char"});
                out.push_back({TokenKind::Punct, "("});
            }
            for (Out& o : args[a])
                out.push_back(std::move(o));
            if (wrap)
                out.push_back({TokenKind::Punct, ")"});
        }
        out.push_back({TokenKind::Punct, ")"});
    }

    void emitRange(std::size_t b, std::size_t e, std::vector<Out>& out, int depth) const
    {
        // The engines refuse nesting this deep anyway; copying keeps the stack bounded.
        if (depth > kMaxDepth) {
            out.insert(out.end(), v_.begin() + std::ptrdiff_t(b), v_.begin() + std::ptrdiff_t(e));
            return;
        }
        std::size_t i = b;
        while (i < e) {
            if (!significant(v_[i].kind)) {
                out.push_back(v_[i++]);
                continue;
            }
            const std::size_t t = termEnd(i, e);
            if (t == npos) {
                out.push_back(v_[i++]);
                continue;
            }
            std::vector<std::pair<std::size_t, std::size_t>> terms{{i, t}};
            std::vector<std::size_t> ops;
            bool hasConcat = false;
            std::size_t j = t;
            for (;;) {
                std::size_t k = nextSig(v_, j, e);
                if (k >= e || !(isOp(v_[k], "||") || isOp(v_[k], "+") || isOp(v_[k], "-")))
                    break;
                std::size_t m = nextSig(v_, k + 1, e);
                std::size_t t2 = termEnd(m, e);
                if (t2 == npos)
                    break;
                hasConcat = hasConcat || isOp(v_[k], "||");
                ops.push_back(k);
                terms.emplace_back(m, t2);
                j = t2;
            }
            if (!hasConcat) {
                emitTerm(i, j, out, depth);
            } else {
                // Left-associative fold: a || b + c || d is F(F(a, b) + c, d).
                std::vector<Out> acc;
                emitTerm(terms[0].first, terms[0].second, acc, depth);
                std::vector<std::vector<Out>> args;
                bool open = false;
                for (std::size_t n = 0; n < ops.size(); ++n) {
                    std::vector<Out> rhs;
                    emitTerm(terms[n + 1].first, terms[n + 1].second, rhs, depth);
                    if (isOp(v_[ops[n]], "||")) {
                        if (!open) {
                            args.clear();
                            args.push_back(std::move(acc));
                            acc.clear();
                            open = true;
                        }
                        args.push_back(std::move(rhs));
                    } else {
                        if (open) {
                            emitConcat(args, acc);
                            open = false;
                        }
                        for (std::size_t g = terms[n].second; g < terms[n + 1].first; ++g)
                            acc.push_back(v_[g]);
                        for (Out& o : rhs)
                            acc.push_back(std::move(o));
                    }
                }
                if (open)
                    emitConcat(args, acc);
                for (Out& o : acc)
                    out.push_back(std::move(o));
            }
            i = j;
        }
    }

    static constexpr int kMaxDepth = 200;

    const std::vector<Out>& v_;
    std::string fn_;
    std::vector<std::size_t> match_;
};

// ---------------------------------------------------------------------------------------
// PostgreSQL (before 16) refuses an inline view without an alias, which Oracle accepts and
// the module's statements use ("SELECT * FROM ( ... )"). Such a view gets a generated alias;
// the outer statements never name it, so the name itself does not matter.
bool isClauseStartAfterView(const Out& o)
{
    static const std::unordered_set<std::string_view> words = {
        "WHERE", "ORDER", "GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT", "JOIN",
        "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "ON", "USING", "CONNECT", "START",
        "FETCH", "OFFSET", "LIMIT", "FOR", "WINDOW", "RETURNING"};
    return o.kind == TokenKind::Identifier && words.count(upper(o.text)) != 0;
}

std::vector<Out> aliasInlineViews(const std::vector<Out>& in)
{
    static const std::unordered_set<std::string_view> clauseWords = {
        "SELECT", "FROM", "WHERE", "GROUP", "ORDER", "HAVING", "SET", "VALUES", "UNION",
        "INTERSECT", "EXCEPT", "MINUS", "CONNECT", "START", "INTO", "USING"};
    struct Level {
        std::string clause;
        bool inlineView = false;
    };
    std::vector<Level> levels{{}};
    std::vector<Out> out;
    out.reserve(in.size() + 4);
    const Out* prev = nullptr;
    int generated = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Out& o = in[i];
        out.push_back(o);
        if (!significant(o.kind))
            continue;
        if (o.kind == TokenKind::Identifier) {
            const std::string u = upper(o.text);
            if (u == "JOIN")
                levels.back().clause = "FROM";
            else if (clauseWords.count(u))
                levels.back().clause = u;
        } else if (isPunct(o, '(')) {
            bool view = false;
            std::size_t k = nextSig(in, i + 1, in.size());
            if (k < in.size() && (isWord(in[k], "SELECT") || isWord(in[k], "WITH")) && prev)
                view = isWord(*prev, "FROM") || isWord(*prev, "JOIN")
                    || (isPunct(*prev, ',') && levels.back().clause == "FROM");
            levels.push_back({{}, view});
        } else if (isPunct(o, ')') && levels.size() > 1) {
            const bool view = levels.back().inlineView;
            levels.pop_back();
            if (view) {
                std::size_t k = nextSig(in, i + 1, in.size());
                const bool hasAlias = k < in.size()
                    && ((in[k].kind == TokenKind::Identifier && !isClauseStartAfterView(in[k]))
                        || in[k].kind == TokenKind::QuotedIdent);
                if (!hasAlias) {
                    out.push_back({TokenKind::Whitespace, " "});
                    out.push_back({TokenKind::Identifier, "ora_view_" + std::to_string(++generated)});
                }
            }
        }
        prev = &o;
    }
    return out;
}

// ---------------------------------------------------------------------------------------

class Translator {
public:
    Translator(std::string_view text, Dialect target) : src_(text), d_(target), t_(tokenize(text)) {}

    void refuseForeignText() const
    {
        if (const auto f = findForeignText(t_))
            throw DatabaseError(ErrorCategory::Syntax,
                                "'" + f->text + "' at position " + std::to_string(f->offset + 1)
                                    + " is not allowed outside literals and quoted names",
                                {}, std::string(src_));
    }

    std::vector<TranslatedStatement> run()
    {
        std::vector<TranslatedStatement> result;
        const std::size_t n = t_.size();
        const std::size_t first = sigFrom(0, n);
        if (first >= n)
            return result;

        if (d_ == Dialect::Oracle) {
            TranslatedStatement st;
            st.sql = std::string(src_);
            for (const Token& tok : t_)
                if (tok.kind == TokenKind::Parameter)
                    st.params.push_back(tok.text);
            st.returnsRows = startsWithQuery(first, n);
            result.push_back(std::move(st));
            return result;
        }

        std::size_t last = sigBack(n);
        if (isWord(first, "BEGIN")) {
            std::size_t endWord = last;
            if (isPunct(endWord, ';'))
                endWord = sigBack(endWord);
            if (endWord != npos && endWord > first && !isWord(endWord, "END")) {
                // END followed by the block's label
                std::size_t before = sigBack(endWord);
                endWord = (before != npos && before > first && isWord(before, "END")) ? before : npos;
            }
            if (endWord != npos && endWord > first && isWord(endWord, "END")) {
                std::size_t start = first + 1;
                int depth = 0;
                for (std::size_t i = first + 1; i < endWord; ++i) {
                    if (isPunct(i, '('))
                        ++depth;
                    else if (isPunct(i, ')') && depth > 0)
                        --depth;
                    else if (isPunct(i, ';') && depth == 0) {
                        statement(start, i, true, result);
                        start = i + 1;
                    }
                }
                statement(start, endWord, true, result);
                return result;
            }
            // Not a block we understand: the engine reports the error on the text as it is.
        }
        statement(0, isPunct(last, ';') ? last : n, false, result);
        return result;
    }

private:
    bool isPunct(std::size_t i, char c) const
    {
        return i < t_.size() && t_[i].kind == TokenKind::Punct && t_[i].text.size() == 1 && t_[i].text[0] == c;
    }
    bool isWord(std::size_t i, std::string_view upperWord) const
    {
        return i < t_.size() && t_[i].kind == TokenKind::Identifier && iequals(t_[i].text, upperWord);
    }
    bool isName(std::size_t i) const
    {
        return i < t_.size() && (t_[i].kind == TokenKind::Identifier || t_[i].kind == TokenKind::QuotedIdent);
    }
    std::size_t sigFrom(std::size_t i, std::size_t e) const
    {
        while (i < e && !significant(t_[i].kind))
            ++i;
        return i;
    }
    // The significant token before index i, or npos.
    std::size_t sigBack(std::size_t i) const
    {
        while (i > 0) {
            --i;
            if (significant(t_[i].kind))
                return i;
        }
        return npos;
    }

    // True when the name at i is an item of a FROM list (or follows JOIN).
    bool inFromList(std::size_t i) const
    {
        const std::size_t p = sigBack(i);
        if (p == npos || isPunct(p, '('))
            return false;
        if (!isPunct(p, ')')) {
            // DELETE FROM takes no alias on the embedded engine.
            if (isWord(p, "FROM")) return !isWord(sigBack(p), "DELETE");
            if (isWord(p, "JOIN")) return true;
            if (!isPunct(p, ',')) return false;
        }
        // After a comma or a parenthesised group: the clause this level of parentheses is in.
        return clauseIsFrom()[i] != 0;
    }

    // For each token, whether the last clause word before it at its own level of parentheses
    // is a FROM (not of a DELETE). One pass for the whole text, built on first use: looking
    // back from every name instead made long statements quadratic.
    const std::vector<char>& clauseIsFrom() const
    {
        if (!clauseIsFrom_.empty() || t_.empty())
            return clauseIsFrom_;
        clauseIsFrom_.assign(t_.size(), 0);
        std::vector<char> levels{0};
        for (std::size_t k = 0; k < t_.size(); ++k) {
            clauseIsFrom_[k] = levels.back();
            if (isPunct(k, '(')) {
                levels.push_back(0);
            } else if (isPunct(k, ')')) {
                // A ')' that opened nowhere hides everything before it.
                if (levels.size() > 1)
                    levels.pop_back();
                else
                    levels.back() = 0;
            } else if (isWord(k, "FROM")) {
                levels.back() = !isWord(sigBack(k), "DELETE");
            } else if (t_[k].kind == TokenKind::Identifier) {
                for (const char* w : {"SELECT", "WHERE", "GROUP", "ORDER", "HAVING", "SET", "VALUES", "INTO", "ON",
                                      "UNION", "MINUS", "INTERSECT", "EXCEPT", "UPDATE"})
                    if (isWord(k, w)) {
                        levels.back() = 0;
                        break;
                    }
            }
        }
        return clauseIsFrom_;
    }
    // True when the token at i is an alias (an identifier that is not a clause keyword).
    bool startsAlias(std::size_t i, std::size_t e) const
    {
        if (i >= e) return false;
        if (t_[i].kind == TokenKind::QuotedIdent) return true;
        if (t_[i].kind != TokenKind::Identifier) return false;
        for (const char* w : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "MINUS", "INTERSECT", "EXCEPT", "JOIN",
                              "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "ON", "CONNECT", "START", "FOR",
                              "WITH", "FETCH", "OFFSET", "LIMIT", "USING"})
            if (isWord(i, w)) return false;
        return true;
    }

    bool startsWithQuery(std::size_t i, std::size_t e) const
    {
        while (i < e && isPunct(i, '('))
            i = sigFrom(i + 1, e);
        return isWord(i, "SELECT") || isWord(i, "WITH");
    }

    // One statement in the token range [b, e) (no terminating ';').
    void statement(std::size_t b, std::size_t e, bool inBlock, std::vector<TranslatedStatement>& result)
    {
        // Comments before a statement of a block are dropped with the block's layout; those
        // around a single statement stay where they are.
        const std::size_t from = inBlock ? sigFrom(b, e) : b;
        b = sigFrom(b, e);
        if (b >= e)
            return;
        const std::size_t last = sigBack(e);

        if (inBlock && b == last && isWord(b, "NULL"))
            return;

        if (isWord(b, "SET") && isWord(sigFrom(b + 1, e), "ROLE")) {
            result.push_back(setRole(sigFrom(b + 1, e) + 1, e));
            return;
        }

        std::vector<Out> out;
        bool call = inBlock && isProcedureCall(b, e);
        if (call) {
            out.push_back({TokenKind::Identifier, "SELECT"});
            out.push_back({TokenKind::Whitespace, " "});
        }
        translateRange(from, b, e, out);
        if (call) {
            std::size_t k = out.size();
            while (k > 0 && !significant(out[k - 1].kind))
                --k;
            if (k == 0 || !::db::sql::isPunct(out[k - 1], ')')) {
                out.insert(out.begin() + std::ptrdiff_t(k), {{TokenKind::Punct, "("}, {TokenKind::Punct, ")"}});
            }
        }
        if (d_ == Dialect::Postgres)
            out = aliasInlineViews(out);
        out = ConcatRewriter(out, d_ == Dialect::Sqlite ? "ORA_CONCAT" : "ora_concat").run();

        TranslatedStatement st = render(out);
        st.returnsRows = !call && startsWithQuery(b, e);
        result.push_back(std::move(st));
    }

    // name, name.name..., optionally with one argument list, and nothing else.
    bool isProcedureCall(std::size_t b, std::size_t e) const
    {
        static const std::unordered_set<std::string_view> statementWords = {
            "SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "WITH", "COMMIT", "ROLLBACK",
            "SAVEPOINT", "SET", "LOCK", "NULL"};
        if (!isName(b))
            return false;
        if (t_[b].kind == TokenKind::Identifier && statementWords.count(upper(t_[b].text)))
            return false;
        std::size_t i = b;
        for (;;) {
            std::size_t dot = sigFrom(i + 1, e);
            if (!isPunct(dot, '.'))
                break;
            std::size_t nx = sigFrom(dot + 1, e);
            if (!isName(nx))
                return false;
            i = nx;
        }
        std::size_t k = sigFrom(i + 1, e);
        if (k >= e)
            return true;
        if (!isPunct(k, '('))
            return false;
        int depth = 0;
        for (; k < e; ++k) {
            if (isPunct(k, '('))
                ++depth;
            else if (isPunct(k, ')') && --depth == 0)
                break;
        }
        return k < e && sigFrom(k + 1, e) >= e;
    }

    // SET ROLE name [IDENTIFIED BY password]: [b, e) starts after ROLE.
    TranslatedStatement setRole(std::size_t b, std::size_t e) const
    {
        std::string role;
        std::size_t k = sigFrom(b, e);
        if (k < e) {
            role = t_[k].kind == TokenKind::QuotedIdent ? unquoteIdent(t_[k].text) : upper(t_[k].text);
            k = sigFrom(k + 1, e);
        }
        std::string password;
        bool hasPassword = false;
        if (isWord(k, "IDENTIFIED") && isWord(sigFrom(k + 1, e), "BY")) {
            std::size_t p = sigFrom(sigFrom(k + 1, e) + 1, e);
            if (p < e) {
                hasPassword = true;
                std::size_t lastTok = sigBack(e);
                if (p == lastTok && t_[p].kind == TokenKind::QuotedIdent) {
                    password = unquoteIdent(t_[p].text);
                } else {
                    // A password need not be one word; it is everything up to the end.
                    const std::size_t from = t_[p].offset;
                    const std::size_t to = t_[lastTok].offset + t_[lastTok].text.size()
                        + (t_[lastTok].kind == TokenKind::Parameter ? 1 : 0);
                    password = std::string(src_.substr(from, to - from));
                }
            }
        }
        TranslatedStatement st;
        st.sql = std::string(d_ == Dialect::Sqlite ? "SELECT ORA_SET_ROLE(" : "SELECT ora_set_role(")
            + quoteLiteral(role) + ", " + (hasPassword ? quoteLiteral(password) : std::string("NULL")) + ")";
        st.returnsRows = false;
        return st;
    }

    std::string plainPart(const Token& tok) const
    {
        if (d_ == Dialect::Sqlite) {
            if (tok.kind == TokenKind::QuotedIdent)
                return tok.text;
            std::string u = upper(tok.text);
            // $ and # are legal in Oracle names but not in the engine's bare identifiers.
            if (u.find_first_of("$#") != std::string::npos)
                return quoteIdent(u);
            return u;
        }
        // PostgreSQL folds bare names to lower case where Oracle folds to upper case; the schema
        // is in lower case. A quoted name without lower-case letters is a name Oracle would also
        // have folded ("CODIGO" written by the filter), so it is the bare name here.
        if (tok.kind == TokenKind::QuotedIdent) {
            for (char c : tok.text)
                if (c >= 'a' && c <= 'z')
                    return tok.text;
            return lower(tok.text);
        }
        if (tok.text.find('#') != std::string::npos)
            return quoteIdent(lower(tok.text));
        return tok.text;
    }

    void push(std::vector<Out>& out, TokenKind k, std::string text) const { out.push_back({k, std::move(text)}); }
    // A backslash in an Oracle literal is a plain character. Written as an escape string
    // constant with the backslash doubled, it stays one on PostgreSQL whatever the session's
    // standard_conforming_strings says.
    void pushEscapeString(std::vector<Out>& out, const std::string& quoted) const
    {
        std::string text;
        if (!out.empty() && !out.back().text.empty()) {
            const char last = out.back().text.back();
            if (std::isalnum(static_cast<unsigned char>(last)) || last == '_' || last == '$' || last == '#')
                text += ' ';
        }
        text += 'E';
        for (char c : quoted) {
            text += c;
            if (c == '\\')
                text += '\\';
        }
        push(out, TokenKind::String, std::move(text));
    }

    void pushCall(std::vector<Out>& out, std::string name) const
    {
        push(out, TokenKind::Identifier, std::move(name));
        push(out, TokenKind::Punct, "(");
        push(out, TokenKind::Punct, ")");
    }

    // Rewrites names, literals and placeholders of [from, e) into `out`; b is the statement's
    // first significant token.
    void translateRange(std::size_t from, std::size_t b, std::size_t e, std::vector<Out>& out) const
    {
        for (std::size_t i = from; i < e; ++i) {
            const Token& tok = t_[i];
            switch (tok.kind) {
            case TokenKind::String:
                // Oracle stores empty text as null and compares '' as null.
                if (tok.text == "''")
                    push(out, TokenKind::Identifier, "NULL");
                else if (d_ == Dialect::Postgres && tok.text.find('\\') != std::string::npos) {
                    // PostgreSQL's LIKE takes a backslash in its pattern as an escape; Oracle's
                    // has none unless ESCAPE names one. A pattern written as a literal gets its
                    // backslashes doubled, so each stays a plain character. (A pattern built
                    // from expressions keeps PostgreSQL's reading.)
                    const std::size_t before = sigBack(i);
                    const std::size_t after = sigFrom(i + 1, e);
                    const bool pattern = before != npos && isWord(before, "LIKE") && !isWord(after, "ESCAPE");
                    std::string text = tok.text;
                    if (pattern) {
                        std::string doubled;
                        for (char c : text) {
                            doubled += c;
                            if (c == '\\') doubled += '\\';
                        }
                        text = std::move(doubled);
                    }
                    pushEscapeString(out, text);
                }
                else
                    push(out, tok.kind, tok.text);
                break;
            case TokenKind::Parameter:
                push(out, TokenKind::Parameter, tok.text);
                break;
            case TokenKind::Identifier:
            case TokenKind::QuotedIdent: {
                std::size_t end = name(i, e, out);
                if (i == b && isWord(i, "DELETE") && !isWord(sigFrom(i + 1, e), "FROM")) {
                    push(out, TokenKind::Whitespace, " ");
                    push(out, TokenKind::Identifier, "FROM");
                }
                i = end;
                break;
            }
            default:
                push(out, tok.kind, tok.text);
                break;
            }
        }
    }

    // Translates the dotted name starting at i; returns the index of its last token.
    std::size_t name(std::size_t i, std::size_t e, std::vector<Out>& out) const
    {
        const bool sqlite = d_ == Dialect::Sqlite;
        std::vector<std::size_t> parts{i};
        std::size_t j = i;
        for (;;) {
            std::size_t dot = sigFrom(j + 1, e);
            if (!isPunct(dot, '.'))
                break;
            std::size_t nx = sigFrom(dot + 1, e);
            if (!isName(nx))
                break;
            parts.push_back(nx);
            j = nx;
        }
        const std::size_t after = sigFrom(j + 1, e);
        const bool called = isPunct(after, '(');
        const Token& head = t_[i];
        const bool headBare = head.kind == TokenKind::Identifier;

        // seq.NEXTVAL, schema.seq.CURRVAL
        const Token& tail = t_[parts.back()];

        // Oracle's ROWID pseudo-column (bare, or qualified by a table or alias) names the row of
        // a table for as long as the row lives, so a caller may read it now and find the row
        // with it later. The embedded engine's own ROWID is that: it changes only with VACUUM,
        // which nothing here runs, and it passes through as it is. PostgreSQL has no such
        // thing: its ctid moves with every update (and a freed slot is given to another row),
        // so a ROWID read before an update would find nothing, or another row, after it.
        // Refused here, with the reason, rather than left to fail as an unknown column.
        if (d_ == Dialect::Postgres && tail.kind == TokenKind::Identifier && !called && iequals(tail.text, "ROWID"))
            throw DatabaseError(ErrorCategory::NoSuchObject,
                                "ROWID at position " + std::to_string(tail.offset + 1)
                                    + ": PostgreSQL has no stable identity for a table row; select the table's "
                                      "key instead",
                                "42703", std::string(src_));
        if (parts.size() >= 2 && tail.kind == TokenKind::Identifier
            && (iequals(tail.text, "NEXTVAL") || iequals(tail.text, "CURRVAL"))) {
            std::string seq;
            for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                if (p)
                    seq += '.';
                const Token& pt = t_[parts[p]];
                if (sqlite)
                    seq += pt.kind == TokenKind::QuotedIdent ? unquoteIdent(pt.text) : upper(pt.text);
                else
                    seq += pt.text;
            }
            const bool next = iequals(tail.text, "NEXTVAL");
            push(out, TokenKind::Identifier,
                 sqlite ? (next ? "ORA_NEXTVAL" : "ORA_CURRVAL") : (next ? "nextval" : "currval"));
            push(out, TokenKind::Punct, "(");
            push(out, TokenKind::String, quoteLiteral(seq));
            push(out, TokenKind::Punct, ")");
            return j;
        }

        if (headBare && isKnownSchema(head.text) && (parts.size() == 2 || parts.size() == 3)) {
            if (sqlite) {
                std::string flat;
                bool quoted = false;
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    const Token& pt = t_[parts[p]];
                    if (p)
                        flat += "__";
                    if (pt.kind == TokenKind::QuotedIdent) {
                        quoted = true;
                        flat += unquoteIdent(pt.text);
                    } else {
                        flat += upper(pt.text);
                    }
                }
                push(out, TokenKind::Identifier, quoted ? quoteIdent(flat) : flat);
                // Oracle lets a query qualify columns with the bare table name of a schema
                // table it reads without an alias ("from orbis_fis.empresa where
                // EMPRESA.CODIGO_EMPRESA = ..."). The flattened table needs that alias spelt out.
                if (parts.size() == 2 && !called && inFromList(i) && !startsAlias(after, e)) {
                    const Token& tbl = t_[parts[1]];
                    push(out, TokenKind::Whitespace, " ");
                    push(out, TokenKind::Identifier,
                         tbl.kind == TokenKind::QuotedIdent ? tbl.text : upper(tbl.text));
                }
            } else if (parts.size() == 3) {
                // Packages become part of the function name: schema.package__name.
                const Token& pkg = t_[parts[1]];
                const Token& fn = t_[parts[2]];
                auto bare = [](const Token& tk) {
                    return tk.kind == TokenKind::QuotedIdent ? unquoteIdent(tk.text) : lower(tk.text);
                };
                std::string fname = bare(pkg) + "__" + bare(fn);
                bool needsQuotes = pkg.kind == TokenKind::QuotedIdent || fn.kind == TokenKind::QuotedIdent;
                push(out, TokenKind::Identifier,
                     lower(head.text) + "." + (needsQuotes ? quoteIdent(fname) : fname));
            } else {
                push(out, TokenKind::Identifier, plainPart(head) + "." + plainPart(t_[parts[1]]));
            }
            // SCHEMA.PACKAGE.FUNCTION without arguments is a call in Oracle.
            if (parts.size() == 3 && !called) {
                push(out, TokenKind::Punct, "(");
                push(out, TokenKind::Punct, ")");
            }
            return j;
        }

        if (parts.size() == 1 && headBare) {
            const std::string u = upper(head.text);
            if (u == "SYSDATE" && !called) {
                if (sqlite) {
                    pushCall(out, "ORA_SYSDATE");
                } else {
                    push(out, TokenKind::Identifier, "LOCALTIMESTAMP");
                    push(out, TokenKind::Punct, "(");
                    push(out, TokenKind::Number, "0");
                    push(out, TokenKind::Punct, ")");
                }
                return j;
            }
            if (u == "MINUS") {
                push(out, TokenKind::Identifier, "EXCEPT");
                return j;
            }
            if (called) {
                std::string mapped = functionName(u);
                if (!mapped.empty()) {
                    push(out, TokenKind::Identifier, std::move(mapped));
                    return j;
                }
            }
        }

        std::string joined;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (p)
                joined += '.';
            joined += plainPart(t_[parts[p]]);
        }
        push(out, head.kind == TokenKind::QuotedIdent && parts.size() == 1 ? TokenKind::QuotedIdent
                                                                            : TokenKind::Identifier,
             std::move(joined));
        return j;
    }

    std::string functionName(const std::string& u) const
    {
        if (d_ == Dialect::Sqlite) {
            static const std::unordered_set<std::string_view> mapped = {
                "NVL", "SUBSTR", "INSTR", "TO_CHAR", "TO_DATE", "TRUNC", "UPPER", "LOWER", "TRIM", "LENGTH"};
            if (mapped.count(u))
                return "ORA_" + u;
            return {};
        }
        if (u == "NVL")
            return "COALESCE";
        static const std::unordered_set<std::string_view> mapped = {
            "SUBSTR", "INSTR", "TO_CHAR", "TO_DATE", "TRUNC"};
        if (mapped.count(u))
            return "ora_" + lower(u);
        return {};
    }

    TranslatedStatement render(const std::vector<Out>& out) const
    {
        TranslatedStatement st;
        std::size_t b = 0, e = out.size();
        while (b < e && out[b].kind == TokenKind::Whitespace)
            ++b;
        while (e > b && out[e - 1].kind == TokenKind::Whitespace)
            --e;
        for (std::size_t i = b; i < e; ++i) {
            const Out& o = out[i];
            if (o.kind == TokenKind::Parameter) {
                st.params.push_back(o.text);
                if (d_ == Dialect::Sqlite)
                    st.sql += '?';
                else
                    st.sql += '$' + std::to_string(st.params.size());
            } else {
                st.sql += o.text;
            }
        }
        return st;
    }

    std::string_view src_;
    Dialect d_;
    std::vector<Token> t_;
    mutable std::vector<char> clauseIsFrom_;
};

} // namespace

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
        if (tok.kind == TokenKind::Parameter && seen.insert(upper(tok.text)).second)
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

std::vector<TranslatedStatement> translate(std::string_view oracleText, Dialect target)
{
    const std::size_t nul = oracleText.find('\0');
    if (nul != std::string_view::npos)
        throw DatabaseError(ErrorCategory::Usage,
                            "The statement holds a NUL character at position " + std::to_string(nul + 1),
                            {}, std::string(oracleText.substr(0, nul)));
    Translator translator(oracleText, target);
    translator.refuseForeignText();
    return translator.run();
}

} // namespace db::sql
