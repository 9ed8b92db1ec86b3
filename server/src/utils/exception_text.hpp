#pragma once

// The reason of a failure, as log lines and replies give it, from the exception being handled.

#include <string>
#include <string_view>

namespace ormela::utils {

// Given when memory ran out (std::bad_alloc).
inline constexpr std::string_view kOutOfMemoryText = "out of memory";
// Given for an exception that is no std::exception.
inline constexpr std::string_view kUnknownErrorText = "unknown error";

// The reason of the exception being handled (call it inside a catch block): "out of memory" for
// std::bad_alloc, the system's text of a std::system_error's code (a thread that cannot start),
// the message of any other std::exception, else "unknown error". Never throws: when the text
// itself finds no memory, the answer is "out of memory", which needs none.
std::string exception_text_in_flight() noexcept;

}  // namespace ormela::utils
