#pragma once
// What the passes that take a query's clauses apart share: the parentheses matched once, the
// top-level pieces of a list, and a WHERE split into its ANDed terms.

#include "sql_text.h"

#include <vector>

namespace db::sql {

// For each '(' the index of its ')', npos elsewhere and for one that never closes.
inline std::vector<std::size_t> matchingParentheses(const std::vector<Out>& in)
{
    std::vector<std::size_t> close(in.size(), npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (isPunct(in[i], '('))
            open.push_back(i);
        else if (isPunct(in[i], ')') && !open.empty()) {
            close[open.back()] = i;
            open.pop_back();
        }
    }
    return close;
}

// The significant tokens of [b, e).
inline std::vector<std::size_t> significantIn(const std::vector<Out>& in, std::size_t b, std::size_t e)
{
    std::vector<std::size_t> sig;
    for (std::size_t m = b; m < e; ++m)
        if (significant(in[m].kind))
            sig.push_back(m);
    return sig;
}

// The commas of [b, e) outside parentheses.
inline std::vector<std::size_t> topLevelCommas(const std::vector<Out>& in, const std::vector<std::size_t>& close,
                                               std::size_t b, std::size_t e)
{
    std::vector<std::size_t> commas;
    for (std::size_t k = b; k < e; ++k) {
        if (isPunct(in[k], '(') && close[k] != npos)
            k = close[k];
        else if (isPunct(in[k], ','))
            commas.push_back(k);
    }
    return commas;
}

// The ANDs that join the terms of the WHERE (where, whereEnd) at its own level (a BETWEEN's
// AND is part of its term). `hasOr` tells whether an OR joins any of them.
inline std::vector<std::size_t> whereAnds(const std::vector<Out>& in, const std::vector<std::size_t>& close,
                                          std::size_t where, std::size_t whereEnd, bool& hasOr)
{
    std::vector<std::size_t> ands;
    bool between = false;
    hasOr = false;
    for (std::size_t k = where + 1; k < whereEnd; ++k) {
        if (isPunct(in[k], '(') && close[k] != npos) {
            k = close[k];
            continue;
        }
        if (isWord(in[k], "OR"))
            hasOr = true;
        else if (isWord(in[k], "BETWEEN"))
            between = true;
        else if (isWord(in[k], "AND")) {
            if (between)
                between = false;
            else
                ands.push_back(k);
        }
    }
    return ands;
}

} // namespace db::sql
