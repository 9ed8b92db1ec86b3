/*
 * Reads JSON text through one cursor, `pos_`, and turns the offset of a fault into a line and
 * column. Value reads start with `peek`, which puts the cursor on a token's first byte; private
 * helpers then consume the string, number or literal there. Containers follow a fixed order of
 * calls: `enter`, then `next_element` or `next_key` with the same `first` flag until it returns
 * false, then `leave`. In an object, `key` and `colon` come between `next_key` and the value. A
 * fault throws and leaves the cursor where it was, so a reader that has failed is not meant to go
 * on.
 */
#include "world/persistence/json_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "debug_text.hpp"
#include "world/persistence/json_writer.hpp"

namespace ormela::world::persistence {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
// 2^63 has no positive int64 form, so it is kept unsigned and compared with unsigned magnitudes.
constexpr std::uint64_t kMagnitudeOfInt64Min = std::uint64_t{1} << 63;
// Exponents are read only this far; beyond it the number is out of range or zero either way.
constexpr std::int64_t kExponentSaturation = 1'000'000'000;

// Takes an int so that the result of `peek` can be passed straight in: kEnd is -1 and counts as no
// digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate; `scan_string` refuses lone surrogates
// before calling. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// For a number token that std::from_chars found out of range: whether it is too large (rather
// than too small, which reads as zero). Its order of magnitude is the place of the first non-zero
// digit relative to the point, plus the exponent.
bool too_large(std::string_view token) {
  // Indexing without bounds checks here and after the exponent letter relies on `number` having
  // checked the token's syntax. "1e400" has order 1 and exponent 400, so 401 means too large;
  // "0.001e-400" has order -2 and gives -402, which means too small.
  std::size_t i = token[0] == '-' ? 1 : 0;
  std::int64_t order = 0;
  if (token[i] != '0') {
    const std::size_t start = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    order = static_cast<std::int64_t>(i - start);
  } else {
    ++i;
    if (i < token.size() && token[i] == '.') {
      ++i;
      while (i < token.size() && token[i] == '0') {
        --order;
        ++i;
      }
    }
  }
  while (i < token.size() && token[i] != 'e' && token[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < token.size()) {
    ++i;
    const bool negative = token[i] == '-';
    if (token[i] == '-' || token[i] == '+') ++i;
    for (; i < token.size(); ++i) {
      // Capping at every step keeps the product near 10^10 at most, so a very long exponent cannot
      // overflow the int64.
      exponent = std::min(exponent * 10 + (token[i] - '0'), kExponentSaturation);
    }
    if (negative) exponent = -exponent;
  }
  // The sign alone decides, because the token is already known to be out of a double's range and
  // so lies far from order zero.
  return order + exponent > 0;
}

}  // namespace

std::string fault_text(std::string_view text, const JsonFault& fault) {
  const std::size_t end = std::min(fault.at_end ? text.size() : fault.offset, text.size());
  const std::string_view before = text.substr(0, end);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::size_t column = end - line_start + (fault.at_end ? 0 : 1);
  return fault.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// An integer is copied from the text, so one too big for 64 bits still prints with all its digits.
// A float prints `real`, which is filled in only when `number` ran with `convert` set; `text` must
// be the text the token's offsets refer to.
std::string number_found_text(std::string_view text, const JsonNumber& number) {
  std::string found;
  if (number.kind == JsonNumber::Kind::Float) {
    found = "floating point `";
    append_json_float(found, number.real);
  } else {
    found = "integer `";
    found.append(text.substr(number.begin, number.end - number.begin));
  }
  found.push_back('`');
  return found;
}

void JsonReader::fail_at(std::size_t offset, std::string message) const {
  throw JsonReadFailure(JsonFault{std::move(message), offset, false});
}

void JsonReader::fail_at_end(std::string message) const {
  throw JsonReadFailure(JsonFault{std::move(message), text_.size(), true});
}

void JsonReader::fail_here(int peeked, std::string message) const {
  if (peeked == kEnd) fail_at_end(std::move(message));
  fail_at(pos_, std::move(message));
}

void JsonReader::finish() {
  if (peek() != kEnd) fail_at(pos_, "trailing characters");
}

// The limit is tested before anything changes, so the fault points at the bracket itself. At depth
// 126 the container is accepted and becomes level 127; at depth 127 it is refused.
void JsonReader::enter() {
  if (depth_ >= kMaxDepth) fail_at(pos_, "recursion limit exceeded");
  ++depth_;
  ++pos_;
}

// The closing bracket is left in place for `leave`. Before the first element no comma is looked
// for, so in "[,1]" this returns true and the value read that follows reports the comma.
bool JsonReader::next_element(bool& first) {
  int c = peek();
  if (c == kEnd) fail_at_end(std::string(kEofList));
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') fail_at(pos_, "expected `,` or `]`");
  ++pos_;
  c = peek();
  if (c == kEnd) fail_at_end(std::string(kEofValue));
  if (c == ']') fail_at(pos_, "trailing comma");
  return true;
}

// With "[1,2,3]" read as a pair, the comma after 2 is consumed and "trailing characters" points at
// the 3; "[1,2,]" gives "trailing comma" instead. Only the closing bracket lets this return.
void JsonReader::end_fixed_array() {
  int c = peek();
  if (c == kEnd) fail_at_end(std::string(kEofList));
  if (c == ']') {
    leave();
    return;
  }
  if (c == ',') {
    ++pos_;
    c = peek();
    if (c == ']') fail_at(pos_, "trailing comma");
  }
  fail_here(c, "trailing characters");
}

// The quote is checked for the first key as well as later ones, because `key` assumes that it
// stands on one.
bool JsonReader::next_key(bool& first) {
  int c = peek();
  if (c == kEnd) fail_at_end(std::string(kEofObject));
  if (c == '}') return false;
  if (first) {
    first = false;
  } else {
    if (c != ',') fail_at(pos_, "expected `,` or `}`");
    ++pos_;
    c = peek();
    if (c == kEnd) fail_at_end(std::string(kEofValue));
    if (c == '}') fail_at(pos_, "trailing comma");
  }
  if (c != '"') fail_at(pos_, "key must be a string");
  return true;
}

// String values read through the same helper also move `key_end_`, so take `key_end` before
// reading the value.
std::string_view JsonReader::key() { return string_view_at_quote(); }

void JsonReader::colon() {
  const int c = peek();
  if (c == kEnd) fail_at_end(std::string(kEofObject));
  if (c != ':') fail_at(pos_, "expected `:`");
  ++pos_;
}

// No other JSON value starts with n, so the first letter settles the choice and the rest must
// match.
bool JsonReader::take_null() {
  if (peek() != 'n') return false;
  ++pos_;
  literal("ull");
  return true;
}

void JsonReader::string(std::string& out, std::string_view expected) {
  if (peek() != '"') fail_invalid_type(expected);
  // Copies the bytes, because the view may point into the scratch buffer that the next escaped
  // string overwrites.
  out.assign(string_view_at_quote());
}

bool JsonReader::boolean(std::string_view expected) {
  const int c = peek();
  if (c == 't') {
    ++pos_;
    literal("rue");
    return true;
  }
  if (c == 'f') {
    ++pos_;
    literal("alse");
    return false;
  }
  fail_invalid_type(expected);
}

// Integers are accepted too, so 3 reads as 3.0. An int64 cannot hold a negative zero, so "-0" is
// turned into -0.0 by hand to keep its sign.
double JsonReader::f64() {
  const int c = peek();
  if (c != '-' && !is_digit(c)) fail_invalid_type("f64");
  const JsonNumber n = number(true);
  switch (n.kind) {
    case JsonNumber::Kind::Unsigned: return static_cast<double>(n.unsigned_value);
    case JsonNumber::Kind::Negative:
      return n.negative_value == 0 ? -0.0 : static_cast<double>(n.negative_value);
    default: return n.real;
  }
}

// Sign and magnitude are checked apart, so one function serves every integer width. For an 8-bit
// signed type the limits are 127 and 128: "-128" passes and "-129" fails. Unsigned types pass 0 as
// `min_magnitude`, which admits "-0" but not "-1".
JsonReader::Magnitude JsonReader::integer_magnitude(std::string_view expected, std::uint64_t max,
                                                    std::uint64_t min_magnitude) {
  const int c = peek();
  if (c != '-' && !is_digit(c)) fail_invalid_type(expected);
  const JsonNumber n = number(true);
  const auto out_of_range = [&]() {
    // A range fault points at the token's last character, while the wrong-type fault for a float
    // below points at its first.
    fail_at(n.end - 1, "invalid value: " + number_found_text(text_, n) + ", expected " +
                           std::string(expected));
  };
  switch (n.kind) {
    case JsonNumber::Kind::Float:
      fail_at(n.begin, "invalid type: " + number_found_text(text_, n) + ", expected " +
                           std::string(expected));
    case JsonNumber::Kind::Unsigned:
      if (n.unsigned_value > max) out_of_range();
      return {false, n.unsigned_value};
    case JsonNumber::Kind::Negative: {
      // Negating in unsigned arithmetic is defined even for -2^63, whose positive value does not
      // fit an int64.
      const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(n.negative_value);
      if (magnitude > min_magnitude) out_of_range();
      return {true, magnitude};
    }
    case JsonNumber::Kind::BigInteger: break;
  }
  // A BigInteger lies beyond 64 bits and so beyond any Int. The lambda throws; the return after it
  // only gives the function a value on every path.
  out_of_range();
  return {false, 0};
}

void JsonReader::fail_invalid_type(std::string_view expected) {
  peek();
  // Saved before `found_text` moves the cursor past the value it describes.
  const std::size_t start = pos_;
  std::string message = "invalid type: " + found_text();
  message += ", expected ";
  message += expected;
  fail_at(start, std::move(message));
}

// Scalars are consumed in full, so a syntax fault inside one is thrown before the type fault. For
// an array or object only the opening character is looked at.
std::string JsonReader::found_text() {
  const int c = peek();
  switch (c) {
    case '"': return "string " + debug_quoted(string_view_at_quote());
    case 't':
      ++pos_;
      literal("rue");
      return "boolean `true`";
    case 'f':
      ++pos_;
      literal("alse");
      return "boolean `false`";
    case 'n':
      ++pos_;
      literal("ull");
      return "null";
    case '[': return "sequence";
    case '{': return "map";
    default:
      if (c == '-' || is_digit(c)) return number_found_text(text_, number(true));
      fail_syntax_at_value(c);
  }
}

void JsonReader::fail_syntax_at_value(int c) {
  if (c == kEnd) fail_at_end(std::string(kEofValue));
  fail_at(pos_, "expected value");
}

// What follows the word is not looked at: in "nullx" the x stays for the next structural call,
// such as `finish`, to refuse.
void JsonReader::literal(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= text_.size()) fail_at_end(std::string(kEofValue));
    if (text_[pos_] != expected) fail_at(pos_, "expected ident");
    ++pos_;
  }
}

