#pragma once

// Calendar date and time in UTC from a count of seconds since 1970-01-01T00:00:00Z, in the
// proleptic Gregorian calendar (no leap seconds).

#include <cstdint>

namespace ormela::utils {

struct UtcDateTime {
  std::uint32_t year = 1970;
  std::uint32_t month = 1;   // 1 to 12
  std::uint32_t day = 1;     // 1 to 31
  std::uint32_t hour = 0;    // 0 to 23
  std::uint32_t minute = 0;  // 0 to 59
  std::uint32_t second = 0;  // 0 to 59
  friend bool operator==(const UtcDateTime&, const UtcDateTime&) = default;
};

UtcDateTime utc_from_unix_secs(std::uint64_t seconds);

}  // namespace ormela::utils
