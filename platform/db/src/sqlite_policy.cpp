// Writing for the embedded engine: bare names in upper case as Oracle folds them, the
// schemas' objects under one flat name, Oracle's built-ins as ORA_ functions of ours
// (database functions defined on every connection), and Oracle's order of nulls.

#include "sqlite_numbers.h"
#include "translation_policy.h"

#include <unordered_set>

namespace db::sql {

namespace {

// ---------------------------------------------------------------------------------------
// Oracle sorts nulls last going up and first going down; the embedded engine does the
// opposite. Every ORDER BY item (of a query or of a window) that says nothing of its nulls
// is told Oracle's order.
std::vector<Out> orderNullsAsOracle(const std::vector<Out>& in)
{
    static const std::unordered_set<std::string_view> clauseEnd = {
        "LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "EXCEPT", "MINUS", "ROWS", "RANGE", "GROUPS"};
    struct Level {
        bool inOrder = false;
        std::size_t lastSig = npos; // in `out`: last significant token of the current item
        std::size_t beforeLast = npos;
    };
    std::vector<Level> levels{{}};
    std::vector<Out> out;
    out.reserve(in.size() + 8);
    auto finish = [&](Level& l) {
        if (!l.inOrder || l.lastSig == npos)
            return;
        const Out& last = out[l.lastSig];
        const bool hasNulls = l.beforeLast != npos && isWord(out[l.beforeLast], "NULLS");
        if (!hasNulls) {
            const char* what = isWord(last, "DESC") ? "NULLS FIRST" : "NULLS LAST";
            out.insert(out.begin() + std::ptrdiff_t(l.lastSig + 1),
                       {{TokenKind::Whitespace, " "}, {TokenKind::Identifier, what}});
        }
        l.lastSig = l.beforeLast = npos;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Out& o = in[i];
        if (!significant(o.kind)) {
            out.push_back(o);
            continue;
        }
        Level& l = levels.back();
        if (isPunct(o, ')')) {
            finish(l);
            if (levels.size() > 1)
                levels.pop_back();
            else
                l.inOrder = false;
        } else if (l.inOrder && (isPunct(o, ',') || isPunct(o, ';')
                                 || (o.kind == TokenKind::Identifier && clauseEnd.count(text::upper(o.text))))) {
            finish(l);
            if (!isPunct(o, ','))
                l.inOrder = false;
        } else if (isWord(o, "BY") && l.lastSig != npos && isWord(out[l.lastSig], "ORDER")) {
            out.push_back(o);
            l.inOrder = true;
            l.lastSig = l.beforeLast = npos;
            continue;
        }
        out.push_back(o);
        if (isPunct(o, '(')) {
            levels.push_back({});
            continue;
        }
        Level& cur = levels.back();
        if (!isPunct(o, ',')) {
            cur.beforeLast = cur.lastSig;
            cur.lastSig = out.size() - 1;
        }
    }
    finish(levels.back());
    return out;
}

class SqlitePolicy final : public TranslationPolicy {
public:
    std::string plainName(const Token& tok) const override
    {
        if (tok.kind == TokenKind::QuotedIdent)
            return exactName(tok.text);
        std::string u = text::upper(tok.text);
        // $ and # are legal in Oracle names but not in the engine's bare identifiers.
        if (u.find_first_of("$#") != std::string::npos)
            return quoteIdent(u);
        return u;
    }

    // A quoted name is exact in Oracle; the engine's own comparison of names ignores case.
    static std::string exactName(const std::string& quoted)
    {
        return text::hasLower(quoted) ? quoteIdent(text::markedSmallLetters(unquoteIdent(quoted))) : quoted;
    }

    std::string sequencePart(const Token& part) const override
    {
        return part.kind == TokenKind::QuotedIdent ? unquoteIdent(part.text) : text::upper(part.text);
    }

    std::string sequenceFunction(bool next) const override { return next ? "ORA_NEXTVAL" : "ORA_CURRVAL"; }

    // The engine has no schemas: SCHEMA.TABLE is the table SCHEMA__TABLE, and a package's
    // member SCHEMA__PACKAGE__MEMBER.
    void schemaObject(const std::vector<const Token*>& parts, bool tableInFrom, std::vector<Out>& out) const override
    {
        std::string flat;
        bool quoted = false;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Token& pt = *parts[p];
            if (p)
                flat += "__";
            if (pt.kind == TokenKind::QuotedIdent) {
                quoted = true;
                flat += text::markedSmallLetters(unquoteIdent(pt.text));
            } else {
                flat += text::upper(pt.text);
            }
        }
        out.push_back({TokenKind::Identifier, quoted ? quoteIdent(flat) : flat});
        // Oracle lets a query qualify columns with the bare table name of a schema table it
        // reads without an alias ("from app.cliente where CLIENTE.CODIGO = ..."). The
        // flattened table needs that alias spelt out.
        if (tableInFrom) {
            const Token& tbl = *parts[1];
            out.push_back({TokenKind::Whitespace, " "});
            out.push_back({TokenKind::Identifier, tbl.kind == TokenKind::QuotedIdent ? exactName(tbl.text) : text::upper(tbl.text)});
        }
    }

    void sysdate(std::vector<Out>& out) const override
    {
        out.push_back({TokenKind::Identifier, "ORA_SYSDATE"});
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::Punct, ")"});
    }

    // A date is a day number here: the literal is read as Oracle reads it, and a malformed one
    // is refused by the same function with Oracle's message.
    void dateLiteral(bool timestamp, const std::string& quoted, std::vector<Out>& out) const override
    {
        out.push_back({TokenKind::Identifier, "ORA_TO_DATE"});
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::String, quoted});
        out.push_back({TokenKind::Punct, ","});
        out.push_back({TokenKind::Whitespace, " "});
        out.push_back({TokenKind::String, timestamp ? "'YYYY-MM-DD HH24:MI:SS'" : "'YYYY-MM-DD'"});
        out.push_back({TokenKind::Punct, ")"});
    }

    std::string builtin(const std::string& u) const override
    {
        if (u == "NVL" || u == "LENGTH" || isEmulatedBuiltin(u))
            return "ORA_" + u;
        return {};
    }

    std::string setRoleFunction() const override { return "ORA_SET_ROLE"; }
    std::string_view nullSafeEquals() const override { return "IS"; }
    std::vector<Out> adapt(std::vector<Out> out) const override
    {
        return orderNullsAsOracle(compareAsNumbers(checkDivisors(out)));
    }

    const ConcatenationRules& concatenation() const override
    {
        static const ConcatenationRules rules{"ORA_CONCAT", {}, {}};
        return rules;
    }

    std::string placeholder(std::size_t) const override { return "?"; }
};

} // namespace

const TranslationPolicy& sqlitePolicy()
{
    static const SqlitePolicy policy;
    return policy;
}

} // namespace db::sql
