#pragma once

// Writes compact JSON text straight into one growing buffer: no white space anywhere, keys and
// values appended in the order the caller gives them. Floats take the snapshot's float form and
// strings its escaping; a float that is not finite is written as null and remembered, so that a
// caller can refuse a document that would not read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ormela::persistence {

class JsonWriter {
 public:
  static constexpr std::size_t kInitialCapacity = 128;

  JsonWriter() { out_.reserve(kInitialCapacity); }
  // Starts with room for `capacity` bytes: a caller that can tell the size of its document
  // roughly spares the buffer its regrowth (room never written costs no memory).
  explicit JsonWriter(std::size_t capacity) { out_.reserve(capacity); }

  // Structural characters and other text the caller knows to be valid JSON as it stands.
  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view text) { out_.append(text); }

  // `"key":` for a key that needs no escaping (the record keys are plain identifiers).
  void key(std::string_view name) {
    out_.push_back('"');
    out_.append(name);
    out_.append("\":", 2);
  }

  void null() { out_.append("null", 4); }
  void boolean(bool value) { value ? out_.append("true", 4) : out_.append("false", 5); }
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  // The shortest round-trip digits, plain for powers of ten from -5 to 15 ("12.0", "0.00001"),
  // else exponent form ("1e+16", "1.5e-7"); "-0.0" for negative zero; null when not finite.
  void f64(double value);
  // A JSON string: quote, backslash and the control characters escaped, everything else (the
  // solidus, DEL and all non-ASCII bytes included) copied as it is.
  void string(std::string_view text);

  // True once a float that is not finite has been written (as null).
  bool wrote_non_finite() const { return wrote_non_finite_; }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool wrote_non_finite_ = false;
};

// The float form of the writer, appended to `out`; "null" when not finite. The reader's error
// texts show a float in this form too.
void append_json_float(std::string& out, double value);

}  // namespace ormela::persistence
