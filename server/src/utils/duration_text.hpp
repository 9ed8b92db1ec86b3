#pragma once

#include <chrono>
#include <string>

namespace ormela::utils {

// The debug text of a duration as log lines show it: the value in the largest of the units s, ms,
// µs and ns whose whole part is not zero, then a point and the exact remaining digits without
// trailing zeros when there are any, then the unit: "50ms", "63.2ms", "1.25s", "0ns".
std::string duration_debug_text(std::chrono::nanoseconds duration);

}  // namespace ormela::utils
