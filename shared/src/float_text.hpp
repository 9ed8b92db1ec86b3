#pragma once

#include <cstdint>
#include <string>

namespace ormela {

// The shortest decimal that reads back to exactly the same finite double: the significant
// digits d1 d2 ... dn (no leading or trailing zeros, "0" for zero) and the power of ten E of d1,
// so that the magnitude is d1.d2...dn times 10 to the E.
struct ShortestDecimal {
  char digits[17] = {};
  std::uint8_t digit_count = 0;
  std::int16_t exponent = 0;
  bool negative = false;
};
ShortestDecimal shortest_decimal(double finite_value);

// A float as an error text shows the value it found: the shortest decimal that reads back to
// the same value, never in exponent form, with ".0" appended when it has no decimal point
// ("3.0", "0.1", "10000000000000000.0"); "NaN", "inf" and "-inf" for the non-finite values.
void append_found_float(std::string& out, double value);

// A float as log lines print it: the shortest decimal that reads back to the same value, never in
// exponent form, without a fractional part when it has none ("400", "37.5"); "NaN", "inf" and
// "-inf" for the non-finite values.
void append_plain_float(std::string& out, double value);
std::string plain_float(double value);

// A float in the debug text of a message: the shortest round-trip decimal with at least one
// digit after the point ("1.0", "0.25"), or the exponent form ("1e16", "1.5e16", "5e-5") when
// the magnitude is 1e16 or more, or below 1e-4 and not zero.
void append_debug_float(std::string& out, double value);

// A float as log lines show a quantity: the shortest decimal that reads back to the same value,
// never in exponent form and without a trailing ".0" ("30", "12.5", "0.0000001"); "NaN", "inf" and
// "-inf" for the non-finite values.
void append_display_float(std::string& out, double value);

}  // namespace ormela
