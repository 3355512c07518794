/*
 * Converts between Unix time, RFC 3339 text and a UtcTime made of days, seconds of the day and
 * nanoseconds. Parsing checks the fields, turns the date into a day count and passes the result
 * through from_unix. That function brings the parts into range, seconds below 86400 and nanos
 * below one billion, also for times before 1970. Formatting turns the day count back into a date
 * and relies on those ranges.
 */
#include "velk/proto/time.hpp"

#include <fmt/format.h>

#include <limits>

namespace velk::proto {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNano = 1'000'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end and needs no special case;
  // January and February belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down. This keeps
  // yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 is the day count of 1970-01-01 from 0000-03-01.
  // For that date era is 4, doe is 135080, and 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil. Day 0 becomes 719468, which gives era 4, yoe 369, doy 306 and mp 10,
// hence January 1; the final year step turns 1969 into 1970.
constexpr Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

constexpr bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12 because it indexes the table; the parser tests it before calling.
constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// On false, out may hold a partly read number, so the caller must drop it.
bool digits(std::string_view text, std::size_t pos, std::size_t count, unsigned& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

UtcTime UtcTime::from_unix(std::int64_t seconds, std::uint64_t nanos) {
  seconds += static_cast<std::int64_t>(nanos / kNano);
  nanos %= kNano;
  std::int64_t days = seconds / kDay;
  std::int64_t rest = seconds % kDay;
  // The remainder takes the sign of seconds, so times before 1970 borrow a day: -1 becomes day -1
  // with 86399 seconds.
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  return {days, static_cast<std::uint32_t>(rest), static_cast<std::uint32_t>(nanos)};
}

UtcTime UtcTime::from_time_point(std::chrono::system_clock::time_point point) {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(point.time_since_epoch());
  // Rounding down keeps the remainder from going negative before the unsigned cast: half a second
  // before the epoch is -1 second plus 500000000 nanos.
  const auto secs = floor<std::chrono::seconds>(since);
  return from_unix(secs.count(), static_cast<std::uint64_t>((since - secs).count()));
}

std::uint64_t UtcTime::unix_seconds_clamped() const {
  const std::int64_t s = unix_seconds();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

UtcTime UtcTime::plus_nanos(std::int64_t delta) const {
  std::int64_t secs = delta / kNano;
  std::int64_t ns = static_cast<std::int64_t>(nanos) + delta % kNano;
  // Only a negative sum needs a borrow here; a sum of one billion or more is carried by from_unix.
  if (ns < 0) {
    ns += kNano;
    --secs;
  }
  return from_unix(unix_seconds() + secs, static_cast<std::uint64_t>(ns));
}

std::int64_t UtcTime::nanos_since(const UtcTime& earlier) const {
  const std::int64_t secs = unix_seconds() - earlier.unix_seconds();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The limit leaves a spare second so that adding the nanos difference cannot overflow. Spans
  // beyond 9223372035 seconds, about 292 years, are held at the maximum, and negative ones at its
  // negation.
  if (secs > kMax / kNano - 1) return kMax;
  if (secs < -(kMax / kNano - 1)) return -kMax;
  return secs * kNano + static_cast<std::int64_t>(nanos) - static_cast<std::int64_t>(earlier.nanos);
}

std::optional<UtcTime> parse_rfc3339(std::string_view t) {
  if (t.size() < 19) return std::nullopt;
  // The fixed fields, each digit checked in place.
  unsigned bad = 0;
  auto two = [&](std::size_t pos) {
    // A character below '0' wraps to a large unsigned number, so the single test for more than 9
    // catches both sides.
    const unsigned a = static_cast<unsigned char>(t[pos]) - unsigned{'0'};
    const unsigned b = static_cast<unsigned char>(t[pos + 1]) - unsigned{'0'};
    bad |= static_cast<unsigned>(a > 9) | static_cast<unsigned>(b > 9);
    return a * 10 + b;
  };
  const unsigned year = two(0) * 100 + two(2);
  const unsigned month = two(5);
  const unsigned day = two(8);
  const unsigned hour = two(11);
  const unsigned minute = two(14);
  const unsigned second = two(17);
  if (bad != 0 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  // Second 60 is accepted for leap seconds and runs on into the next minute, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::uint64_t nanos = 0;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      if (++count > 9) return std::nullopt;
      nanos = nanos * 10 + static_cast<unsigned>(t[pos] - '0');
      ++pos;
    }
    if (count == 0) return std::nullopt;
    // Scales the fraction to nanoseconds: ".5" has one digit and is multiplied up to 500000000.
    for (; count < 9; ++count) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
    ++pos;
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    unsigned oh = 0, om = 0;
    if (!digits(t, pos + 1, 2, oh) || pos + 3 >= t.size() || t[pos + 3] != ':' || !digits(t, pos + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (t[pos] == '+' ? 1 : -1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != t.size()) return std::nullopt;
  // The offset is subtracted because the fields are local time: 12:00 at +02:00 is 10:00 UTC.
  const std::int64_t secs = days_from_civil(year, month, day) * kDay + hour * 3600 + minute * 60 + second - offset;
  return UtcTime::from_unix(secs, nanos);
}

std::string format_rfc3339_millis(const UtcTime& time) {
  const Civil c = civil_from_days(time.days);
  const unsigned s = time.seconds;
  // Milliseconds are cut, not rounded, so 999999999 nanos print as .999 and never carry into the
  // next second.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year, c.month, c.day, s / 3600, s / 60 % 60,
                     s % 60, time.nanos / 1'000'000);
}

std::string format_rfc3339_millis(std::chrono::system_clock::time_point point) {
  return format_rfc3339_millis(UtcTime::from_time_point(point));
}

}  // namespace velk::proto
