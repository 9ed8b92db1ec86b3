/*
 * Picks the largest unit that fits into the duration at least once, then builds the text by
 * integer division and remainder, so no digit is lost to floating-point rounding.
 */
#include "utils/duration_text.hpp"

#include <array>
#include <cstdint>

namespace ormela::utils {
namespace {

struct Unit {
  std::uint64_t nanos;
  int digits;  // decimal digits of the part below one unit
  const char* suffix;
};

constexpr std::array<Unit, 4> kUnits{{
    {1'000'000'000, 9, "s"},
    {1'000'000, 6, "ms"},
    {1'000, 3, "\u00b5s"},
    {1, 0, "ns"},
}};

}  // namespace

std::string duration_debug_text(std::chrono::nanoseconds duration) {
  const std::uint64_t total = duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
  // A total of 0 matches no unit in the loop and so keeps ns.
  const Unit* unit = &kUnits.back();
  for (const Unit& candidate : kUnits) {
    if (total / candidate.nanos != 0) {
      unit = &candidate;
      break;
    }
  }
  std::string text = std::to_string(total / unit->nanos);
  const std::uint64_t rest = total % unit->nanos;
  if (rest != 0) {
    std::string fraction = std::to_string(rest);
    // Zeros in front keep the place value: 1'050'000 ns leaves 50'000, padded to "050000" and
    // trimmed to "05", hence "1.05ms".
    fraction.insert(0, static_cast<std::size_t>(unit->digits) - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    text += '.';
    text += fraction;
  }
  text += unit->suffix;
  return text;
}

}  // namespace ormela::utils
