#pragma once
// The translator's rewrites that every engine needs, each told what to write for its engine.

#include "sql_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace db::sql {

struct ConcatenationRules {
    std::string function;   // the engine's function with Oracle's || (nulls as empty text)
    std::string convertOperand; // when not empty: the function each operand but a plain literal goes through
    std::string minus;      // when not empty: the operator every binary minus becomes
};

// a || b || c becomes function(a, b, c); see concat_rewriter.cpp.
std::vector<Out> rewriteConcatenation(const std::vector<Out>& in, const ConcatenationRules& rules);

// DECODE and NVL2 become CASE; `nullSafeEquals` is the engine's comparison that matches null
// to null, as DECODE's search values do.
std::vector<Out> rewriteDecodeAsCase(const std::vector<Out>& in, std::string_view nullSafeEquals);

struct OracleSyntaxRules {
    std::string trim;     // the engine's TRIM of ours; TRIM(... FROM s) calls it with three arguments
    std::string castText; // the engine's CAST to a text of a given length
    std::string toChar;   // the engine's TO_CHAR of ours
    std::string listagg;  // the aggregate LISTAGG becomes
    bool listaggOrdersInside = false; // it takes ORDER BY among its arguments
};

// TRIM(... FROM ...), CAST(... AS VARCHAR2(n)) / CHAR(n), LISTAGG and SYS.DUAL; see syntax_rewriter.cpp.
std::vector<Out> rewriteOracleSyntax(const std::vector<Out>& in, const OracleSyntaxRules& rules);

// WHERE ROWNUM <= n and its kin as a LIMIT, ROWNUM selected as a row number; see rownum_rewriter.cpp.
std::vector<Out> rewriteRownum(const std::vector<Out>& in);

// A WHERE's "a.x = b.y (+)" terms as LEFT JOINs of its FROM list; see outer_join_rewriter.cpp.
std::vector<Out> rewriteOuterJoins(const std::vector<Out>& in);

} // namespace db::sql
