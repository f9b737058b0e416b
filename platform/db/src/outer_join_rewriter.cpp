// Oracle's (+) outer joins, as people write them: a FROM list of tables and a WHERE of ANDed
// terms, some of them "a.x = b.y (+)" (b's rows may be missing) or "b.z (+) = 'A'" (a
// condition on b's rows before they are joined). The FROM list becomes a chain of joins: the
// tables never marked (+) first, as the cross join the comma list was, then each marked table
// as a LEFT JOIN on its (+) terms, once every table it is joined to is in the chain. The other
// terms stay in the WHERE, as Oracle applies them after the join. Whatever does not fit that
// shape (an OR, a (+) in parentheses, an expression, a query that already joins with JOIN,
// tables joined in a circle) is refused with the reason, never joined otherwise than Oracle.

#include "sql_rewriters.h"

#include "clause_scan.h"

#include "db/error.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace db::sql {

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    throw DatabaseError(ErrorCategory::Syntax,
                        "(+) outer join " + why
                            + ". Translated are terms \"a.x = b.y (+)\" and \"b.y (+) = constant\" ANDed to the WHERE of "
                              "a query whose FROM lists its tables with commas; write the others with LEFT JOIN ... ON",
                        {}, {});
}

class OuterJoinRewriter {
public:
    explicit OuterJoinRewriter(const std::vector<Out>& in) : in_(in), close_(matchingParentheses(in))
    {
        replaced_.assign(in_.size(), npos);
    }

    std::vector<Out> run()
    {
        level(0, in_.size());
        std::vector<Out> out;
        out.reserve(in_.size() + 16);
        emit(0, in_.size(), out);
        return out;
    }

private:
    struct Item {
        std::size_t b, e; // its tokens
        std::string name; // the name its columns are qualified with, in capitals
    };
    struct Term {
        std::size_t b, e; // its tokens, the AND before or after it included when dropped
        std::size_t from, to;
        std::size_t optional = npos;        // the item marked (+)
        std::vector<std::size_t> joinedTo;  // the items on the other side
    };
    // A replaced stretch [b, e) of the input: its new tokens stand at b.
    struct Replacement {
        std::size_t e;
        std::vector<Out> tokens;
    };

    std::size_t next(std::size_t i, std::size_t e) const { return nextSig(in_, i, e); }

    bool plusAt(std::size_t i, std::size_t e) const
    {
        if (!isPunct(in_[i], '(') || close_[i] == npos || close_[i] >= e)
            return false;
        const std::size_t p = next(i + 1, close_[i]);
        return p < close_[i] && isOp(in_[p], "+") && next(p + 1, close_[i]) == close_[i];
    }

    void emit(std::size_t b, std::size_t e, std::vector<Out>& out) const
    {
        for (std::size_t i = b; i < e; ++i) {
            if (replaced_[i] != npos) {
                const Replacement& r = replacements_[replaced_[i]];
                out.insert(out.end(), r.tokens.begin(), r.tokens.end());
                i = r.e - 1;
                continue;
            }
            out.push_back(in_[i]);
        }
    }

    void replace(std::size_t b, std::size_t e, std::vector<Out> tokens)
    {
        replaced_[b] = replacements_.size();
        replacements_.push_back({e, std::move(tokens)});
    }

    static std::string qualifier(const Out& o)
    {
        if (o.kind != TokenKind::Identifier && o.kind != TokenKind::QuotedIdent)
            return {};
        const std::size_t dot = o.text.rfind('.');
        return dot == std::string::npos ? std::string() : text::upper(o.text.substr(0, dot));
    }