// Avoids a copy when the string has no escapes. On a backslash, a control character or the end of
// the text the loop stops with `pos_` still at the opening quote, so `scan_string` can start over
// and report any fault.
std::string_view JsonReader::string_view_at_quote() {
  const std::size_t n = text_.size();
  for (std::size_t i = pos_ + 1; i < n; ++i) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // would pass for control characters.
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '"') {
      const std::string_view view = text_.substr(pos_ + 1, i - pos_ - 1);
      key_end_ = i;
      pos_ = i + 1;
      return view;
    }
    if (c == '\\' || c < 0x20) break;
  }
  scratch_.clear();
  key_end_ = scan_string(&scratch_);
  return scratch_;
}

std::size_t JsonReader::scan_string(std::string* out) {
  const std::size_t n = text_.size();
  std::size_t i = pos_ + 1;
  for (;;) {
    const std::size_t run = i;
    while (i < n) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    if (out != nullptr) out->append(text_.data() + run, i - run);
    if (i >= n) fail_at_end(std::string(kEofString));
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '"') {
      pos_ = i + 1;
      return i;
    }
    if (c < 0x20) fail_at(i, "control character (\\u0000-\\u001F) found while parsing a string");
    ++i;  // past the backslash
    if (i >= n) fail_at_end(std::string(kEofString));
    char plain = 0;
    switch (text_[i]) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        pos_ = i + 1;
        std::uint32_t cp = hex_escape();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ >= n) fail_at_end(std::string(kEofString));
          if (text_[pos_] != '\\') fail_at(pos_, "unexpected end of hex escape");
          ++pos_;
          if (pos_ >= n) fail_at_end(std::string(kEofString));
          if (text_[pos_] != 'u') fail_at(pos_, "unexpected end of hex escape");
          ++pos_;
          const std::uint32_t low = hex_escape();
          if (low < 0xDC00 || low > 0xDFFF) fail_at(pos_ - 1, "lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          fail_at(pos_ - 1, "invalid unicode code point");
        }
        if (out != nullptr) append_utf8(*out, cp);
        // Takes up the position `hex_escape` left; `continue` skips the single-character append
        // below.
        i = pos_;
        continue;
      }
      default: fail_at(i, "invalid escape");
    }
    if (out != nullptr) out->push_back(plain);
    ++i;
  }
}

