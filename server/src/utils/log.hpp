#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "debug_text.hpp"

namespace ormela::utils {

// Client-supplied text in a log line is cut after this many bytes.
inline constexpr std::size_t kLogClientTextBytes = kClientTextCutBytes;
// How long the end of the process waits for buffered log lines to be written.
inline constexpr std::chrono::milliseconds kLogExitFlushTimeout{2000};

// Writes one log line to standard error: the text and a newline, whole, so lines from different
// threads never interleave. Callers build the full line (with its bracketed prefix). Until
// `start_background_log_writer` the line is written at once under one lock; after it, the line is
// handed to the writer thread and the caller never waits for standard error. Never throws: a line
// that finds no memory is dropped and counted like one that finds the buffer full.
void log_line(std::string_view line) noexcept;
// The line made of `parts` one after the other, joined only where it is written: a caller (a catch
// block, say, while memory runs out) need not build the line itself, which could throw.
void log_line(std::initializer_list<std::string_view> parts) noexcept;

// Moves the process's logging onto a writer thread with a bounded buffer (see LogWriter). Called
// once by the server at start; later calls do nothing. When the thread cannot start, lines stay
// written at once and the reason is answered.
std::optional<std::string> start_background_log_writer() noexcept;

// Waits, for at most `timeout`, until every line logged so far has been written. True at once
// without a writer thread.
bool flush_log(std::chrono::milliseconds timeout = kLogExitFlushTimeout);

// Text a client supplied (player names, ids, display names), made safe for a log line: control
// characters are escaped so that the text cannot start a forged line, and text longer than
// kLogClientTextBytes is cut there and marked "...(+{n} bytes)" with the number of bytes left out.
std::string log_safe(std::string_view client_text);

// The same between single quotes, as log lines show names and ids.
std::string log_quoted(std::string_view client_text);

// Text already safe for a log line but built from client input (a message's debug form), cut the
// same way.
std::string log_cut(std::string_view text);

}  // namespace ormela::utils
