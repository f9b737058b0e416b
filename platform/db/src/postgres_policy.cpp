// Writing for PostgreSQL: bare names as the server folds them (to lower case), packages as
// functions schema.package__member, Oracle's built-ins as ora_ functions of ours
// (oracle_compat.sql), subtraction through an operator of ours, and aliases for inline views.

#include "translation_policy.h"

#include "db/error.h"

#include <cctype>
#include <unordered_set>

namespace db::sql {

namespace {

// PostgreSQL's subtraction with Oracle's result types (oracle_compat.sql defines it): the
// built-in one gives an interval for date minus date, where Oracle gives days.
constexpr const char* kMinusOperator = "-~";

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
    return o.kind == TokenKind::Identifier && words.count(text::upper(o.text)) != 0;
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
            const std::string u = text::upper(o.text);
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

class PostgresPolicy final : public TranslationPolicy {
public:
    // PostgreSQL folds bare names to lower case where Oracle folds to upper case; the schema
    // is in lower case. A quoted name is exact in Oracle: one without small letters is a name
    // Oracle would also have folded ("CODIGO" written by the filter), so it is the folded name
    // here; one of small letters only ("codigo") must not find that, and goes in capitals,
    // which no folded name has; one of both ("Data") is its own name on either side.
    std::string plainName(const Token& tok) const override
    {
        if (tok.kind == TokenKind::QuotedIdent) {
            if (!text::hasLower(tok.text))
                return text::lower(tok.text);
            return text::hasUpperLetter(tok.text) ? tok.text : text::foldLetters(tok.text, true);
        }
        if (tok.text.find('#') != std::string::npos)
            return quoteIdent(text::lower(tok.text));
        return tok.text;
    }

    std::string sequencePart(const Token& part) const override { return part.text; }

    std::string sequenceFunction(bool next) const override { return next ? "nextval" : "currval"; }

    void schemaObject(const std::vector<const Token*>& parts, bool, std::vector<Out>& out) const override
    {
        if (parts.size() == 3) {
            // Packages become part of the function name: schema.package__name.
            auto bare = [](const Token& tk) {
                return tk.kind == TokenKind::QuotedIdent ? unquoteIdent(tk.text) : text::lower(tk.text);
            };
            const std::string fname = bare(*parts[1]) + "__" + bare(*parts[2]);
            const bool needsQuotes = parts[1]->kind == TokenKind::QuotedIdent || parts[2]->kind == TokenKind::QuotedIdent;
            out.push_back({TokenKind::Identifier, text::lower(parts[0]->text) + "." + (needsQuotes ? quoteIdent(fname) : fname)});
            return;
        }
        out.push_back({TokenKind::Identifier, plainName(*parts[0]) + "." + plainName(*parts[1])});
    }

    void sysdate(std::vector<Out>& out) const override
    {
        out.push_back({TokenKind::Identifier, "LOCALTIMESTAMP"});
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::Number, "0"});
        out.push_back({TokenKind::Punct, ")"});
    }

    // Oracle's DATE carries a time of day, as the server's timestamp does (its date does not):
    // both literals are timestamps here, so that date arithmetic meets one type.
    void dateLiteral(bool, const std::string& quoted, std::vector<Out>& out) const override
    {
        out.push_back({TokenKind::Identifier, "TIMESTAMP"});
        out.push_back({TokenKind::Whitespace, " "});
        out.push_back({TokenKind::String, quoted});
    }

    std::string builtin(const std::string& u) const override
    {
        if (u == "NVL")
            return "COALESCE";
        if (isEmulatedBuiltin(u))
            return "ora_" + text::lower(u);
        return {};
    }

    std::string setRoleFunction() const override { return "ora_set_role"; }

    // A backslash in an Oracle literal is a plain character. Written as an escape string
    // constant with the backslash doubled, it stays one on PostgreSQL whatever the session's
    // standard_conforming_strings says. PostgreSQL's LIKE also takes a backslash in its
    // pattern as an escape, where Oracle's has none unless ESCAPE names one: a pattern written
    // as a literal gets its backslashes doubled once more, so each stays a plain character. (A
    // pattern built from expressions keeps PostgreSQL's reading.)
    void stringLiteral(const std::string& quoted, bool likePattern, std::vector<Out>& out) const override
    {
        if (quoted.find('\\') == std::string::npos) {
            out.push_back({TokenKind::String, quoted});
            return;
        }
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
                text += likePattern ? "\\\\\\" : "\\";
        }
        out.push_back({TokenKind::String, std::move(text)});
    }

    // Oracle's ROWID names the row of a table for as long as the row lives, so a caller may
    // read it now and find the row with it later. PostgreSQL has no such thing: its ctid moves
    // with every update (and a freed slot is given to another row), so a ROWID read before an
    // update would find nothing, or another row, after it. Refused here, with the reason,
    // rather than left to fail as an unknown column.
    void rowid(const Token& tail, std::string_view statement) const override
    {
        throw DatabaseError(ErrorCategory::NoSuchObject,
                            "ROWID at position " + std::to_string(tail.offset + 1)
                                + ": PostgreSQL has no stable identity for a table row; select the table's key instead",
                            "42703", std::string(statement));
    }

    std::string_view nullSafeEquals() const override { return "IS NOT DISTINCT FROM"; }
    std::vector<Out> adapt(std::vector<Out> out) const override { return aliasInlineViews(out); }

    const ConcatenationRules& concatenation() const override
    {
        static const ConcatenationRules rules{"ora_concat", "ora_to_char", kMinusOperator};
        return rules;
    }

    std::string placeholder(std::size_t n) const override { return "$" + std::to_string(n); }
};

} // namespace

const TranslationPolicy& postgresPolicy()
{
    static const PostgresPolicy policy;
    return policy;
}

} // namespace db::sql
