#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "velk/chat/chat.hpp"
#include "velk/chat/hash.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;
using proto::unicode::eq_ignore_ascii_case;

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// Nanoseconds since 1970, 0 when they do not fit in a signed 64-bit number.
std::uint64_t unix_nanos(const UtcTime& t) {
  const __int128 total = static_cast<__int128>(t.days) * 86'400'000'000'000 +
                         static_cast<__int128>(t.seconds) * 1'000'000'000 + t.nanos;
  if (total < std::numeric_limits<std::int64_t>::min() || total > std::numeric_limits<std::int64_t>::max()) return 0;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(total));
}

void append_invite(std::vector<Line>& lines, std::string_view group, const std::string& nick) {
  lines.push_back(Line::make("PRIVMSG", "ChanServ", fmt::format("AMODE {} +v {}", group, nick)));
  lines.push_back(Line::make("INVITE", nick, std::string(group)));
}

}  // namespace

std::string group_name(std::uint64_t seed) {
  const HashKey key = random_hash_key();
  char bytes[8];
  std::memcpy(bytes, &seed, 8);
  std::string fed(bytes, 8);
  std::uint64_t h = keyed_hash(key, fed);
  std::string name = "#dm-";
  for (int k = 0; k < 10; ++k) {
    name += kAlphabet[h % 36];
    if (h > 35) {
      h /= 36;
    } else {
      fed.append(bytes, 8);
      h = keyed_hash(key, fed);
    }
  }
  return name;
}

std::vector<std::string> Chat::check_invitees(const std::vector<std::string>& nicks) {
  std::vector<std::string> accepted;
  for (const std::string& who : nicks) {
    if (eq_ignore_ascii_case(who, nick)) continue;
    const std::string* real = realname(who);
    const bool machine = real ? irc::agent_suffix(who, *real).has_value() : who.find('-') != std::string::npos;
    if (machine) {
      push_info(fmt::format("{} is a machine: it never joins a group, and its agents hear only its owner. Add its "
                            "owner, or message its agents in their conversation",
                            who));
      continue;
    }
    if (!real && !conversation(who) &&
        std::ranges::none_of(conversations, [&](const Conversation& c) { return c.has_member(who); }))
      push_info(fmt::format("{} isn't anywhere you are: they'll join once they're on, if that's someone's account", who));
    accepted.push_back(who);
  }
  return accepted;
}

std::vector<Line> Chat::create_group(const std::vector<std::string>& nicks) {
  std::vector<std::string> accepted = check_invitees(nicks);
  if (accepted.empty()) {
    push_info("a group needs someone else in it: /group <nick> <nick>\u2026");
    return {};
  }
  ++group_counter;
  const std::string name = group_name(unix_nanos(clock()) ^ group_counter);
  group_members.insert_or_assign(name, accepted);
  group_invites.insert_or_assign(name, std::move(accepted));
  return join({name});
}

std::vector<Line> Chat::group_invite(std::string_view group, const std::vector<std::string>& nicks) {
  std::vector<std::string> accepted = check_invitees(nicks);
  std::vector<std::string>& members = group_members[to_ascii_lowercase(group)];
  members.insert(members.end(), accepted.begin(), accepted.end());
  std::vector<Line> lines;
  for (const std::string& who : accepted) append_invite(lines, group, who);
  return lines;
}

std::vector<Line> Chat::group_setup_lines(std::string_view group, const std::vector<std::string>& invitees) const {
  std::vector<Line> lines;
  lines.push_back(Line::make("MODE", std::string(group), "+si"));
  lines.push_back(Line::make("PRIVMSG", "ChanServ", fmt::format("REGISTER {}", group)));
  for (const std::string& who : invitees) append_invite(lines, group, who);
  return lines;
}

}  // namespace velk::chat
