/*
 * Checks the clock labels for instants and second counts against fixed wall-clock texts in two
 * zones. The Berlin suite needs a process zone of Europe/Berlin and the other needs UTC: zero
 * seconds must read "01:00" in one and "00:00" in the other. The tests set no zone themselves, so
 * no single zone satisfies both suites.
 */
#include "velk/desktop/time/labels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velk::desktop {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

Instant utc(year_month_day d, hours h, minutes m) { return Instant(sys_days(d) + h + m); }

// 2024-10-15 is a Tuesday; Berlin is on summer time (UTC+2) until 27 October.
constexpr year_month_day OCT15 = 2024y / October / 15;
constexpr year_month_day OCT16 = 2024y / October / 16;

TEST(TimeLabelsBerlin, LabelsAgainstNow) {
  struct Case {
    const char* what;
    Instant t;
    Instant now;
    const char* label;
  };
  // The weekday appears when the two instants fall on different local days, not UTC days. In the
  // first case 22:05 UTC on the 14th is already 00:05 on the 15th in Berlin, the same day as
  // 23:55, so the label stays bare.
  const Case cases[] = {
      {"same local day, both ends", utc(2024y / October / 14, 22h, 5min), utc(OCT15, 21h, 55min), "00:05"},
      {"just before midnight of the day before", utc(OCT15, 21h, 55min), utc(OCT15, 22h, 5min), "Tue 23:55"},
      {"later the same day", utc(OCT15, 16h, 30min), utc(OCT15, 8h, 0min), "18:30"},
      {"a week earlier", utc(2024y / October / 8, 7h, 0min), utc(2024y / October / 17, 7h, 0min), "Tue 09:00"},
      {"the same weekday this week", utc(OCT15, 7h, 0min), utc(2024y / October / 17, 7h, 0min), "Tue 09:00"},
      {"a later day", utc(OCT16, 7h, 0min), utc(OCT15, 7h, 0min), "Wed 09:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_time_label(c.t, c.now), c.label) << c.what;
}

TEST(TimeLabelsBerlin, EachInstantTakesItsOwnOffset) {
  // Spring forward on 31 March (02:00 CET becomes 03:00 CEST at 01:00 UTC).
  EXPECT_EQ(clock_label(utc(2024y / March / 31, 0h, 30min)), "01:30");
  EXPECT_EQ(clock_label(utc(2024y / March / 31, 1h, 30min)), "03:30");
  // Fall back on 27 October: two instants an hour apart read the same.
  const Instant before = utc(2024y / October / 27, 0h, 30min);
  const Instant after = utc(2024y / October / 27, 1h, 30min);
  EXPECT_EQ(clock_label(before), "02:30");
  EXPECT_EQ(clock_label(after), "02:30");
  EXPECT_EQ(to_local_time(before), to_local_time(after));
  // Adding 2h to 00:30 UTC and 1h to 01:30 UTC both give 02:30, so a local time alone cannot tell
  // the two instants apart.
  EXPECT_EQ(to_local_time(before).time_since_epoch(), before.time_since_epoch() + 2h);
  EXPECT_EQ(to_local_time(after).time_since_epoch(), after.time_since_epoch() + 1h);
}

TEST(TimeLabelsBerlin, SecondsAndClock) {
  EXPECT_EQ(seconds_label(0), "01:00");
  EXPECT_EQ(clock_label(utc(OCT15, 21h, 55min)), "23:55");
}

TEST(TimeLabelsUtc, Seconds) {
  EXPECT_EQ(seconds_label(0), "00:00");
  // Whole days drop out: 90,060 seconds are one day, one hour and one minute.
  EXPECT_EQ(seconds_label(86'400 + 3'600 + 60), "01:01");
  EXPECT_EQ(seconds_label(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
  // This value survives a conversion to a signed 64-bit integer and still has no label, so a sign
  // check alone would not be enough.
  EXPECT_EQ(seconds_label(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())), std::nullopt);
}

TEST(TimeLabelsUtc, NowHasNoWeekday) {
  const Instant now = time_point_cast<nanoseconds>(system_clock::now());
  EXPECT_EQ(time_label_now(now).size(), 5u);
  EXPECT_EQ(local_time_label(utc(OCT15, 21h, 55min), utc(OCT16, 0h, 5min)), "Tue 21:55");
  // The epoch counts can be compared directly because the UTC offset is zero; the 5s allow for the
  // time between the two clock reads.
  EXPECT_LE(abs(local_now().time_since_epoch() - now.time_since_epoch()), 5s);
}

}  // namespace
}  // namespace velk::desktop
