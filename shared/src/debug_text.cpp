/*
 * Renders text for logs and debug output, escaped or raw, and shortens it without splitting a
 * UTF-8 sequence. Escaping walks the input one decoded code point at a time and either writes an
 * escape or copies the source bytes. The cutting functions first settle how many bytes to keep,
 * then append that prefix, then a marker with the number dropped. No state is kept between calls.
 */
#include "debug_text.hpp"

#include <cstdint>
#include <cstdio>

namespace ormela {
namespace {

// Decodes one UTF-8 sequence starting at text[i]; returns its code point and length. Invalid bytes
// are returned one at a time as U+FFFD so escaping never reads past the end.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
  else return {0xFFFD, 1};
  // Must come before the loop below, which reads up to text[i + len - 1].
  if (i + len > text.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    // Consuming just the lead byte lets the next one be decoded afresh: in C3 0A the newline is
    // still escaped.
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool is_non_printable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF;
}

}  // namespace

void append_debug_escaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [cp, len] = next_code_point(text, i);
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_non_printable(cp)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          // Copies source bytes rather than re-encoding cp, so a byte decoded as U+FFFD comes out
          // unchanged.
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
}

void append_debug_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_debug_escaped(out, text);
  out += '"';
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_debug_quoted(out, text);
  return out;
}

namespace {

// How many bytes of `text` to keep so that at most `limit` remain and no UTF-8 sequence is split.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[at] is the first byte dropped; while it is a continuation byte, the cut moves back to its
  // lead. For 61 C3 A9 with limit 2, it moves from 2 to 1 and the marker reports 2 bytes.
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

void append_cut_marker(std::string& out, std::size_t left_out) {
  if (left_out == 0) return;
  out += "...(+";
  out += std::to_string(left_out);
  out += " bytes)";
}

}  // namespace

void append_debug_escaped_cut(std::string& out, std::string_view text, std::size_t limit) {
  // The limit counts source bytes, so the escaped output can be longer than it.
  const std::size_t keep = cut_point(text, limit);
  append_debug_escaped(out, text.substr(0, keep));
  append_cut_marker(out, text.size() - keep);
}

void append_cut(std::string& out, std::string_view text, std::size_t limit) {
  const std::size_t keep = cut_point(text, limit);
  out.append(text.substr(0, keep));
  append_cut_marker(out, text.size() - keep);
}

}  // namespace ormela
