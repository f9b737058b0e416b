#pragma once
// The 15-significant-digit rounding of a stored REAL the way the embedded engine first did
// it, by writing the digits and parsing them back. It is the reference the engine's own
// rounding is held to, value for value, and the earlier reading path the benchmarks set
// beside the current one.

#include <charconv>
#include <cmath>

namespace testsupport {

inline double decimalByText(double v)
{
    if (!std::isfinite(v) || v == std::trunc(v)) return v;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    double d = v;
    std::from_chars(buf, r.ptr, d);
    return d;
}

} // namespace testsupport
