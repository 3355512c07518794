#pragma once

// Short labels of instants in the local time zone (TZ and the system's zone
// data), for the timeline, tooltips and the window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velk::desktop {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;
using LocalTime = std::chrono::local_time<std::chrono::nanoseconds>;

// "%H:%M" when `t` falls on the same local date as `now`, else "%a %H:%M"
// with the English weekday.
std::string local_time_label(Instant t, Instant now);
// local_time_label against the current time.
std::string time_label_now(Instant t);
// "%H:%M" of `t`, never with a weekday.
std::string clock_label(Instant t);
// "%H:%M" of seconds since the epoch; none when the count is past what the
// local calendar holds.
std::optional<std::string> seconds_label(std::uint64_t seconds);

// `t` with the local zone's offset at `t`.
LocalTime to_local_time(Instant t);
LocalTime local_now();

}  // namespace velk::desktop
