/*
 * Checks the wording of durations and of the connection state. The current time is passed in, so
 * the expected texts don't depend on the clock.
 */
#include "velk/core/connection/status.hpp"

#include <gtest/gtest.h>

namespace velk::core {
namespace {

using namespace std::chrono_literals;

TEST(NetStatus, RoundedDuration) {
  // Parts below a millisecond are dropped, the rest is rounded up to whole seconds, and the result
  // is cut down to its largest unit. So 59'001 ms becomes 60 s and reads "1m", 3'599'000 ms stays
  // at "59m", and 1 ns reads "0s". Negative spans read as zero.
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {59'000ms, "59s"}, {59'001ms, "1m"}, {3'599'000ms, "59m"}, {3'599'001ms, "1h"}, {0ns, "0s"},
      {-5s, "0s"},       {90min, "1h"},    {1ns, "0s"},           {1ms, "1s"},         {2'500ms, "3s"},
  };
  for (const auto& [span, text] : cases) EXPECT_EQ(rounded_duration(span), text) << span.count();
}

TEST(NetStatus, Texts) {
  const UtcTime now = UtcTime(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1)) + 10h;
  const NetStatus offline{NetStatus::Offline{"the connection was lost", now - 90s, now + 2500ms}};
  const NetStatus due{NetStatus::Offline{"x", now - 1s, now + 1ms}};
  struct Case {
    NetStatus status;
    UtcTime at;
    const char* full;
    const char* short_form;
  };
  // The retry time itself already counts as "now". One millisecond later the second offline state
  // has lasted 1.001 s, which rounds up to 2 s.
  const Case cases[] = {
      {NetStatus{NetStatus::Connecting{1}}, now, "connecting…", "connecting…"},
      {NetStatus{NetStatus::Connecting{3}}, now, "connecting… (attempt 3)", "connecting… (attempt 3)"},
      {NetStatus{NetStatus::Connected{now - 1h}}, now, "connected", "connected"},
      {offline, now, "offline for 1m (the connection was lost), retrying in 3s", "offline, retrying in 3s"},
      {offline, now + 2500ms, "offline for 1m (the connection was lost), retrying now", "offline, retrying now"},
      {due, now, "offline for 1s (x), retrying in 1s", "offline, retrying in 1s"},
      {due, now + 1ms, "offline for 2s (x), retrying now", "offline, retrying now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.describe(c.at), c.full);
    EXPECT_EQ(c.status.describe_with_retry(c.at), c.short_form);
  }
  EXPECT_EQ(NetStatus{}, NetStatus{NetStatus::Connecting{1}});
  // The reasons differ by one trailing space, so equality covers the text too.
  EXPECT_NE(offline, (NetStatus{NetStatus::Offline{"the connection was lost ", now - 90s, now + 2500ms}}));
}

}  // namespace
}  // namespace velk::core
