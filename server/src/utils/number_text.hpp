#pragma once

// The decimal digits of a count, kept in the object's own room: a log line made while memory runs
// out (a failed allocation's report, a connection's departure) needs no memory for its numbers.

#include <charconv>
#include <cstdint>
#include <string_view>

namespace ormela::utils {

class NumberText {
 public:
  explicit NumberText(std::uint64_t value) noexcept {
    const std::to_chars_result end = std::to_chars(digits_, digits_ + sizeof digits_, value);
    length_ = static_cast<std::size_t>(end.ptr - digits_);
  }

  std::string_view view() const noexcept { return std::string_view(digits_, length_); }

 private:
  char digits_[20];  // the digits of the largest 64-bit count
  std::size_t length_ = 0;
};

}  // namespace ormela::utils
