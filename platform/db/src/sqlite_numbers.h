#pragma once
// The embedded engine's passes that give arithmetic and comparisons Oracle's number rules.

#include "sql_text.h"

#include <vector>

namespace db::sql {

// a / b becomes a / ORA_DIVISOR(b): the engine gives null for a divisor of zero, Oracle an error.
std::vector<Out> checkDivisors(const std::vector<Out>& in);

// A comparison of a number literal with a text is made numerically, as Oracle converts the
// text to a number: see sqlite_numbers.cpp.
std::vector<Out> compareAsNumbers(const std::vector<Out>& in);

} // namespace db::sql
