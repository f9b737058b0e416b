// Oracle's ROWNUM, numbered as rows pass the WHERE and before any sorting or grouping. The
// forms people write to take the first rows ("WHERE ROWNUM <= 10", "ROWNUM = 1", also over an
// ordered subquery) become a LIMIT on that query; ROWNUM selected as a column becomes a row
// number. A LIMIT is taken after sorting and grouping, so these are translated only where the
// query has neither, and every other use is refused with the reason rather than given an
// answer Oracle would not give.

#include "sql_rewriters.h"

#include "clause_scan.h"

#include "db/error.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace db::sql {

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    throw DatabaseError(ErrorCategory::Syntax,
                        "ROWNUM " + why
                            + ". Translated are ROWNUM <= n, ROWNUM < n and ROWNUM = n (n a number) ANDed to the WHERE "
                              "of a query without ORDER BY, GROUP BY, DISTINCT, aggregates or UNION, and ROWNUM "
                              "selected by such a query; to number sorted rows, sort them in a subquery",
                        {}, {});
}

bool isRownum(const Out& o) { return isWord(o, "ROWNUM"); }

class RownumRewriter {
public:
    explicit RownumRewriter(const std::vector<Out>& in) : in_(in), close_(matchingParentheses(in))
    {
        drop_.assign(in_.size(), 0);
        limitBefore_.assign(in_.size() + 1, -1);
        rowNumber_.assign(in_.size(), 0);
    }

    std::vector<Out> run()
    {
        level(0, in_.size());
        std::vector<Out> out;
        out.reserve(in_.size() + 8);
        auto limit = [&](std::size_t at) {
            if (limitBefore_[at] < 0)
                return;
            out.push_back({TokenKind::Whitespace, " "});
            out.push_back({TokenKind::Identifier, "LIMIT"});
            out.push_back({TokenKind::Whitespace, " "});
            out.push_back({TokenKind::Number, std::to_string(limitBefore_[at])});
        };
        for (std::size_t i = 0; i < in_.size(); ++i) {
            limit(i);
            if (drop_[i])
                continue;
            if (rowNumber_[i]) {
                for (const char* t : {"ROW_NUMBER", "(", ")", " ", "OVER", " ", "(", ")"})
                    out.push_back({t[0] == '(' || t[0] == ')' ? TokenKind::Punct
                                   : t[0] == ' '              ? TokenKind::Whitespace
                                                              : TokenKind::Identifier,
                                   t});
                continue;
            }
            out.push_back(in_[i]);
        }
        limit(in_.size());
        return out;
    }

private:
    std::size_t next(std::size_t i, std::size_t e) const { return nextSig(in_, i, e); }

    // The tokens of [b, e) at this level, nested parentheses handled by their own call.
    void level(std::size_t b, std::size_t e)
    {
        static const std::unordered_set<std::string_view> clauses = {
            "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS",
            "CONNECT", "START", "FOR", "SET", "VALUES", "INTO", "RETURNING", "LIMIT", "OFFSET", "FETCH"};
        static const std::unordered_set<std::string_view> aggregates = {
            "COUNT", "SUM", "MIN", "MAX", "AVG", "ORA_LISTAGG", "STDDEV", "VARIANCE", "MEDIAN", "STRING_AGG"};
        std::vector<std::size_t> rownums;
        std::string clause;
        bool sorted = false, grouped = false, setOperation = false, distinct = false, aggregate = false,
             locking = false, selecting = false;
        std::size_t where = npos, whereEnd = e;
        std::vector<std::pair<std::size_t, std::string>> clauseOf; // ROWNUM position and its clause
        for (std::size_t i = b; i < e; ++i) {
            const Out& o = in_[i];
            if (isPunct(o, '(') && close_[i] != npos && close_[i] < e) {
                if (clause == "SELECT" && i > b) {
                    const std::size_t before = prevSig(i, b);
                    if (before != npos && in_[before].kind == TokenKind::Identifier
                        && aggregates.count(text::upper(in_[before].text)))
                        aggregate = true;
                }
                level(i + 1, close_[i]);
                i = close_[i];
                continue;
            }
            if (o.kind != TokenKind::Identifier)
                continue;
            const std::string u = text::upper(o.text);
            if (clauses.count(u)) {
                if (clause == "WHERE" && where != npos && whereEnd == e)
                    whereEnd = i;
                clause = u;
                if (u == "WHERE")
                    where = i;
                selecting = selecting || u == "SELECT";
                sorted = sorted || u == "ORDER";
                grouped = grouped || u == "GROUP" || u == "HAVING" || u == "CONNECT" || u == "START";
                setOperation = setOperation || u == "UNION" || u == "INTERSECT" || u == "EXCEPT" || u == "MINUS";
                locking = locking || u == "FOR" || u == "LIMIT" || u == "OFFSET" || u == "FETCH";
            } else if ((u == "DISTINCT" || u == "UNIQUE") && clause == "SELECT") {
                distinct = true;
            } else if (isRownum(o)) {
                clauseOf.emplace_back(i, clause);
            }
        }
        if (clauseOf.empty())
            return;
        if (!selecting)
            refuse("outside a query (in an UPDATE, a DELETE or a parenthesis) is not translated");
        if (sorted || grouped || setOperation || distinct || aggregate || locking)
            refuse(std::string("in a query with ")
                   + (sorted ? "ORDER BY" : grouped ? "GROUP BY" : setOperation ? "UNION" : distinct ? "DISTINCT"
                      : aggregate ? "an aggregate" : "a row limit or FOR UPDATE")
                   + " is numbered before it, as Oracle numbers rows, and is not translated");
        long limit = -1;
        for (const auto& [at, cl] : clauseOf) {
            if (cl == "SELECT") {
                rowNumber_[at] = 1;
                continue;
            }
            if (cl != "WHERE")
                refuse("outside the select list and the WHERE is not translated");
            const long n = whereTerm(at, where, whereEnd);
            if (n >= 0 && (limit < 0 || n < limit))
                limit = n;
        }
        // Every term of the WHERE went: the WHERE goes too.
        bool any = false;
        for (std::size_t k = where + 1; k < whereEnd; ++k)
            if (significant(in_[k].kind) && !drop_[k])
                any = true;
        if (!any)
            drop_[where] = 1;
        if (limit >= 0)
            limitBefore_[e] = limit;
    }

