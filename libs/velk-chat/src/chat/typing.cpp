/*
 * Keeps track of who is typing in a conversation and builds the line that announces our own
 * typing. typers_now drops stale entries, typing_line words the rest, and send_typing uses
 * typing_sent, the time of the last active line per name, to limit what goes out. Both tables are
 * looked up by the ASCII-lowercased name.
 */
#include <fmt/format.h>

#include "chat/handlers.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/rich/names.hpp"
#include "velk/irc/names.hpp"

namespace velk::chat {
namespace {

constexpr std::int64_t kShownNanos = 6'000'000'000;
constexpr std::int64_t kThrottleNanos = 3'000'000'000;

}  // namespace

std::vector<TyperEntry> Chat::typers_now(std::string_view name) const {
  std::vector<TyperEntry> out;
  auto it = typers.find(irc::to_ascii_lowercase(name));
  if (it == typers.end()) return out;
  const UtcTime now = clock();
  // An entry stamped later than now is kept, so a clock that went back does not hide it.
  for (const TyperEntry& t : it->second)
    if (t.time > now || now.nanos_since(t.time) < kShownNanos) out.push_back(t);
  return out;
}

std::optional<std::string> Chat::typing_line(std::string_view name) const {
  std::vector<std::string> typing;
  std::vector<std::string> thinking;
  for (const TyperEntry& t : typers_now(name)) {
    if (t.session)
      thinking.push_back(*t.session);
    else
      typing.push_back(title(t.nick));
  }
  return typing_text(typing, thinking);
}

std::vector<Line> Chat::send_typing(std::string_view name, bool done) {
  if (!options.typing || !connection.is_registered() || !conversation(name)) return {};
  const UtcTime now = clock();
  const std::string key = irc::to_ascii_lowercase(name);
  std::string_view value;
  if (done) {
    // Done goes out only after an active line, and erasing the record lets the next active go at
    // once.
    if (typing_sent.erase(key) == 0) return {};
    value = "done";
  } else {
    auto it = typing_sent.find(key);
    // A throttled call leaves the old time in place: calls at 0, 2 and 3 seconds send the first
    // and the third.
    if (it != typing_sent.end() && (it->second > now || now.nanos_since(it->second) < kThrottleNanos)) return {};
    typing_sent.insert_or_assign(key, now);
    value = "active";
  }
  Line line = Line::make("TAGMSG", std::string(detail::wire_target(name)));
  line.tags.push_back({"+typing", std::string(value)});
  return {std::move(line)};
}

}  // namespace velk::chat
