#pragma once

// Writes compact JSON text straight into one growing buffer: no white space anywhere, keys and
// values appended in the order the caller gives them. Floats take the snapshot's float form and
// strings its escaping; a float that is not finite is written as null and remembered, so that a
// caller can refuse a document that would not read back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ormela::world::persistence {

class JsonWriter {
 public:
  static constexpr std::size_t kInitialCapacity = 128;

  JsonWriter() : JsonWriter(kInitialCapacity) {}
  // Writes into a buffer of its own with room for `capacity` bytes: a caller that can tell the size
  // of its document roughly spares the buffer its regrowth.
  explicit JsonWriter(std::size_t capacity);
  // Writes into `room`, memory that the caller keeps and that is not cleared first: every byte is
  // written once, and memory past the text is never touched. A text that outgrows the room moves
  // on into a buffer of the writer's own (see in_room()); nothing past the room's end is written.
  explicit JsonWriter(std::span<char> room);
  // The text's place is the writer's own memory or the room it was given.
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Structural characters and other text the caller knows to be valid JSON as it stands.
  void raw(char c) {
    ensure(1);
    data_[used_++] = c;
  }
  void raw(std::string_view text) {
    ensure(text.size());
    put(text);
  }

  // `"key":` for a key that needs no escaping (the record keys are plain identifiers).
  void key(std::string_view name) {
    ensure(name.size() + kKeyPunctuation);
    data_[used_++] = '"';
    put(name);
    data_[used_++] = '"';
    data_[used_++] = ':';
  }

  void null() { raw(std::string_view("null", 4)); }
  void boolean(bool value) { raw(value ? std::string_view("true", 4) : std::string_view("false", 5)); }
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

  std::string_view text() const { return std::string_view(data_, used_); }
  // Whether the text is in the room given at construction: false once it outgrew it, or when the
  // writer was given none.
  bool in_room() const { return in_room_; }
  // The text written, as a string of its own (copied out of the room when it is there); the writer
  // is left empty, writing into a buffer of its own.
  std::string take();

 private:
  static constexpr std::size_t kKeyPunctuation = 3;  // the quotes around a key and its colon
  static constexpr std::size_t kGrowthDivisor = 8;   // room grows by this share of the buffer
  // Within the memory its own buffer holds, room is made (zeroed) this much at a time, so that
  // each step is written over while it is still in the cache and memory past the text is not
  // touched.
  static constexpr std::size_t kRoomStep = 64 * 1024;

  // Room for `bytes` more at data_: room_ bytes are room, the text their first used_, so that a
  // value is copied in without a string's own checks and its terminator on every append.
  void ensure(std::size_t bytes) {
    if (room_ - used_ < bytes) grow(bytes);
  }
  void grow(std::size_t bytes);
  // Copies text into room already ensured.
  void put(std::string_view text) {
    std::memcpy(data_ + used_, text.data(), text.size());
    used_ += text.size();
  }

  // The writer's own buffer: its whole length is room (zeroed when it is made).
  std::string own_;
  char* data_ = nullptr;  // the room given, or own_'s memory
  std::size_t room_ = 0;
  std::size_t used_ = 0;
  bool in_room_ = false;
  bool wrote_non_finite_ = false;
};

// The longest text the float form takes: a sign, 17 digits, the point or the exponent's letter,
// sign and three digits, or five zeros after "0.", with room to spare.
inline constexpr std::size_t kJsonFloatMaxLength = 32;

// Writes the float form of the writer at `out`, which has room for kJsonFloatMaxLength bytes;
// answers the end of the text. "null" when not finite.
char* write_json_float(char* out, double value);

// The float form of the writer, appended to `out`; "null" when not finite. The reader's error
// texts show a float in this form too.
void append_json_float(std::string& out, double value);

}  // namespace ormela::world::persistence
