// Oracle syntax that is not a function call, rewritten into calls the engines have: TRIM with
// a side or a character (TRIM(LEADING 'x' FROM s)), CAST to a text of a given length,
// LISTAGG ... WITHIN GROUP (ORDER BY ...) and SYS.DUAL. The tokens come from the translator's walk, so names are already as the engine
// spells them; what is matched here is matched without regard to case.

#include "sql_rewriters.h"

#include "clause_scan.h"

#include "db/error.h"

#include <string>
#include <vector>

namespace db::sql {

namespace {

class SyntaxRewriter {
public:
    SyntaxRewriter(const std::vector<Out>& in, const OracleSyntaxRules& rules)
        : in_(in), r_(rules), close_(matchingParentheses(in))
    {
    }

    std::vector<Out> run()
    {
        std::vector<Out> out;
        out.reserve(in_.size());
        range(0, in_.size(), out);
        return out;
    }

private:
    std::size_t next(std::size_t i, std::size_t e) const { return nextSig(in_, i, e); }

    void range(std::size_t b, std::size_t e, std::vector<Out>& out) const
    {
        for (std::size_t i = b; i < e; ++i) {
            const Out& o = in_[i];
            if (o.kind == TokenKind::Identifier) {
                if (text::iequals(o.text, "SYS.DUAL")) {
                    out.push_back({TokenKind::Identifier, "DUAL"});
                    continue;
                }
                const std::size_t open = next(i + 1, e);
                if (open < e && isPunct(in_[open], '(') && close_[open] != npos && close_[open] < e) {
                    const std::size_t close = close_[open];
                    if (text::iequals(o.text, r_.trim) && trimFrom(open, close, out)) {
                        i = close;
                        continue;
                    }
                    if (isWord(o, "CAST") && castToText(open, close, out)) {
                        i = close;
                        continue;
                    }
                    if (isWord(o, "LISTAGG")) {
                        i = listagg(open, close, e, out);
                        continue;
                    }
                }
            }
            out.push_back(o);
        }
    }

    // The first significant token at depth 0 of (open, close) that is the word `w`, or npos.
    std::size_t topLevelWord(std::size_t open, std::size_t close, std::string_view w, bool last) const
    {
        std::size_t found = npos;
        for (std::size_t k = open + 1; k < close; ++k) {
            if (isPunct(in_[k], '(') && close_[k] != npos) {
                k = close_[k];
                continue;
            }
            if (isWord(in_[k], w)) {
                found = k;
                if (!last)
                    break;
            }
        }
        return found;
    }

    static void word(std::vector<Out>& out, TokenKind k, std::string t) { out.push_back({k, std::move(t)}); }

    // TRIM([LEADING | TRAILING | BOTH] [c] FROM s) becomes trim(s, c, side): the engines' own
    // TRIM takes a set of characters where Oracle takes exactly one.
    bool trimFrom(std::size_t open, std::size_t close, std::vector<Out>& out) const
    {
        const std::size_t from = topLevelWord(open, close, "FROM", false);
        if (from == npos)
            return false;
        std::size_t c = next(open + 1, from);
        std::string side = "B";
        if (c < from && (isWord(in_[c], "LEADING") || isWord(in_[c], "TRAILING") || isWord(in_[c], "BOTH"))) {
            side = std::string(1, static_cast<char>(text::upper(in_[c].text)[0]));
            c = next(c + 1, from);
        }
        if (next(from + 1, close) >= close)
            return false; // nothing to trim: left for the engine to refuse
        word(out, TokenKind::Identifier, r_.trim);
        word(out, TokenKind::Punct, "(");
        range(from + 1, close, out);
        word(out, TokenKind::Punct, ",");
        word(out, TokenKind::Whitespace, " ");
        if (c < from)
            range(c, from, out);
        else
            word(out, TokenKind::String, "' '");
        word(out, TokenKind::Punct, ",");
        word(out, TokenKind::Whitespace, " ");
        word(out, TokenKind::String, "'" + side + "'");
        word(out, TokenKind::Punct, ")");
        return true;
    }

