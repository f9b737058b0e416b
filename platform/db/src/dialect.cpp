#include "db/dialect.h"
#include "db/backend.h"

#include "db/error.h"
#include "db/module_objects.h"
#include "translation_policy.h"

#include <cctype>
#include <unordered_set>
#include <utility>

// Translation runs on every open, so every step here is a single pass (or a small constant
// number of passes) over the tokens: matching parentheses and CASE ... END are found once with
// a stack, and nothing rescans text it has already seen. The walk is the same for every
// engine; what it writes where they differ is the target's policy (sqlite_policy.cpp,
// postgres_policy.cpp), and the rewrites of ||, DECODE and NVL2 are passes of their own.

namespace db::sql {

namespace {

using text::iequals;
using text::upper;

class Translator {
public:
    Translator(std::string_view text, const TranslationPolicy& policy) : src_(text), p_(policy), t_(tokenize(text)) {}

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
                levels.back() = isWord(sigBack(k), "DELETE") ? 0 : 1;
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

        // One statement at a time, as Oracle runs them: a second one after a ';' would be run
        // by one engine, dropped by the other, and was never what the caller checked.
        for (std::size_t k = b; k < e; ++k)
            if (isPunct(k, ';'))
                throw DatabaseError(ErrorCategory::Syntax,
                                    "';' at position " + std::to_string(t_[k].offset + 1)
                                        + " ends the statement; only one statement runs at a time "
                                          "(several go in a BEGIN ... END block)",
                                    {}, std::string(src_));

        if (isWord(b, "SET") && isWord(sigFrom(b + 1, e), "ROLE")) {
            result.push_back(setRole(sigFrom(b + 1, e) + 1, e));
            return;
        }

        drawnSequences(b, e);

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
        out = rewriteOuterJoins(rewriteRownum(rewriteOracleSyntax(out, syntaxRules())));
        if (hasCaseFunction_)
            out = rewriteDecodeAsCase(out, p_.nullSafeEquals());
        out = p_.adapt(std::move(out));
        out = rewriteConcatenation(out, p_.concatenation());

        TranslatedStatement st = render(out);
        st.returnsRows = !call && startsWithQuery(b, e);
        result.push_back(std::move(st));
    }

    // The sequences whose NEXTVAL the statement [b, e) reads. Oracle draws from a sequence once
    // per row, however often the row names its NEXTVAL (and its CURRVAL then gives the same
    // value); both engines draw at every call. So the row's first mention of such a sequence
    // draws, and every later one reads what it drew. A row's values are worked out in the
    // order they are written, on both engines.
    void drawnSequences(std::size_t b, std::size_t e) const
    {
        drawing_.clear();
        drawn_.clear();
        for (std::size_t k = b; k < e; ++k) {
            if (!isWord(k, "NEXTVAL") || !isPunct(sigBack(k), '.'))
                continue;
            std::vector<std::size_t> parts;
            std::size_t p = sigBack(sigBack(k));
            while (p != npos && p >= b && isName(p)) {
                parts.insert(parts.begin(), p);
                const std::size_t dot = sigBack(p);
                if (dot == npos || dot < b || !isPunct(dot, '.'))
                    break;
                p = sigBack(dot);
            }
            if (!parts.empty())
                drawing_.insert(sequenceKey(parts, parts.size()));
        }
    }
    std::string sequenceKey(const std::vector<std::size_t>& parts, std::size_t count) const
    {
        std::string key;
        for (std::size_t p = 0; p < count; ++p)
            key += (p ? "." : "") + (t_[parts[p]].kind == TokenKind::QuotedIdent ? t_[parts[p]].text : upper(t_[parts[p]].text));
        return key;
    }

    // The policy's names for the functions the syntax pass writes: its TRIM and TO_CHAR, and
    // the text cast and LISTAGG beside them under the same prefix.
    OracleSyntaxRules syntaxRules() const
    {
        OracleSyntaxRules r;
        r.trim = p_.builtin("TRIM");
        r.toChar = p_.builtin("TO_CHAR");
        const std::string prefix = r.trim.substr(0, r.trim.size() - 4);
        const bool lowerCase = text::hasLower(prefix);
        r.castText = prefix + (lowerCase ? "cast_text" : "CAST_TEXT");
        // PostgreSQL orders an aggregate's input itself; the embedded engine (before 3.44)
        // does not, and gets an aggregate of ours.
        r.listagg = lowerCase ? "ora_listagg" : "ORA_LISTAGG";
        r.listaggOrdersInside = lowerCase;
        return r;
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
        st.sql = "SELECT " + p_.setRoleFunction() + "(" + p_.placeholder(1) + ", " + p_.placeholder(2) + ")";
        st.values = {Value(role), hasPassword ? Value(password) : Value()};
        st.returnsRows = false;
        return st;
    }

