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

constexpr std::size_t kProfilesPerFetch = 200;

// A signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

using detail::param;

}  // namespace

std::vector<std::string> Chat::profiles_to_fetch() {
  std::vector<std::string> nicks;
  for (const Conversation& c : conversations) {
    for (const auto& [key, member] : c.members) {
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
  for (const std::string& n : nicks) profiles_asked.insert(to_ascii_lowercase(n));
  return nicks;
}

void Chat::apply_profiles(const std::map<std::string, proto::Profile>& profiles, std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  for (const auto& [who, profile] : profiles) {
    MetadataEntry& entry = metadata[to_ascii_lowercase(who)];
    if (!entry.display_name) entry.display_name = profile.name;
    if (!entry.avatar && profile.avatar)
      entry.avatar = fmt::format("{}{}?v={}", base, proto::avatar_path(who), *profile.avatar);
  }
}

void Chat::apply_profile(const Line& line) {
  const std::string key = to_ascii_lowercase(param(line, 1));
  if (line.command == "311") {
    realnames.insert_or_assign(key, std::string(param(line, 5)));
  } else if (line.command == "330") {
    std::string_view account = param(line, 2);
    whois[key].account = account.empty() ? std::nullopt : std::optional<std::string>(account);
  } else if (line.command == "317") {
    const UtcTime now = clock();
    WhoisInfo& info = whois[key];
    info.last_active.reset();
    info.signed_on.reset();
    if (line.params.size() > 2) {
      if (auto idle = parse_signed(line.params[2])) {
        // Out of the representable range the moment stays unknown.
        std::int64_t seconds = 0;
        if (!__builtin_sub_overflow(now.unix_seconds(), *idle, &seconds))
          info.last_active = UtcTime::from_unix(seconds, now.nanos);
      }
    }
    if (line.params.size() > 3) {
      if (auto on = parse_signed(line.params[3])) info.signed_on = UtcTime::from_unix(*on);
    }
  }
}

std::vector<Line> whois_line(const Connection& connection, std::string_view nick) {
  if (!connection.is_registered()) return {};
  return {Line::make("WHOIS", std::string(nick))};
}

}  // namespace velk::chat