    // CAST(x AS VARCHAR2(n [BYTE | CHAR])) and CAST(x AS CHAR[(n [BYTE | CHAR])]): Oracle's
    // text of x in n (a text is cut, a number or a date that does not fit refused), and
    // blank-padded to n for CHAR.
    bool castToText(std::size_t open, std::size_t close, std::vector<Out>& out) const
    {
        const std::size_t as = topLevelWord(open, close, "AS", true);
        if (as == npos)
            return false;
        const std::size_t type = next(as + 1, close);
        if (type >= close)
            return false;
        const bool padded = isWord(in_[type], "CHAR") || isWord(in_[type], "NCHAR");
        if (!padded && !isWord(in_[type], "VARCHAR2") && !isWord(in_[type], "VARCHAR") && !isWord(in_[type], "NVARCHAR2"))
            return false;
        const bool national = text::upper(in_[type].text)[0] == 'N';
        std::string length = "1";
        bool inChars = national;
        std::size_t k = next(type + 1, close);
        if (k < close) {
            if (!isPunct(in_[k], '(') || close_[k] == npos || next(close_[k] + 1, close) < close)
                return false;
            const std::size_t n = next(k + 1, close_[k]);
            if (n >= close_[k] || in_[n].kind != TokenKind::Number)
                return false;
            length = in_[n].text;
            std::size_t unit = next(n + 1, close_[k]);
            if (unit < close_[k]) {
                if (isWord(in_[unit], "CHAR"))
                    inChars = true;
                else if (!isWord(in_[unit], "BYTE"))
                    return false;
                if (next(unit + 1, close_[k]) < close_[k])
                    return false;
            }
        } else if (!padded) {
            return false; // VARCHAR2 without a length: the engine refuses it, as Oracle does
        }
        word(out, TokenKind::Identifier, r_.castText);
        word(out, TokenKind::Punct, "(");
        range(open + 1, as, out);
        for (const std::string& arg : {length, std::string(padded ? "1" : "0"), std::string(inChars ? "1" : "0")}) {
            word(out, TokenKind::Punct, ",");
            word(out, TokenKind::Whitespace, " ");
            word(out, TokenKind::Number, arg);
        }
        word(out, TokenKind::Punct, ")");
        return true;
    }

    [[noreturn]] static void refuse(const std::string& what)
    {
        throw DatabaseError(ErrorCategory::Syntax, what + " is not translated for this database; "
                                                          "write LISTAGG(expr, separator) WITHIN GROUP (ORDER BY ...)",
                            {}, {});
    }

