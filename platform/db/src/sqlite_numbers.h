#pragma once
// The embedded engine's passes that give arithmetic and comparisons Oracle's number rules.

#include "sql_text.h"

#include <vector>

namespace db::sql {

// a / b becomes a / ORA_DIVISOR(b): the engine gives null for a divisor of zero, Oracle an error.
std::vector<Out> checkDivisors(const std::vector<Out>& in);

} // namespace db::sql
