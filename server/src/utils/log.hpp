#pragma once

#include <string>
#include <string_view>

namespace ormela {

// Writes one log line to standard error: the text and a newline, whole, under one lock, so lines
// from different threads never interleave. Callers build the full line (with its bracketed prefix).
void log_line(std::string_view line);

// Text a client supplied (player names, ids, display names), made safe for a log line: control
// characters are escaped so that the text cannot start a forged line.
std::string log_safe(std::string_view client_text);

// The same between single quotes, as log lines show names and ids.
std::string log_quoted(std::string_view client_text);

}  // namespace ormela