    // LISTAGG(x[, sep]) [WITHIN GROUP (ORDER BY items)]. An engine that orders an aggregate's
    // input gets its own aggregate with the ORDER BY; the other one gets ours, with each sort
    // key an argument and their directions in a text ('A' up, 'D' down; in small letters when
    // the nulls go the other way). Returns the index of the last token used.
    std::size_t listagg(std::size_t open, std::size_t close, std::size_t e, std::vector<Out>& out) const
    {
        // The separator is the argument after the one top-level comma.
        const std::vector<std::size_t> commas = topLevelCommas(in_, close_, open + 1, close);
        if (commas.size() > 1)
            refuse("LISTAGG with more than two arguments");
        const std::size_t comma = commas.empty() ? npos : commas.front();
        const std::size_t first = next(open + 1, close);
        if (first >= close || (comma != npos && next(comma + 1, close) >= close))
            refuse("LISTAGG without a value");
        if (isWord(in_[first], "DISTINCT") || isWord(in_[first], "ALL"))
            refuse("LISTAGG with DISTINCT or ALL");
        const std::size_t valueEnd = comma != npos ? comma : close;
        std::size_t last = close;
        std::size_t orderOpen = npos;
        const std::size_t within = next(close + 1, e);
        if (within < e && isWord(in_[within], "WITHIN")) {
            const std::size_t group = next(within + 1, e);
            orderOpen = group < e && isWord(in_[group], "GROUP") ? next(group + 1, e) : e;
            if (orderOpen >= e || !isPunct(in_[orderOpen], '(') || close_[orderOpen] == npos)
                refuse("LISTAGG ... WITHIN without GROUP (ORDER BY ...)");
            const std::size_t order = next(orderOpen + 1, close_[orderOpen]);
            const std::size_t by = next(order + 1, close_[orderOpen]);
            if (order >= close_[orderOpen] || !isWord(in_[order], "ORDER") || by >= close_[orderOpen]
                || !isWord(in_[by], "BY"))
                refuse("LISTAGG ... WITHIN GROUP without ORDER BY");
            last = close_[orderOpen];
            orderOpen = by; // the items follow BY
        }
        const std::size_t after = next(last + 1, e);
        if (after < e && isWord(in_[after], "OVER"))
            refuse("LISTAGG as an analytic function (OVER)");

        auto value = [&] {
            word(out, TokenKind::Identifier, r_.toChar);
            word(out, TokenKind::Punct, "(");
            range(open + 1, valueEnd, out);
            word(out, TokenKind::Punct, ")");
            word(out, TokenKind::Punct, ",");
            word(out, TokenKind::Whitespace, " ");
            if (comma != npos)
                range(comma + 1, close, out);
            else
                word(out, TokenKind::String, "''");
        };
        if (r_.listaggOrdersInside) {
            word(out, TokenKind::Identifier, r_.listagg);
            word(out, TokenKind::Punct, "(");
            value();
            if (orderOpen != npos) {
                word(out, TokenKind::Whitespace, " ");
                word(out, TokenKind::Identifier, "ORDER");
                word(out, TokenKind::Whitespace, " ");
                word(out, TokenKind::Identifier, "BY");
                range(orderOpen + 1, last, out);
            }
            word(out, TokenKind::Punct, ")");
            return last;
        }
        std::vector<std::pair<std::size_t, std::size_t>> keys; // [b, e) of each item without its direction
        std::string directions;
        if (orderOpen != npos) {
            std::size_t itemStart = orderOpen + 1;
            for (std::size_t k = itemStart; k <= last; ++k) {
                if (k < last && isPunct(in_[k], '(') && close_[k] != npos) {
                    k = close_[k];
                    continue;
                }
                if (k < last && !isPunct(in_[k], ','))
                    continue;
                // The item's last words: [ASC | DESC] [NULLS FIRST | LAST].
                std::vector<std::size_t> sig = significantIn(in_, itemStart, k);
                bool down = false, nullsFirst = false, nullsSaid = false;
                if (sig.size() >= 2 && isWord(in_[sig[sig.size() - 2]], "NULLS")) {
                    nullsSaid = true;
                    nullsFirst = isWord(in_[sig.back()], "FIRST");
                    sig.resize(sig.size() - 2);
                }
                if (!sig.empty() && (isWord(in_[sig.back()], "ASC") || isWord(in_[sig.back()], "DESC"))) {
                    down = isWord(in_[sig.back()], "DESC");
                    sig.pop_back();
                }
                if (sig.empty())
                    refuse("LISTAGG with an empty ORDER BY item");
                if (!nullsSaid)
                    nullsFirst = down;
                keys.emplace_back(sig.front(), sig.back() + 1);
                directions += down ? (nullsFirst ? 'D' : 'd') : (nullsFirst ? 'a' : 'A');
                itemStart = k + 1;
            }
        }
        word(out, TokenKind::Identifier, r_.listagg);
        word(out, TokenKind::Punct, "(");
        value();
        word(out, TokenKind::Punct, ",");
        word(out, TokenKind::Whitespace, " ");
        word(out, TokenKind::String, "'" + directions + "'");
        for (const auto& [kb, ke] : keys) {
            word(out, TokenKind::Punct, ",");
            word(out, TokenKind::Whitespace, " ");
            range(kb, ke, out);
        }
        word(out, TokenKind::Punct, ")");
        return last;
    }

    const std::vector<Out>& in_;
    const OracleSyntaxRules& r_;
    std::vector<std::size_t> close_;
};

} // namespace

std::vector<Out> rewriteOracleSyntax(const std::vector<Out>& in, const OracleSyntaxRules& rules)
{
    return SyntaxRewriter(in, rules).run();
}

} // namespace db::sql
