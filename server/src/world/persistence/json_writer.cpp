#include "world/persistence/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "float_text.hpp"

namespace ormela::persistence {
namespace {

// Powers of ten of the first digit written in plain notation; outside them the exponent form.
constexpr int kPlainExponentMin = -5;
constexpr int kPlainExponentMax = 15;
constexpr std::size_t kIntegerBufferSize = 24;

// The escape of each byte below 0x20 and of the quote and backslash; empty for bytes copied as
// they are.
constexpr std::array<std::string_view, 128> make_escape_table() {
  std::array<std::string_view, 128> t{};
  constexpr std::array<std::string_view, 32> controls = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (std::size_t i = 0; i < controls.size(); ++i) t[i] = controls[i];
  t['"'] = "\\\"";
  t['\\'] = "\\\\";
  return t;
}
constexpr std::array<std::string_view, 128> kEscapes = make_escape_table();

bool needs_escape(unsigned char c) { return c < 0x80 && !kEscapes[c].empty(); }

}  // namespace

void append_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null", 4);
    return;
  }
  const ShortestDecimal d = shortest_decimal(value);
  if (d.negative) out.push_back('-');
  const std::string_view digits(d.digits, d.digit_count);
  const int n = d.digit_count;
  const int e = d.exponent;
  if (e >= kPlainExponentMin && e <= kPlainExponentMax) {
    if (e < 0) {
      out.append("0.", 2);
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(digits);
    } else if (n <= e + 1) {
      out.append(digits);
      out.append(static_cast<std::size_t>(e + 1 - n), '0');
      out.append(".0", 2);
    } else {
      out.append(digits.substr(0, static_cast<std::size_t>(e + 1)));
      out.push_back('.');
      out.append(digits.substr(static_cast<std::size_t>(e + 1)));
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  char buf[kIntegerBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
  out.append(buf, res.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  char buf[kIntegerBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void JsonWriter::signed_integer(std::int64_t value) {
  char buf[kIntegerBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void JsonWriter::f64(double value) {
  if (!std::isfinite(value)) wrote_non_finite_ = true;
  append_json_float(out_, value);
}

void JsonWriter::string(std::string_view text) {
  out_.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out_.append(text.substr(run, i - run));
    out_.append(kEscapes[c]);
    run = i + 1;
  }
  out_.append(text.substr(run));
  out_.push_back('"');
}

}  // namespace ormela::persistence
