/*
 * Words the state of the connection for display, with the current time passed in by the caller.
 */
#include "velk/core/connection/status.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace velk::core {

// Seconds are rounded up and larger units down: 1 ms gives "1s", 59,001 ms gives "1m" and 90 s
// also gives "1m". Negative spans count as zero.
std::string rounded_duration(std::chrono::nanoseconds span) {
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
  const std::int64_t t = std::max<std::int64_t>(ms, 0) + 999;
  if (t < 60'000) return fmt::format("{}s", t / 1000);
  if (ms < 3'599'001) return fmt::format("{}m", t / 60'000);
  return fmt::format("{}h", t / 3'600'000);
}

std::string NetStatus::describe(UtcTime now) const {
  if (const auto* c = get<Connecting>()) {
    return c->attempt == 1 ? std::string("connecting…") : fmt::format("connecting… (attempt {})", c->attempt);
  }
  if (get<Connected>()) return "connected";
  // Connecting and Connected have been dealt with, so Offline is the one left; std::get would
  // throw for anything else.
  const auto& off = std::get<Offline>(value);
  const std::string retry =
      now < off.retry_at ? fmt::format("retrying in {}", rounded_duration(off.retry_at - now)) : "retrying now";
  return fmt::format("offline for {} ({}), {}", rounded_duration(now - off.since), off.reason, retry);
}

std::string NetStatus::describe_with_retry(UtcTime now) const {
  const auto* off = get<Offline>();
  if (off == nullptr) return describe(now);
  if (!(now < off->retry_at)) return "offline, retrying now";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(off->retry_at - now).count();
  // Rounded up, so 1,001 ms shows as 2s. Unlike describe, this stays in seconds however long the
  // wait.
  return fmt::format("offline, retrying in {}s", (ms + 999) / 1000);
}

}  // namespace velk::core
