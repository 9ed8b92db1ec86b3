/*
 * Checks the conversion of Unix seconds to a UTC date and time, first on chosen instants around
 * leap days and year ends, then day by day against std::chrono.
 */
#include "utils/utc_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace ormela::utils {
namespace utc_time_test {

TEST(UtcTimeTest, SecondsBecomeCalendarDateAndTime) {
  struct Case {
    std::uint64_t seconds;
    UtcDateTime expected;
  };
  // Some neighbouring rows lie one second apart across a date change: 1709251199 is still 29
  // February 2024, and 1709251200 is 1 March.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {94694399, {1972, 12, 31, 23, 59, 59}},     // last second of a leap year
      {946684799, {1999, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},        // 2000 is a leap year (divisible by 400)
      {951868800, {2000, 3, 1, 0, 0, 0}},
      {1705312800, {2024, 1, 15, 10, 0, 0}},
      {1709251199, {2024, 2, 29, 23, 59, 59}},
      {1709251200, {2024, 3, 1, 0, 0, 0}},
      {1735689600, {2025, 1, 1, 0, 0, 0}},
      {1767596589, {2026, 1, 5, 7, 3, 9}},
      {1798761599, {2026, 12, 31, 23, 59, 59}},
      {4107542399, {2100, 2, 28, 23, 59, 59}},    // 2100 is not (divisible by 100 only)
      {4107542400, {2100, 3, 1, 0, 0, 0}},
      {13574608496, {2400, 2, 29, 12, 34, 56}},
  };
  for (const Case& c : cases) EXPECT_EQ(utc_from_unix_secs(c.seconds), c.expected) << c.seconds;
}

// Every day from 1970 to 2500 at its last second, against the standard library's calendar.
TEST(UtcTimeTest, EveryDayAgreesWithTheStandardCalendar) {
  using namespace std::chrono;
  const sys_days first = sys_days{year{1970} / January / 1};
  const sys_days last = sys_days{year{2500} / December / 31};
  for (sys_days day = first; day <= last; day += days{1}) {
    const year_month_day date{day};
    const auto seconds = static_cast<std::uint64_t>(duration_cast<std::chrono::seconds>(day.time_since_epoch()).count());
    // A day has 86400 seconds, so adding 86399 stays on the same date: day 0 becomes 86399, still
    // 1 January 1970, where rounding up would give the 2nd.
    const UtcDateTime got = utc_from_unix_secs(seconds + 86399);
    const UtcDateTime want{static_cast<std::uint32_t>(static_cast<int>(date.year())),
                           static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), 23, 59, 59};
    // Stops at the first wrong day, as one slip in the calendar could otherwise be reported for
    // each day after it.
    ASSERT_EQ(got, want) << seconds;
  }
}

}  // namespace utc_time_test
}  // namespace ormela::utils
