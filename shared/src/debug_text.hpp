#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ormela {

// Appends `text` in double quotes with debug escapes: a double quote, a backslash, newline,
// carriage return, tab and NUL as \" \\ \n \r \t \0, other non-printable characters (C0 and C1
// controls, DEL) as \u{hex}. Used by the debug text of messages and by log lines that show text a
// client supplied, so that such text can never forge a line break in the log.
void append_debug_quoted(std::string& out, std::string_view text);

// The same, returned as a new string.
std::string debug_quoted(std::string_view text);

// Appends `text` with the same escapes but without the surrounding quotes.
void append_debug_escaped(std::string& out, std::string_view text);

// Client-supplied text shown in a log line is cut after this many bytes.
inline constexpr std::size_t kClientTextCutBytes = 256;

// Appends `text` escaped as above, but at most its first `limit` bytes (never splitting a UTF-8
// sequence), followed by "...(+{n} bytes)" with the number of bytes left out when it was cut.
void append_debug_escaped_cut(std::string& out, std::string_view text, std::size_t limit = kClientTextCutBytes);

// Appends `text` as it is, cut and marked the same way.
void append_cut(std::string& out, std::string_view text, std::size_t limit = kClientTextCutBytes);

}  // namespace ormela
