/*
 * Cleans a requested map name in one pass over its code points, holding white space back until
 * another kept character follows.
 */
#include "commands/map_name.hpp"

#include <vector>

namespace ormela::server::commands {
namespace {

struct CodePoint {
  char32_t value;
  std::string_view bytes;
};

// Splits valid UTF-8 into its code points.
std::vector<CodePoint> code_points(std::string_view text) {
  std::vector<CodePoint> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t value = lead;
    // The lead byte gives the length and the top bits: in E2 80 89, 0xE2 & 0x0F is 2, and six bits
    // from each later byte make 0x2009, a white space.
    if (lead >= 0xF0) {
      length = 4;
      value = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      value = lead & 0x1F;
    }
    if (i + length > text.size()) length = text.size() - i;
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back({value, text.substr(i, length)});
    i += length;
  }
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The Unicode White_Space characters that are not control characters.
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string clean_map_name(std::string_view requested) {
  std::string name;
  std::size_t chars = 0;
  bool space_pending = false;
  for (const CodePoint& cp : code_points(requested)) {
    if (is_control(cp.value)) continue;
    if (is_white_space(cp.value)) {
      // Stays false before the first kept character, which trims the front; a space still pending
      // at the end is not written.
      space_pending = chars > 0;
      continue;
    }
    if (space_pending) {
      if (chars == kMaxMapNameChars) break;
      name += ' ';
      ++chars;
      space_pending = false;
    }
    // Checked again because the space may have been the 30th character, which then ends the name.
    if (chars == kMaxMapNameChars) break;
    name += cp.bytes;
    ++chars;
  }
  return name;
}

}  // namespace ormela::server::commands
