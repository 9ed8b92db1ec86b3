#pragma once

#include <string>

namespace ormela {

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

}  // namespace ormela