std::uint32_t JsonReader::hex_escape() {
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) fail_at_end(std::string(kEofString));
    const int digit = hex_value(text_[pos_]);
    if (digit < 0) fail_at(pos_, "invalid escape");
    value = value * 16 + static_cast<std::uint32_t>(digit);
    ++pos_;
  }
  return value;
}

// Must be called at a minus sign or digit, as it skips no white space.
JsonNumber JsonReader::number(bool convert) {
  const std::size_t n = text_.size();
  JsonNumber num;
  num.begin = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= n) fail_at_end(std::string(kEofValue));
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // A leading zero must stand alone before a point or exponent, so "0.5" passes and "01" fails at
  // the 1.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < n && is_digit(text_[pos_])) fail_at(pos_, "invalid number");
  } else if (is_digit(text_[pos_])) {
    for (; pos_ < n && is_digit(text_[pos_]); ++pos_) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests before multiplying, since the product itself could wrap. With 1844674407370955161
      // read so far, a next digit of 5 still fits and 6 sets the flag; after that the loop only
      // consumes digits.
      if (!overflow && magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        overflow = true;
      }
      if (!overflow) magnitude = magnitude * 10 + digit;
    }
  } else {
    fail_at(pos_, "invalid number");
  }
  bool is_float = false;
  // JSON wants at least one digit after the point and in the exponent, so "1." and "1e+" both
  // fail.
  const auto digits_after = [&]() {
    if (pos_ >= n) fail_at_end(std::string(kEofValue));
    if (!is_digit(text_[pos_])) fail_at(pos_, "invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  };
  if (pos_ < n && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    digits_after();
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    digits_after();
  }
  num.end = pos_;
  if (!is_float && !overflow) {
    if (!negative) {
      num.kind = JsonNumber::Kind::Unsigned;
      num.unsigned_value = magnitude;
      return num;
    }
    // A value below -2^63 falls through and becomes a BigInteger.
    if (magnitude <= kMagnitudeOfInt64Min) {
      num.kind = JsonNumber::Kind::Negative;
      // The lowest value is named directly, because negating it as an int64 would overflow.
      num.negative_value = magnitude == kMagnitudeOfInt64Min
                               ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
      return num;
    }
  }
  num.kind = is_float ? JsonNumber::Kind::Float : JsonNumber::Kind::BigInteger;
  if (!convert) return num;
  const std::string_view token = text_.substr(num.begin, num.end - num.begin);
  double value = 0.0;
  const auto res = std::from_chars(token.data(), token.data() + token.size(), value);
  // `from_chars` leaves `value` untouched here and does not say which way the range was missed.
  // "1e400" fails, while "-1e-400" becomes -0.0.
  if (res.ec == std::errc::result_out_of_range) {
    if (too_large(token)) fail_at(num.end - 1, "number out of range");
    value = negative ? -0.0 : 0.0;
  }
  num.real = value;
  return num;
}

// Replaces recursion with a loop over `is_object`. For `[1,{"a":2}]` it opens the array, reads 1,
// opens the object past its key, reads 2, then closes both and returns when `open` is back to 0.
void JsonReader::skip_value() {
  // The kinds of the containers opened by this call, innermost last: true for an object. The
  // nesting limit bounds how many there can be.
  std::array<bool, kMaxDepth + 1> is_object{};
  // Counts only containers opened here, while `depth_` includes the caller's; `enter` refuses
  // before `open` could outgrow the array.
  int open = 0;
  // Whether another value follows in the innermost container, its key (in an object) read; false
  // where the container closes here.
  const auto another = [&](bool first) {
    // `first` is this lambda's own copy, so each call states afresh whether a comma is due.
    if (!is_object[open - 1]) return next_element(first);
    if (!next_key(first)) return false;
    scan_string(nullptr);
    colon();
    return true;
  };
  for (;;) {
    // One value starts here.
    int c = peek();
    switch (c) {
      case '[':
      case '{':
        enter();
        is_object[open++] = c == '{';
        // An empty container has no value to read, so it is closed here and then treated as a
        // finished value.
        if (another(true)) continue;  // the first value
        leave();
        --open;
        break;
      case '"': scan_string(nullptr); break;
      case 't':
        ++pos_;
        literal("rue");
        break;
      case 'f':
        ++pos_;
        literal("alse");
        break;
      case 'n':
        ++pos_;
        literal("ull");
        break;
      default:
        if (c != '-' && !is_digit(c)) fail_syntax_at_value(c);
        // Skipped numbers are not converted, so "1e999" passes here although `f64` would refuse
        // it.
        number(false);
    }
    // After a value: close what ends here, or find the start of the next value.
    for (;;) {
      // Tested before looking for a comma, so whatever follows the skipped value is left to the
      // caller.
      if (open == 0) return;
      if (another(false)) break;
      leave();
      --open;
    }
  }
}

}  // namespace ormela::world::persistence
