/*
 * Checks that RFC 3339 text is read into a UTC time held as days, seconds of the day and
 * nanoseconds, and written back with three fractional digits. The first test takes each accepted
 * text on the whole round trip. The others cover stray characters, ordering, arithmetic across a
 * second or day border, and system clock time points.
 */
#include "velk/proto/time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velk::proto {
namespace {

TEST(UtcTime, ParsesServerTimesToUtc) {
  struct Case {
    const char* text;
    std::optional<std::string> millis;  // the time written back, none when refused
    std::uint32_t nanos = 0;
  };
  // An offset is subtracted to reach UTC, so 00:30 at +01:00 on 1 January becomes 23:30 on 31
  // December of the year before.
  const Case cases[] = {
      {"2025-03-01T09:30:00.123Z", "2025-03-01T09:30:00.123Z", 123'000'000},
      {"2025-03-01T09:30:00Z", "2025-03-01T09:30:00.000Z"},
      {"2025-03-01t09:30:00.000000001z", "2025-03-01T09:30:00.000Z", 1},
      {"2025-03-01T11:30:00.5+02:00", "2025-03-01T09:30:00.500Z", 500'000'000},
      {"2025-03-01T00:10:00-01:00", "2025-03-01T01:10:00.000Z"},
      {"2025-01-01T00:30:00+01:00", "2024-12-31T23:30:00.000Z"},
      {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z", 999'000'000},
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59.000Z"},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2025-03-01T09:30:00.1234567890Z", std::nullopt},
      {"2025-03-01T09:30:00.Z", std::nullopt},
      {"2025-03-01T09:30:00", std::nullopt},
      {"2025-03-01 09:30:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T09:30:00Zjunk", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<UtcTime> t = parse_rfc3339(c.text);
    // ASSERT leaves the test on a mismatch, so c.millis holds a value wherever *t is read below.
    ASSERT_EQ(t.has_value(), c.millis.has_value());
    if (!t) continue;
    EXPECT_EQ(format_rfc3339_millis(*t), *c.millis);
    EXPECT_EQ(t->nanos, c.nanos);
  }
}

// Every digit of the date and time is checked, whatever its place.
TEST(UtcTime, RefusesANonDigitInAnyFixedField) {
  const std::string good = "2025-03-01T09:30:00Z";
  ASSERT_TRUE(parse_rfc3339(good));
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    // '/' and ':' are the ASCII neighbours of '0' and '9', and 0xB0 is '0' with its high bit set.
    for (char stray : {'/', ':', 'a', ' ', '\xB0'}) {
      std::string t = good;
      t[at] = stray;
      EXPECT_FALSE(parse_rfc3339(t)) << t;
    }
  }
}

TEST(UtcTime, OrdersByDateSecondAndNanosecond) {
  const UtcTime a = *parse_rfc3339("2025-03-01T09:30:00.000000001Z");
  const UtcTime b = *parse_rfc3339("2025-03-01T09:30:00.000000002Z");
  const UtcTime c = *parse_rfc3339("2025-03-02T00:00:00Z");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(c.seconds, 0u);
  EXPECT_EQ(b.nanos_since(a), 1);
  // a lies 1 ns past its second, so taking away 2 ns borrows from the seconds and leaves
  // 999999999.
  EXPECT_EQ(a.plus_nanos(-2).unix_seconds(), a.unix_seconds() - 1);
  EXPECT_EQ(a.plus_nanos(-2).nanos, 999'999'999u);
  EXPECT_EQ(UtcTime::from_unix(-1).unix_seconds_clamped(), 0u);
  EXPECT_EQ(UtcTime::from_unix(-1).days, -1);
}

TEST(UtcTime, WritesTimePointsWithMilliseconds) {
  using namespace std::chrono;
  // The 250.999 ms are cut to .250, not rounded up to .251.
  const system_clock::time_point p = sys_days{2026y / 3 / 1} + 9h + 30min + 250ms + 999us;
  EXPECT_EQ(format_rfc3339_millis(p), "2026-03-01T09:30:00.250Z");
}

}  // namespace
}  // namespace velk::proto