    void push(std::vector<Out>& out, TokenKind k, std::string text) const { out.push_back({k, std::move(text)}); }
    // Rewrites names, literals and placeholders of [from, e) into `out`; b is the statement's
    // first significant token.
    void translateRange(std::size_t from, std::size_t b, std::size_t e, std::vector<Out>& out) const
    {
        for (std::size_t i = from; i < e; ++i) {
            const Token& tok = t_[i];
            switch (tok.kind) {
            case TokenKind::String:
                // Oracle stores empty text as null and compares '' as null.
                if (tok.text == "''") {
                    push(out, TokenKind::Identifier, "NULL");
                } else {
                    const std::size_t before = sigBack(i);
                    const bool pattern = before != npos && isWord(before, "LIKE") && !isWord(sigFrom(i + 1, e), "ESCAPE");
                    p_.stringLiteral(tok.text, pattern, out);
                }
                break;
            case TokenKind::Parameter:
                push(out, TokenKind::Parameter, tok.text);
                break;
            case TokenKind::Identifier:
            case TokenKind::QuotedIdent: {
                // DATE '2024-01-31' and TIMESTAMP '2024-01-31 08:30:00', Oracle's literals of
                // a point in time.
                if (isWord(i, "DATE") || isWord(i, "TIMESTAMP")) {
                    const std::size_t lit = sigFrom(i + 1, e);
                    if (lit < e && t_[lit].kind == TokenKind::String && t_[lit].text != "''") {
                        p_.dateLiteral(isWord(i, "TIMESTAMP"), t_[lit].text, out);
                        i = lit;
                        break;
                    }
                }
                std::size_t end = name(i, e, out);
                if (i == b && isWord(i, "DELETE") && !isWord(sigFrom(i + 1, e), "FROM")) {
                    push(out, TokenKind::Whitespace, " ");
                    push(out, TokenKind::Identifier, "FROM");
                }
                i = end;
                break;
            }
            case TokenKind::Operator:
                if (tok.text == "@")
                    throw DatabaseError(ErrorCategory::Syntax,
                                        "'@' at position " + std::to_string(tok.offset + 1)
                                            + " is not allowed outside literals and quoted names",
                                        {}, std::string(src_));
                // Oracle divides numbers exactly (7 / 2 is 3.5); both engines cut a division of
                // whole numbers to a whole number unless one side is a decimal.
                if (tok.text == "/") {
                    if (!out.empty() && out.back().kind != TokenKind::Whitespace)
                        push(out, TokenKind::Whitespace, " ");
                    push(out, TokenKind::Operator, "*");
                    push(out, TokenKind::Whitespace, " ");
                    push(out, TokenKind::Number, "1.0");
                    push(out, TokenKind::Whitespace, " ");
                }
                push(out, tok.kind, tok.text);
                break;
            default:
                push(out, tok.kind, tok.text);
                break;
            }
        }
    }

    // Translates the dotted name starting at i; returns the index of its last token.
    std::size_t name(std::size_t i, std::size_t e, std::vector<Out>& out) const
    {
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
        if (tail.kind == TokenKind::Identifier && !called && iequals(tail.text, "ROWID"))
            p_.rowid(tail, src_);
        if (parts.size() >= 2 && tail.kind == TokenKind::Identifier
            && (iequals(tail.text, "NEXTVAL") || iequals(tail.text, "CURRVAL"))) {
            std::string seq;
            for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                if (p)
                    seq += '.';
                seq += p_.sequencePart(t_[parts[p]]);
            }
            bool next = iequals(tail.text, "NEXTVAL");
            const std::string key = sequenceKey(parts, parts.size() - 1);
            if (drawing_.count(key))
                next = drawn_.insert(key).second;
            push(out, TokenKind::Identifier, p_.sequenceFunction(next));
            push(out, TokenKind::Punct, "(");
            push(out, TokenKind::String, quoteLiteral(seq));
            push(out, TokenKind::Punct, ")");
            return j;
        }

        // "ORBIS_FIS"."EMPRESA" is the same object as ORBIS_FIS.EMPRESA; "orbis_fis" is not.
        const bool moduleSchema = headBare ? isModuleSchema(head.text)
                                           : !text::hasLower(head.text) && isModuleSchema(unquoteIdent(head.text));
        if (moduleSchema && (parts.size() == 2 || parts.size() == 3)) {
            std::vector<const Token*> named;
            named.reserve(parts.size());
            for (std::size_t p : parts)
                named.push_back(&t_[p]);
            const bool tableInFrom = parts.size() == 2 && !called && inFromList(i) && !startsAlias(after, e);
            p_.schemaObject(named, tableInFrom, out);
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
                p_.sysdate(out);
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
            joined += p_.plainName(t_[parts[p]]);
        }
        push(out, head.kind == TokenKind::QuotedIdent && parts.size() == 1 ? TokenKind::QuotedIdent
                                                                            : TokenKind::Identifier,
             std::move(joined));
        return j;
    }

    std::string functionName(const std::string& u) const
    {
        if (u == "DECODE" || u == "NVL2") {
            // Rewritten to CASE once the statement is translated.
            hasCaseFunction_ = true;
            return {};
        }
        return p_.builtin(u);
    }

