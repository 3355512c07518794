/*
 * Turns instants into short labels and calendar times in the system's local time zone. Each
 * conversion goes through localtime_r, and its failure becomes an empty string, no value or a zero
 * offset, depending on the caller.
 */
#include "velk/desktop/time/labels.hpp"

#include <ctime>
#include <limits>

namespace velk::desktop {
namespace {

using std::chrono::floor;
using std::chrono::seconds;

std::optional<std::tm> local_tm(std::time_t secs) {
  std::tm tm{};
  if (::localtime_r(&secs, &tm) == nullptr) return std::nullopt;
  return tm;
}

std::optional<std::tm> local_tm(Instant t) {
  // Flooring rounds towards the past, so half a second before the epoch becomes -1 and not 0.
  return local_tm(static_cast<std::time_t>(floor<seconds>(t).time_since_epoch().count()));
}

void put_two(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// "%H:%M", and "%a " before it when asked, in English whatever the locale.
std::string format(const std::tm& tm, bool weekday) {
  static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  // Nine characters hold the longest label, such as "Mon 09:05".
  out.reserve(9);
  if (weekday && tm.tm_wday >= 0 && tm.tm_wday < 7) {
    out.append(DAYS[tm.tm_wday]);
    out.push_back(' ');
  }
  put_two(out, tm.tm_hour);
  out.push_back(':');
  put_two(out, tm.tm_min);
  return out;
}

bool same_date(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

Instant utc_now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

}  // namespace

std::string local_time_label(Instant t, Instant now) {
  auto lt = local_tm(t);
  auto ln = local_tm(now);
  if (!lt) return {};
  // The weekday appears when the two local dates differ, and also when now cannot be converted.
  return format(*lt, !ln || !same_date(*lt, *ln));
}

std::string time_label_now(Instant t) { return local_time_label(t, utc_now()); }

std::string clock_label(Instant t) {
  auto lt = local_tm(t);
  return lt ? format(*lt, false) : std::string();
}

std::optional<std::string> seconds_label(std::uint64_t secs) {
  // Checked before the cast, because a larger value would not fit time_t.
  if (secs > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) return std::nullopt;
  auto lt = local_tm(static_cast<std::time_t>(secs));
  if (!lt) return std::nullopt;
  return format(*lt, false);
}

LocalTime to_local_time(Instant t) {
  auto lt = local_tm(t);
  const auto offset = seconds(lt ? lt->tm_gmtoff : 0);
  // Uses the offset in force at t itself, so daylight saving follows the instant and not today.
  // With an offset of 3600, 23:30 UTC becomes 00:30 on the next day.
  return LocalTime(t.time_since_epoch() + offset);
}

LocalTime local_now() { return to_local_time(utc_now()); }

}  // namespace velk::desktop
