#include "utils/utc_time.hpp"

namespace ormela::utils {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kSecondsPerHour = 3600;
constexpr std::uint64_t kSecondsPerMinute = 60;
// Days from 0000-03-01 to 1970-01-01: counting from a March first puts the leap day at a year's end.
constexpr std::uint64_t kDaysFromMarchYearZero = 719468;
constexpr std::uint64_t kDaysPerEra = 146097;  // 400 Gregorian years

}  // namespace

// The days-to-civil-date conversion in unsigned arithmetic: eras of 400 years, the year within the
// era, the day within a year that starts on 1 March, then the month from that day.
UtcDateTime utc_from_unix_secs(std::uint64_t seconds) {
  const std::uint64_t days = seconds / kSecondsPerDay;
  const std::uint64_t s = seconds - kSecondsPerDay * days;
  const std::uint64_t hour = s / kSecondsPerHour;
  const std::uint64_t minute = (s - kSecondsPerHour * hour) / kSecondsPerMinute;
  const std::uint64_t second = s - kSecondsPerMinute * (s / kSecondsPerMinute);

  const std::uint64_t z = days + kDaysFromMarchYearZero;
  const std::uint64_t era = z / kDaysPerEra;
  const std::uint64_t doe = z - kDaysPerEra * era;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = 400 * era + yoe + (month <= 2 ? 1 : 0);

  return UtcDateTime{static_cast<std::uint32_t>(year), static_cast<std::uint32_t>(month),
                     static_cast<std::uint32_t>(day),  static_cast<std::uint32_t>(hour),
                     static_cast<std::uint32_t>(minute), static_cast<std::uint32_t>(second)};
}

}  // namespace ormela::utils
