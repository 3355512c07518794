/*
 * Keeps what is known about people: fetched profiles, WHOIS answers, and the record of when each
 * was last used. Nicks are picked for fetching and marked as asked, the fetched profiles fill gaps
 * in the metadata, and WHOIS numerics update real names, accounts and times. All of these paths
 * end in trim_people, which bounds the stored entries, so a key is touched before trimming to
 * count as recent.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/media.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;

// Nicks beyond this number are not marked as asked, so a later call can pick them up.
constexpr std::size_t kProfilesPerFetch = 200;

// A signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  // from_chars takes a "-" but not a "+", so a plus is removed by hand. After a plus no minus is
  // accepted: "+5" gives 5, "+-5" gives nothing.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits fails here, although its digits passed the check above.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

using detail::param;

}  // namespace

std::vector<std::string> Chat::profiles_to_fetch() {
  std::vector<std::string> nicks;
  for (const Conversation& c : conversations) {
    for (const auto& [key, member] : c.members) {
      // Skips people whose metadata is held or whose profile was asked for already. Since trimming
      // erases both together, a dropped person can be asked for again.
      if (metadata.contains(key) || profiles_asked.contains(key)) continue;
      nicks.push_back(member.nick);
    }
  }
  std::ranges::sort(nicks);
  auto last = std::unique(nicks.begin(), nicks.end(), [](const std::string& a, const std::string& b) {
    return proto::unicode::eq_ignore_ascii_case(a, b);
  });
  nicks.erase(last, nicks.end());
  if (nicks.size() > kProfilesPerFetch) nicks.resize(kProfilesPerFetch);
  for (const std::string& n : nicks) {
    std::string key = to_ascii_lowercase(n);
    touch_person(key);
    profiles_asked.insert(std::move(key));
  }
  trim_people();
  return nicks;
}

void Chat::apply_profiles(const std::map<std::string, proto::Profile>& profiles, std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  for (const auto& [who, profile] : profiles) {
    const std::string key = to_ascii_lowercase(who);
    touch_person(key);
    // The entry is created even if the profile has nothing to add, which also keeps
    // profiles_to_fetch from choosing the person again.
    MetadataEntry& entry = metadata[key];
    // Only empty fields are filled, so a value already set through METADATA is not overwritten by
    // the fetched one.
    if (!entry.display_name) entry.display_name = profile.name;
    if (!entry.avatar && profile.avatar)
      entry.avatar = fmt::format("{}{}?v={}", base, proto::avatar_path(who), *profile.avatar);
  }
  trim_people();
}

// Uses a counter instead of the time: a higher number means more recent use, and no two touches
// share one.
void Chat::touch_person(std::string_view key) const { people_used.insert_or_assign(std::string(key), ++people_clock); }

// Drops the least recently used people who are in no conversation. Members are neither dropped nor
// counted against the bound.
void Chat::trim_people() {
  // Most calls end here. The limit is set after each trim to the members plus the bound plus a
  // sixteenth of it, so the sorting below does not run again for each new entry.
  if (std::max(metadata.size(), profiles_asked.size()) <= people_trim_at && whois.size() <= people_trim_at) return;
  HashSet members;
  for (const Conversation& c : conversations) {
    for (const auto& [key, member] : c.members) members.insert(key);
  }
  // A key that was never touched counts as 0 and is dropped first.
  const auto used = [&](const std::string& key) {
    auto it = people_used.find(key);
    return it == people_used.end() ? std::uint64_t{0} : it->second;
  };
  // The least recently used first, past the bound.
  const auto overflow = [&](std::vector<std::string> keys) {
    std::erase_if(keys, [&](const std::string& k) { return members.contains(k); });
    if (keys.size() <= MAX_KEPT_PEOPLE) return std::vector<std::string>{};
    std::ranges::sort(keys, [&](const std::string& a, const std::string& b) { return used(a) < used(b); });
    // Returns the keys to remove, not those to keep: after the ascending sort, three keys past the
    // bound leave the three oldest in the list.
    keys.resize(keys.size() - MAX_KEPT_PEOPLE);
    return keys;
  };
  std::vector<std::string> profiled;
  for (const auto& [key, entry] : metadata) profiled.push_back(key);
  // Metadata and asked marks are judged as one list, without counting a key twice, so a person
  // loses both at once.
  for (const std::string& key : profiles_asked) {
    if (!metadata.contains(key)) profiled.push_back(key);
  }
  for (const std::string& key : overflow(std::move(profiled))) {
    metadata.erase(key);
    profiles_asked.erase(key);
  }
  std::vector<std::string> answered;
  for (const auto& [key, info] : whois) answered.push_back(key);
  for (const std::string& key : overflow(std::move(answered))) whois.erase(key);
  // The usage records would otherwise keep growing, so those with nothing left to describe go too.
  std::erase_if(people_used, [&](const auto& entry) {
    return !metadata.contains(entry.first) && !profiles_asked.contains(entry.first) && !whois.contains(entry.first);
  });
  // Trimming again only once as many entries more have come.
  people_trim_at = members.size() + MAX_KEPT_PEOPLE + MAX_KEPT_PEOPLE / 16;
}

// Parameter 1 is the nick the answer is about. The numerics arrive as separate lines, so each
// changes just its own part of what is held.
void Chat::apply_profile(const Line& line) {
  const std::string key = to_ascii_lowercase(param(line, 1));
  if (line.command == "311") {
    realnames.insert_or_assign(key, std::string(param(line, 5)));
  } else if (line.command == "330") {
    std::string_view account = param(line, 2);
    whois[key].account = account.empty() ? std::nullopt : std::optional<std::string>(account);
    touch_person(key);
  } else if (line.command == "317") {
    const UtcTime now = clock();
    touch_person(key);
    WhoisInfo& info = whois[key];
    // Old times are cleared first, so an answer with a missing or unreadable field does not leave
    // a stale one behind.
    info.last_active.reset();
    info.signed_on.reset();
    if (line.params.size() > 2) {
      if (auto idle = parse_signed(line.params[2])) {
        // Out of the representable range the moment stays unknown.
        std::int64_t seconds = 0;
        // The last activity is now minus the idle seconds: 1000 with 300 idle gives 700.
        if (!__builtin_sub_overflow(now.unix_seconds(), *idle, &seconds))
          info.last_active = UtcTime::from_unix(seconds, now.nanos);
      }
    }
    if (line.params.size() > 3) {
      if (auto on = parse_signed(line.params[3])) info.signed_on = UtcTime::from_unix(*on);
    }
  }
  trim_people();
}

// Gives no line before registration is complete, so callers can send the result without checking.
std::vector<Line> whois_line(const Connection& connection, std::string_view nick) {
  if (!connection.is_registered()) return {};
  return {Line::make("WHOIS", std::string(nick))};
}

}  // namespace velk::chat
