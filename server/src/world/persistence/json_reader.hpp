#pragma once

// A one-pass pull reader over a whole JSON text held in memory. The caller asks for the value it
// expects next (a string, an integer of some range, the next key of an object, the next element
// of an array); the reader checks the syntax as it goes and stops at the first fault with the
// fault's message and offset. There is no document tree: values the caller does not want are
// skipped in place. Arrays and objects are counted as nesting levels, skipped ones included, and
// the 128th level is refused; nothing here recurses.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace ormela::world::persistence {

// Where and why reading stopped: the message, and either the offset of the character the fault
// points at or the end of the text.
struct JsonFault {
  std::string message;
  std::size_t offset = 0;
  bool at_end = false;

  bool operator==(const JsonFault&) const = default;
};

// Thrown at the first fault; the entry points of the snapshot reader turn it into their result.
class JsonReadFailure : public std::exception {
 public:
  explicit JsonReadFailure(JsonFault fault) : fault_(std::move(fault)) {}
  const JsonFault& fault() const { return fault_; }
  const char* what() const noexcept override { return "JSON read failure"; }

 private:
  JsonFault fault_;
};

// "{message} at line {l} column {c}": lines count from 1 and end at line feeds; the column counts
// bytes from 1 within the line. A fault at the end of the text points at the last byte read, so
// an empty text gives column 0.
std::string fault_text(std::string_view text, const JsonFault& fault);

// The one-line form of a number token of the text: an integer (as its digits) or a float (its
// value), as the "found" part of a type or value fault.
struct JsonNumber {
  enum class Kind : std::uint8_t {
    Unsigned,    // digits without sign, fraction or exponent that fit 64 bits: `unsigned_value`
    Negative,    // the same with a minus sign, down to -2^63: `negative_value` ("-0" gives 0)
    BigInteger,  // an integer outside both ranges: only `real` (and the token text)
    Float,       // with a fraction or an exponent: `real`
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double real = 0.0;
  std::size_t begin = 0;  // offset of the first character
  std::size_t end = 0;    // offset just past the last character
};

class JsonReader {
 public:
  static constexpr int kMaxDepth = 127;
  static constexpr int kEnd = -1;

  explicit JsonReader(std::string_view text) : text_(text) {}

  // ---- Position and faults ----

  // Skips white space (space, tab, line feed, carriage return) and returns the next byte
  // without consuming it, or kEnd.
  int peek() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return kEnd;
  }
  std::size_t offset() const { return pos_; }
  int depth() const { return depth_; }

  [[noreturn]] void fail_at(std::size_t offset, std::string message) const;
  [[noreturn]] void fail_at_end(std::string message) const;
  // At the byte `peek` returned: a fault at that byte, or at the end when it was kEnd.
  [[noreturn]] void fail_here(int peeked, std::string message) const;

  // After the root value: only white space may follow ("trailing characters").
  void finish();

  // ---- Containers ----

  // At an opening bracket or brace (after `peek`): takes one nesting level and consumes it.
  void enter();
  // At the closing bracket or brace that a `next_*` call stopped at: consumes it.
  void leave() {
    ++pos_;
    --depth_;
  }

  // Inside an array: true when another element follows (the comma before it consumed), false at
  // the closing bracket. `first` is true before the first element and is cleared here.
  bool next_element(bool& first);
  // After the last element that a fixed-length array (a pair, a record's values) can hold: the
  // closing bracket must follow, and is consumed.
  void end_fixed_array();

  // Inside an object: true when another key follows (the comma before it consumed; the reader
  // stands at the key's opening quote), false at the closing brace.
  bool next_key(bool& first);
  // Reads the key at the opening quote, escapes resolved. The view lives until the next read.
  std::string_view key();
  // Offset of the closing quote of the last key read.
  std::size_t key_end() const { return key_end_; }
  // The colon after a key.
  void colon();

  // ---- Values (each skips the white space before it) ----

  // True, with the null consumed, when the next value is null; false, nothing consumed, when it
  // is any other value. A value that starts like null but is misspelled fails.
  bool take_null();
  // A JSON string; any other value fails with the invalid-type message against `expected`.
  void string(std::string& out, std::string_view expected);
  bool boolean(std::string_view expected);
  double f64();
  // An integer without fraction or exponent within [min, max] of Int.
  template <class Int>
  Int integer(std::string_view expected) {
    static_assert(std::is_integral_v<Int>);
    const std::uint64_t max = std::numeric_limits<Int>::max();
    const std::uint64_t min_magnitude =
        std::is_signed_v<Int> ? std::uint64_t{1} << (sizeof(Int) * 8 - 1) : 0;
    static_assert(sizeof(Int) < sizeof(std::int64_t) || !std::is_signed_v<Int>);
    const auto [negative, magnitude] = integer_magnitude(expected, max, min_magnitude);
    if (!negative) return static_cast<Int>(magnitude);
    // Within range: the magnitude is at most 2^31 (or 0 for "-0" in an unsigned field).
    return static_cast<Int>(-static_cast<std::int64_t>(magnitude));
  }
  // Reads the value that stands next only to describe it, and fails with "invalid type: {found},
  // expected {expected}" at its first character; a syntax fault inside it is reported first.
  [[noreturn]] void fail_invalid_type(std::string_view expected);
  // Consumes one whole value of any kind, checking its syntax and nesting.
  void skip_value();

 private:
  struct Magnitude {
    bool negative;
    std::uint64_t value;
  };
  Magnitude integer_magnitude(std::string_view expected, std::uint64_t max,
                              std::uint64_t min_magnitude);

  // At the opening quote: reads the string, escapes resolved, into `out` (or only checks it when
  // `out` is null). Returns the offset of the closing quote.
  std::size_t scan_string(std::string* out);
  // Like scan_string into the scratch buffer, but a string without escapes is returned in place.
  std::string_view string_view_at_quote();
  std::uint32_t hex_escape();
  // At '-' or a digit. With `convert`, a float (or huge integer) is turned into a double and one
  // too large fails with "number out of range"; without, only the syntax is checked.
  JsonNumber number(bool convert);
  // The rest of true, false or null after its first letter.
  void literal(std::string_view rest);
  std::string found_text();
  [[noreturn]] void fail_syntax_at_value(int c);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::size_t key_end_ = 0;
  std::string scratch_;
};

// "integer `N`" or "floating point `X`" for a number token of `text`.
std::string number_found_text(std::string_view text, const JsonNumber& number);

}  // namespace ormela::world::persistence
