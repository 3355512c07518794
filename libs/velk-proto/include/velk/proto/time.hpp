#pragma once

// A UTC date and time to the nanosecond, and its RFC 3339 forms.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::proto {

struct UtcTime {
  std::int64_t days = 0;      // since 1970-01-01, signed
  std::uint32_t seconds = 0;  // of the day, 0 to 86399
  std::uint32_t nanos = 0;    // within the second

  auto operator<=>(const UtcTime&) const = default;

  // From seconds since the Unix epoch and a nanosecond (carried when above a
  // second).
  static UtcTime from_unix(std::int64_t seconds, std::uint64_t nanos = 0);
  static UtcTime from_time_point(std::chrono::system_clock::time_point point);
  static UtcTime now() { return from_time_point(std::chrono::system_clock::now()); }

  [[nodiscard]] std::int64_t unix_seconds() const { return days * 86400 + seconds; }
  // Whole seconds since the epoch, 0 for times not after it.
  [[nodiscard]] std::uint64_t unix_seconds_clamped() const;
  // This time moved by a signed number of nanoseconds.
  [[nodiscard]] UtcTime plus_nanos(std::int64_t delta) const;
  // Nanoseconds from `earlier` to this time (saturating).
  [[nodiscard]] std::int64_t nanos_since(const UtcTime& earlier) const;
};

// "2025-03-01T09:30:00.123Z" or with an offset such as "+02:00" (turned into
// UTC); up to nine fraction digits; "T" and "Z" in either case.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// UTC with three fraction digits and "Z": 2026-03-01T09:30:00.250Z.
std::string format_rfc3339_millis(const UtcTime& time);
std::string format_rfc3339_millis(std::chrono::system_clock::time_point point);

}  // namespace velk::proto
