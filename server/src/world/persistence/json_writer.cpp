#include "world/persistence/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "float_text.hpp"

namespace ormela::world::persistence {
namespace {

// Powers of ten of the first digit written in plain notation; outside them the exponent form.
constexpr int kPlainExponentMin = -5;
constexpr int kPlainExponentMax = 15;
constexpr std::size_t kIntegerBufferSize = 24;
// The longest escape of a byte: a backslash, `u` and four hex digits.
constexpr std::size_t kLongestEscape = 6;
constexpr std::size_t kQuotes = 2;
// The digits of a double's decimal exponent at most (e-324 to e+308).
constexpr std::size_t kExponentDigitsMax = 3;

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

char* write_json_float(char* out, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  const ShortestDecimal d = shortest_decimal(value);
  if (d.negative) *out++ = '-';
  const int n = d.digit_count;
  const int e = d.exponent;
  const auto digits = [&](int from, int to) {
    std::memcpy(out, d.digits + from, static_cast<std::size_t>(to - from));
    out += to - from;
  };
  const auto zeros = [&](int count) {
    std::memset(out, '0', static_cast<std::size_t>(count));
    out += count;
  };
  if (e >= kPlainExponentMin && e <= kPlainExponentMax) {
    if (e < 0) {
      *out++ = '0';
      *out++ = '.';
      zeros(-e - 1);
      digits(0, n);
    } else if (n <= e + 1) {
      digits(0, n);
      zeros(e + 1 - n);
      *out++ = '.';
      *out++ = '0';
    } else {
      digits(0, e + 1);
      *out++ = '.';
      digits(e + 1, n);
    }
    return out;
  }
  *out++ = d.digits[0];
  if (n > 1) {
    *out++ = '.';
    digits(1, n);
  }
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  return std::to_chars(out, out + kExponentDigitsMax, e < 0 ? -e : e).ptr;
}

void append_json_float(std::string& out, double value) {
  char buf[kJsonFloatMaxLength];
  out.append(buf, write_json_float(buf, value));
}

JsonWriter::JsonWriter(std::string buffer, std::size_t capacity) : out_(std::move(buffer)) {
  if (out_.capacity() < capacity) {
    // Too small: its memory goes back first and the new buffer is asked for at the size given, so
    // its old text is not copied and its memory not doubled.
    out_.clear();
    out_.shrink_to_fit();
    out_.reserve(capacity);
  }
  // The buffer's memory is all room: its old bytes are written over.
  make_room(out_.capacity());
}

void JsonWriter::make_room(std::size_t room) {
  // The room is not cleared first: every byte of it is written before it becomes text, so a
  // byte is written once, and memory the text never reaches is never touched. Growing, the
  // string copies only the text (its length is cut to the text first).
  out_.resize(used_);
  out_.resize_and_overwrite(room, [](char*, std::size_t length) { return length; });
}

void JsonWriter::grow(std::size_t bytes) {
  const std::size_t needed = used_ + bytes;
  // Within the memory held, all of it; beyond it, an eighth more than the text and what is asked
  // (the string doubles its memory when it must).
  make_room(needed <= out_.capacity()
                ? out_.capacity()
                : std::max({out_.size() + out_.size() / kGrowthDivisor, needed, kInitialCapacity}));
}

std::string JsonWriter::take() {
  out_.resize(used_);
  used_ = 0;
  return std::move(out_);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  ensure(kIntegerBufferSize);
  char* at = out_.data() + used_;
  used_ = static_cast<std::size_t>(std::to_chars(at, at + kIntegerBufferSize, value).ptr - out_.data());
}

void JsonWriter::signed_integer(std::int64_t value) {
  ensure(kIntegerBufferSize);
  char* at = out_.data() + used_;
  used_ = static_cast<std::size_t>(std::to_chars(at, at + kIntegerBufferSize, value).ptr - out_.data());
}

void JsonWriter::f64(double value) {
  if (!std::isfinite(value)) wrote_non_finite_ = true;
  ensure(kJsonFloatMaxLength);
  used_ = static_cast<std::size_t>(write_json_float(out_.data() + used_, value) - out_.data());
}

void JsonWriter::string(std::string_view text) {
  // Room for the quotes and for every byte escaped at its longest.
  ensure(text.size() * kLongestEscape + kQuotes);
  char* out = out_.data() + used_;
  *out++ = '"';
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (!needs_escape(c)) {
      *out++ = byte;
      continue;
    }
    const std::string_view escape = kEscapes[c];
    std::memcpy(out, escape.data(), escape.size());
    out += escape.size();
  }
  *out++ = '"';
  used_ = static_cast<std::size_t>(out - out_.data());
}

}  // namespace ormela::world::persistence
