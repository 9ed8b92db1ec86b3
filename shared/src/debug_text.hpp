#pragma once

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

}  // namespace ormela
