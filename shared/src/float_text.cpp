#include "float_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace ormela {
namespace {

// Large enough for any double in fixed notation (up to 309 integer digits) or scientific form.
constexpr std::size_t kFloatBufferSize = 400;
constexpr double kExponentFormAbove = 1e16;
constexpr double kExponentFormBelow = 1e-4;

bool append_non_finite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// Appends the shortest fixed form; answers whether it holds a decimal point.
bool append_shortest_fixed(std::string& out, double value) {
  char buf[kFloatBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  out += text;
  return text.find('.') != std::string_view::npos;
}

void append_fixed(std::string& out, double value) {
  if (!append_shortest_fixed(out, value)) out += ".0";
}

}  // namespace

ShortestDecimal shortest_decimal(double finite_value) {
  // Scientific form comes as "-1.2345e+16": sign, first digit, optional point and the other
  // digits, then the exponent with its sign.
  char buf[kFloatBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, finite_value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  ShortestDecimal d;
  std::size_t i = 0;
  if (text[i] == '-') {
    d.negative = true;
    ++i;
  }
  for (; text[i] != 'e'; ++i) {
    if (text[i] != '.') d.digits[d.digit_count++] = text[i];
  }
  ++i;
  const bool negative_exponent = text[i] == '-';
  int exponent = 0;
  for (++i; i < text.size(); ++i) exponent = exponent * 10 + (text[i] - '0');
  d.exponent = static_cast<std::int16_t>(negative_exponent ? -exponent : exponent);
  return d;
}

void append_found_float(std::string& out, double value) {
  if (append_non_finite(out, value)) return;
  append_fixed(out, value);
}

void append_plain_float(std::string& out, double value) {
  if (append_non_finite(out, value)) return;
  append_shortest_fixed(out, value);
}

std::string plain_float(double value) {
  std::string out;
  append_plain_float(out, value);
  return out;
}

void append_debug_float(std::string& out, double value) {
  if (append_non_finite(out, value)) return;
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0 || (magnitude >= kExponentFormBelow && magnitude < kExponentFormAbove)) {
    append_fixed(out, value);
    return;
  }
  // Scientific form comes as "1.5e+16" or "5e-05": drop the plus sign and leading zeros.
  char buf[kFloatBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  out += text.substr(0, e + 1);
  std::size_t i = e + 1;
  if (text[i] == '+') {
    ++i;
  } else if (text[i] == '-') {
    out += '-';
    ++i;
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  out += text.substr(i);
}

void append_display_float(std::string& out, double value) {
  if (append_non_finite(out, value)) return;
  append_shortest_fixed(out, value);
}

}  // namespace ormela