    std::size_t prevSig(std::size_t i, std::size_t b) const
    {
        while (i > b) {
            --i;
            if (significant(in_[i].kind))
                return i;
        }
        return npos;
    }

    // The ROWNUM at `at` must be a whole term "ROWNUM op number" (or the other way round)
    // ANDed to the rest of the WHERE (where, whereEnd). Drops the term with its AND; gives the
    // number of rows it lets through, or -1 when it lets every row through.
    long whereTerm(std::size_t at, std::size_t where, std::size_t whereEnd)
    {
        bool hasOr = false;
        const std::vector<std::size_t> ands = whereAnds(in_, close_, where, whereEnd, hasOr);
        if (hasOr)
            refuse("in a WHERE with OR is not translated");
        std::size_t termB = where, termE = whereEnd; // exclusive bounds
        for (std::size_t a : ands) {
            if (a < at)
                termB = a;
            else {
                termE = a;
                break;
            }
        }
        const std::vector<std::size_t> sig = significantIn(in_, termB + 1, termE);
        if (sig.size() != 3)
            refuse("in a condition other than ROWNUM <= n, < n or = n is not translated");
        std::size_t num = sig[2];
        std::string op = in_[sig[1]].text;
        if (sig[0] != at) {
            num = sig[0];
            if (sig[2] != at)
                refuse("in a condition other than ROWNUM <= n, < n or = n is not translated");
            if (op == "<") op = ">";
            else if (op == ">") op = "<";
            else if (op == "<=") op = ">=";
            else if (op == ">=") op = "<=";
        }
        if (in_[num].kind != TokenKind::Number || in_[sig[1]].kind != TokenKind::Operator)
            refuse("compared with anything but a number is not translated");
        const double n = std::stod(in_[num].text);
        // Past a few billion rows the limit is no limit.
        const double bounded = std::min(std::max(n, -1.0), 4e9);
        long rows;
        bool every = false;
        if (op == "<=") rows = static_cast<long>(std::floor(bounded));
        else if (op == "<") rows = static_cast<long>(std::ceil(bounded)) - 1;
        else if (op == "=") rows = n == 1 ? 1 : 0;
        else if (op == ">") every = n < 1, rows = 0;
        else if (op == ">=") every = n <= 1, rows = 0;
        else refuse("with the operator " + op + " is not translated");
        if (rows < 0) rows = 0;
        // The term goes with the AND before it, or after it when it is the first.
        std::size_t from = termB + 1, to = termE;
        if (termB != where) from = termB;
        else if (termE != whereEnd) to = termE + 1;
        for (std::size_t k = from; k < to; ++k)
            drop_[k] = 1;
        return every ? -1 : rows;
    }

    const std::vector<Out>& in_;
    std::vector<std::size_t> close_;
    std::vector<char> drop_;
    std::vector<long> limitBefore_;
    std::vector<char> rowNumber_;
};

} // namespace

std::vector<Out> rewriteRownum(const std::vector<Out>& in)
{
    bool any = false;
    for (const Out& o : in)
        any = any || isRownum(o);
    return any ? RownumRewriter(in).run() : in;
}

} // namespace db::sql
