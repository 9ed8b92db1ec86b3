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

JsonWriter::JsonWriter(std::size_t capacity) {
  own_.reserve(capacity);
  // The buffer's memory is room, made a step at a time.
  own_.resize(std::min(own_.capacity(), kRoomStep));
  data_ = own_.data();
  room_ = own_.size();
}

JsonWriter::JsonWriter(std::span<char> room) : in_room_(!room.empty()) {
  data_ = in_room_ ? room.data() : own_.data();
  room_ = room.size();
}

void JsonWriter::grow(std::size_t bytes) {
  const std::size_t needed = used_ + bytes;
  if (in_room_) {
    // The text outgrew the room it was given: it moves on into a buffer of the writer's own, with
    // an eighth more room than it needs now.
    own_.reserve(std::max(needed + needed / kGrowthDivisor, kInitialCapacity));
    own_.assign(data_, used_);
    in_room_ = false;
  }
  if (needed <= own_.capacity()) {
    own_.resize(std::min(own_.capacity(), std::max(needed, own_.size() + kRoomStep)));
  } else {
    // Room is added an eighth of the text at a time: the string doubles its memory when it must,
    // but only the room made here is written (zeroed), so memory beyond the text is never touched.
    own_.resize(std::max({own_.size() + own_.size() / kGrowthDivisor, needed, kInitialCapacity}));
  }
  data_ = own_.data();
  room_ = own_.size();
}

std::string JsonWriter::take() {
  std::string text;
  if (in_room_) {
    text.assign(data_, used_);
  } else {
    own_.resize(used_);
    text = std::move(own_);
  }
  own_.clear();
  in_room_ = false;
  data_ = own_.data();
  room_ = own_.size();
  used_ = 0;
  return text;
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  ensure(kIntegerBufferSize);
  char* at = data_ + used_;
  used_ = static_cast<std::size_t>(std::to_chars(at, at + kIntegerBufferSize, value).ptr - data_);
}

void JsonWriter::signed_integer(std::int64_t value) {
  ensure(kIntegerBufferSize);
  char* at = data_ + used_;
  used_ = static_cast<std::size_t>(std::to_chars(at, at + kIntegerBufferSize, value).ptr - data_);
}

void JsonWriter::f64(double value) {
  if (!std::isfinite(value)) wrote_non_finite_ = true;
  ensure(kJsonFloatMaxLength);
  used_ = static_cast<std::size_t>(write_json_float(data_ + used_, value) - data_);
}

void JsonWriter::string(std::string_view text) {
  // Room for the quotes and for every byte escaped at its longest.
  ensure(text.size() * kLongestEscape + kQuotes);
  char* out = data_ + used_;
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
  used_ = static_cast<std::size_t>(out - data_);
}

}  // namespace ormela::world::persistence