    // Bytes of multi-byte UTF-8 characters continue a name too, as they do for the tokenizer
    // and for both engines.
    static bool continuesName(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '$' || c == '#' || u >= 0x80;
    }

    // Every token written here was a token of its own, or stands for one: two of them written
    // side by side must not read as one. Oracle reads "WHERE:p", "\"ID\"FROM" and "!=-1" as
    // two tokens each, where PostgreSQL would read "WHERE$1" as one name (and so the table's
    // alias, the condition gone), "idFROM" as one name, and "!=-" as one operator. A parameter,
    // a name or a keyword put in place of another, and an operator of the translation's own
    // ("-~"), may each meet its neighbour so; a blank between them keeps both readings apart.
    // A line comment ends at its line: whatever a pass puts after it starts a line of its own,
    // or it would be part of the comment.
    static const char* separator(const std::string& sql, TokenKind prevKind, const Out& next)
    {
        if (sql.empty() || next.text.empty())
            return "";
        if (prevKind == TokenKind::LineComment && next.text.front() != '\n' && next.text.front() != '\r')
            return "\n";
        if (continuesName(sql.back()) && continuesName(next.text.front()))
            return " ";
        return prevKind == TokenKind::Operator && next.kind == TokenKind::Operator ? " " : "";
    }

    TranslatedStatement render(const std::vector<Out>& out) const
    {
        TranslatedStatement st;
        std::size_t b = 0, e = out.size();
        while (b < e && out[b].kind == TokenKind::Whitespace)
            ++b;
        while (e > b && out[e - 1].kind == TokenKind::Whitespace)
            --e;
        TokenKind prevKind = TokenKind::Whitespace;
        for (std::size_t i = b; i < e; ++i) {
            const Out& o = out[i];
            if (o.kind == TokenKind::Parameter) {
                st.params.push_back(o.text);
                const Out placeholder{TokenKind::Parameter, p_.placeholder(st.params.size())};
                st.sql += separator(st.sql, prevKind, placeholder);
                st.sql += placeholder.text;
            } else {
                st.sql += separator(st.sql, prevKind, o);
                st.sql += o.text;
            }
            prevKind = o.kind;
        }
        return st;
    }

    std::string_view src_;
    const TranslationPolicy& p_;
    std::vector<Token> t_;
    mutable std::vector<char> clauseIsFrom_;
    mutable bool hasCaseFunction_ = false;
    mutable std::unordered_set<std::string> drawing_, drawn_; // sequences: NEXTVAL read, and drawn so far
};

} // namespace

bool isEmulatedBuiltin(std::string_view u)
{
    static const std::unordered_set<std::string_view> names = {
        "SUBSTR", "INSTR", "TO_CHAR", "TO_DATE", "TRUNC", "ROUND", "MOD", "LPAD", "RPAD", "TRIM",
        "LTRIM", "RTRIM", "REPLACE", "TO_NUMBER", "GREATEST", "LEAST", "ADD_MONTHS", "MONTHS_BETWEEN",
        "LAST_DAY", "UPPER", "LOWER", "INITCAP",
        "CONCAT", "TRANSLATE", "CHR"};
    return names.count(u) != 0;
}

std::vector<TranslatedStatement> translate(std::string_view oracleText, Dialect target)
{
    const std::size_t nul = oracleText.find('\0');
    if (nul != std::string_view::npos)
        throw UsageError("The statement holds a NUL character at position " + std::to_string(nul + 1),
                         std::string(oracleText.substr(0, nul)));
    if (target == Dialect::Oracle) {
        // Passed on as it is: only its placeholders are read.
        const std::vector<Token> tokens = tokenize(oracleText);
        if (const auto f = findForeignText(tokens))
            throw DatabaseError(ErrorCategory::Syntax,
                                "'" + f->text + "' at position " + std::to_string(f->offset + 1)
                                    + " is not allowed outside literals and quoted names",
                                {}, std::string(oracleText));
        std::vector<TranslatedStatement> result;
        std::size_t k = 0;
        while (k < tokens.size() && !significant(tokens[k].kind))
            ++k;
        if (k == tokens.size())
            return result;
        TranslatedStatement st;
        st.sql = std::string(oracleText);
        for (const Token& tok : tokens)
            if (tok.kind == TokenKind::Parameter)
                st.params.push_back(tok.text);
        while (k < tokens.size() && (!significant(tokens[k].kind) || (tokens[k].kind == TokenKind::Punct && tokens[k].text == "(")))
            ++k;
        st.returnsRows = k < tokens.size() && tokens[k].kind == TokenKind::Identifier
            && (iequals(tokens[k].text, "SELECT") || iequals(tokens[k].text, "WITH"));
        result.push_back(std::move(st));
        return result;
    }
    const Backend& backend = backendFor(target);
    const TranslationPolicy* policy = backend.translation();
    if (!policy)
        throw UsageError("The module's statements have no translation for " + backend.name()
                             + " yet; none of them is run there",
                         std::string(oracleText));
    Translator translator(oracleText, *policy);
    translator.refuseForeignText();
    return translator.run();
}

} // namespace db::sql