    void level(std::size_t b, std::size_t e)
    {
        static const std::unordered_set<std::string_view> clauses = {
            "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS",
            "CONNECT", "START", "FOR", "SET", "VALUES", "INTO", "RETURNING", "LIMIT", "OFFSET", "FETCH"};
        std::size_t from = npos, where = npos, whereEnd = e;
        bool selecting = false, joins = false, sawPlus = false;
        std::string clause;
        std::vector<std::size_t> plus;
        for (std::size_t i = b; i < e; ++i) {
            if (plusAt(i, e)) {
                if (clause != "WHERE")
                    refuse("outside the WHERE, or inside parentheses, is not translated");
                plus.push_back(i);
                sawPlus = true;
                i = close_[i];
                continue;
            }
            if (isPunct(in_[i], '(') && close_[i] != npos && close_[i] < e) {
                level(i + 1, close_[i]);
                i = close_[i];
                continue;
            }
            if (in_[i].kind != TokenKind::Identifier)
                continue;
            const std::string u = text::upper(in_[i].text);
            if (u == "JOIN" && clause == "FROM")
                joins = true;
            if (!clauses.count(u))
                continue;
            if (clause == "WHERE" && whereEnd == e)
                whereEnd = i;
            clause = u;
            selecting = selecting || u == "SELECT";
            if (u == "FROM" && from == npos)
                from = i;
            if (u == "WHERE" && where == npos)
                where = i;
        }
        if (!sawPlus)
            return;
        if (!selecting || from == npos || where == npos || where < from)
            refuse("outside the WHERE of a query is not translated");
        if (joins)
            refuse("in a query that also joins with JOIN is not translated");

        // The FROM list: items between FROM and WHERE, split at commas.
        std::vector<Item> items;
        std::size_t itemB = from + 1;
        std::vector<std::size_t> ends = topLevelCommas(in_, close_, from + 1, where);
        ends.push_back(where);
        for (std::size_t k : ends) {
            const std::vector<std::size_t> sig = significantIn(in_, itemB, k);
            if (sig.empty())
                refuse("with an empty FROM item is not translated");
            const Out& last = in_[sig.back()];
            std::string name = last.kind == TokenKind::QuotedIdent ? last.text : text::upper(last.text);
            if (sig.size() == 1) {
                const std::size_t dot = name.rfind('.');
                if (dot != std::string::npos)
                    name = name.substr(dot + 1);
            }
            items.push_back({sig.front(), sig.back() + 1, name});
            itemB = k + 1;
        }
        auto itemOf = [&](const std::string& q) -> std::size_t {
            for (std::size_t k = 0; k < items.size(); ++k)
                if (items[k].name == q)
                    return k;
            return npos;
        };

        // The WHERE's terms at the ANDs of this level (not a BETWEEN's).
        bool hasOr = false;
        const std::vector<std::size_t> ands = whereAnds(in_, close_, where, whereEnd, hasOr);
        if (hasOr)
            refuse("in a WHERE with OR is not translated");
        std::vector<Term> terms;
        std::vector<std::size_t> bounds{where};
        bounds.insert(bounds.end(), ands.begin(), ands.end());
        bounds.push_back(whereEnd);
        for (std::size_t t = 0; t + 1 < bounds.size(); ++t) {
            const std::size_t tb = bounds[t], te = bounds[t + 1];
            bool has = false;
            for (std::size_t p : plus)
                has = has || (p > tb && p < te);
            if (!has)
                continue;
            // side (+) op side, or side op side (+); a side is one token.
            std::vector<std::size_t> sig;
            for (std::size_t m = tb + 1; m < te; ++m) {
                if (plusAt(m, te)) {
                    sig.push_back(npos);
                    m = close_[m];
                } else if (significant(in_[m].kind)) {
                    sig.push_back(m);
                }
            }
            std::size_t marked, other;
            if (sig.size() == 4 && sig[1] == npos && sig[0] != npos) {
                marked = sig[0];
                other = sig[3];
            } else if (sig.size() == 4 && sig[3] == npos && sig[0] != npos) {
                marked = sig[2];
                other = sig[0];
            } else {
                refuse("on anything but a column compared with a column or a constant is not translated");
            }
            const std::size_t op = sig[1] == npos ? sig[2] : sig[1];
            if (op == npos || !isOp(in_[op], "="))
                refuse("with a comparison other than = is not translated");
            if (other == npos)
                refuse("marked on both sides is not translated");
            Term term{tb, te, tb + 1, te, itemOf(qualifier(in_[marked])), {}};
            if (term.optional == npos)
                refuse("on a column not qualified by a table of the FROM list is not translated");
            const Out& o = in_[other];
            if (o.kind == TokenKind::Identifier || o.kind == TokenKind::QuotedIdent) {
                if (!isWord(o, "NULL")) {
                    const std::size_t j = itemOf(qualifier(o));
                    if (j == npos)
                        refuse("on a column not qualified by a table of the FROM list is not translated");
                    if (j == term.optional)
                        refuse("between columns of the same table is not translated");
                    term.joinedTo.push_back(j);
                }
            } else if (o.kind != TokenKind::Number && o.kind != TokenKind::String && o.kind != TokenKind::Parameter) {
                refuse("on anything but a column compared with a column or a constant is not translated");
            }
            terms.push_back(std::move(term));
        }

        // The chain: tables never marked first, in their order, then each marked one once all
        // it is joined to are in.
        std::vector<char> marked(items.size(), 0), placed(items.size(), 0);
        for (const Term& t : terms)
            marked[t.optional] = 1;
        for (std::size_t k = 0; k < items.size(); ++k) {
            bool joined = false;
            for (const Term& t : terms)
                joined = joined || (t.optional == k && !t.joinedTo.empty());
            if (marked[k] && !joined)
                refuse("of a table by constants only is not translated");
        }
        std::vector<Out> chain;
        auto add = [&](const Out& o) { chain.push_back(o); };
        auto copy = [&](std::size_t cb, std::size_t ce) {
            for (std::size_t m = cb; m < ce; ++m)
                if (!plusAt(m, ce))
                    add(in_[m]);
                else
                    m = close_[m];
        };
        bool first = true;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (marked[k])
                continue;
            if (!first) {
                add({TokenKind::Whitespace, " "});
                add({TokenKind::Identifier, "CROSS"});
                add({TokenKind::Whitespace, " "});
                add({TokenKind::Identifier, "JOIN"});
                add({TokenKind::Whitespace, " "});
            }
            copy(items[k].b, items[k].e);
            placed[k] = 1;
            first = false;
        }
        if (first)
            refuse("marking every table of the FROM list is not translated");
        for (bool progress = true; progress;) {
            progress = false;
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (placed[k])
                    continue;
                bool ready = true;
                for (const Term& t : terms)
                    if (t.optional == k)
                        for (std::size_t j : t.joinedTo)
                            ready = ready && placed[j];
                if (!ready)
                    continue;
                add({TokenKind::Whitespace, " "});
                add({TokenKind::Identifier, "LEFT"});
                add({TokenKind::Whitespace, " "});
                add({TokenKind::Identifier, "JOIN"});
                add({TokenKind::Whitespace, " "});
                copy(items[k].b, items[k].e);
                add({TokenKind::Whitespace, " "});
                add({TokenKind::Identifier, "ON"});
                add({TokenKind::Whitespace, " "});
                bool firstTerm = true;
                for (const Term& t : terms) {
                    if (t.optional != k)
                        continue;
                    if (!firstTerm) {
                        add({TokenKind::Whitespace, " "});
                        add({TokenKind::Identifier, "AND"});
                        add({TokenKind::Whitespace, " "});
                    }
                    copy(next(t.from, t.to), t.to);
                    firstTerm = false;
                }
                placed[k] = 1;
                progress = true;
            }
        }
        for (char p : placed)
            if (!p)
                refuse("joining tables in a circle is not translated");
        chain.push_back({TokenKind::Whitespace, " "});
        replace(items.front().b, items.back().e, std::move(chain));

        // The WHERE without the (+) terms (and without WHERE when none is left).
        std::vector<Out> rest;
        for (std::size_t t = 0; t + 1 < bounds.size(); ++t) {
            const std::size_t tb = bounds[t], te = bounds[t + 1];
            bool moved = false;
            for (const Term& term : terms)
                moved = moved || term.b == tb;
            if (moved)
                continue;
            if (!rest.empty()) {
                rest.push_back({TokenKind::Whitespace, " "});
                rest.push_back({TokenKind::Identifier, "AND"});
            }
            for (std::size_t m = tb + 1; m < te; ++m)
                rest.push_back(in_[m]);
        }
        if (!rest.empty()) {
            rest.insert(rest.begin(), {TokenKind::Identifier, "WHERE"});
            rest.push_back({TokenKind::Whitespace, " "});
        }
        replace(where, whereEnd, std::move(rest));
    }

    const std::vector<Out>& in_;
    std::vector<std::size_t> close_;
    std::vector<std::size_t> replaced_;
    std::vector<Replacement> replacements_;
};

} // namespace

std::vector<Out> rewriteOuterJoins(const std::vector<Out>& in)
{
    for (std::size_t i = 0; i + 2 < in.size(); ++i)
        if (isPunct(in[i], '(') && isOp(in[i + 1], "+") && isPunct(in[i + 2], ')'))
            return OuterJoinRewriter(in).run();
    return in;
}

} // namespace db::sql
