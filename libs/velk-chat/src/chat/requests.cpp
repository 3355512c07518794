/*
 * Builds the IRC lines that open, join and leave conversations, set the away state, list channels
 * and fetch history. The methods hand the lines back to the caller instead of sending them, and
 * most also update Chat's own state first, such as the left set, open_on_join, the away request or
 * history_requests. Message history is asked for through request_latest, or through
 * request_catch_up when a held message id can serve as the anchor. registration_follow_ups strings
 * these calls together once a connection is registered.
 */
#include <algorithm>

#include <fmt/format.h>

#include "chat/handlers.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;
using detail::wire_target;
using irc::split_session_name;
using proto::unicode::eq_ignore_ascii_case;

constexpr std::int64_t kTargetsWindowSeconds = 2'592'000;  // 30 days

bool counts_as_held(const ChatMessage& m) {
  using K = MessageKind;
  if (m.kind.get<K::Text>() || m.kind.get<K::Action>() || m.kind.get<K::Notice>()) return true;
  // An agent message counts when its event is text or a file; its other events add nothing to the
  // total.
  const proto::Message* agent = m.kind.agent();
  return agent && (agent->event.get<proto::Event::Text>() || agent->event.get<proto::Event::File>());
}

Line chathistory_latest(std::string_view target, std::string anchor, std::uint64_t page) {
  return Line::make("CHATHISTORY", "LATEST", std::string(target), std::move(anchor), std::to_string(page));
}

}  // namespace

// Adds up the conversations whose wire target equals the given one, ignoring case, so several
// conversations that share a target are counted together.
std::uint64_t Chat::held_messages(std::string_view target) const {
  std::uint64_t held = 0;
  for (const Conversation& c : conversations) {
    if (!eq_ignore_ascii_case(wire_target(c.name), target)) continue;
    for (const ChatMessage& m : c.messages) held += counts_as_held(m) ? 1 : 0;
  }
  return held;
}

std::vector<Line> Chat::open(std::string_view name) {
  if (irc::is_channel_name(name)) return join({std::string(name)});
  // Must be read before the ensure calls below, which create the conversation and would hide that
  // it is new.
  const bool existed = detail::named_index(*this, name, false).has_value();
  const auto sub = split_session_name(name);
  const std::size_t index =
      sub ? ensure_sub_conversation(sub->first, sub->second) : ensure_conversation(name, ConversationKind::Direct);
  std::vector<Line> lines = open_conversation(index);
  if (existed) return lines;
  if (const RegistrationSummary* summary = connection.summary()) {
    // A session name asks for history under its first part, and sends no MARKREAD.
    if (summary->history) lines.push_back(request_latest(sub ? sub->first : name));
    if (summary->read_marker && !sub) lines.push_back(Line::make("MARKREAD", std::string(name)));
  }
  return lines;
}

std::vector<Line> Chat::join(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // Takes back an earlier part() of the same name, which stored the same lowercased key.
  for (const std::string& name : names) left.erase(to_ascii_lowercase(name));
  std::vector<Line> lines;
  const Conversation* first = conversation(names.front());
  if (first && first->joined) {
    lines = open_conversation(*conversation_index(names.front()));
  } else {
    // Not joined yet, so the name is remembered instead of opened. The other names in the list are
    // joined without being opened or remembered here.
    open_on_join = names.front();
  }
  std::vector<std::string> to_join;
  for (const std::string& name : names) {
    const Conversation* c = conversation(name);
    if (!c || !c->joined) to_join.push_back(name);
  }
  for (Line& l : join_lines(to_join)) lines.push_back(std::move(l));
  return lines;
}

std::vector<Line> Chat::part(std::string_view name, std::optional<std::string_view> message) {
  left.insert(to_ascii_lowercase(name));
  if (message) return {Line::make("PART", std::string(name), std::string(*message))};
  return {Line::make("PART", std::string(name))};
}

std::vector<Line> Chat::set_away(std::optional<std::string_view> message) {
  away_request = message ? AwayRequest::Away : AwayRequest::Back;
  // An empty message is stored as "away", so own_away is either absent or holds some text.
  // registration_follow_ups announces it again from here.
  status.own_away = message ? std::optional<std::string>(message->empty() ? "away" : std::string(*message))
                            : std::nullopt;
  return away_line(status.own_away);
}

std::optional<std::string> Chat::away_message(std::string_view who) const {
  auto it = away.find(to_ascii_lowercase(who));
  if (it == away.end()) return std::nullopt;
  return it->second;
}

std::vector<Line> Chat::request_channel_list() const {
  if (!connection.is_registered() || !options.list_channels) return {};
  return {Line::make("LIST")};
}

Line Chat::request_latest(std::string_view target) {
  // Replaces an earlier request for the same target, whatever its letter case. No message id is
  // stored, matching the "*" anchor sent below.
  history_requests.insert_or_assign(to_ascii_lowercase(target), HistoryRequest{std::nullopt, 1});
  return chathistory_latest(target, "*", options.history_page);
}

Line Chat::request_catch_up(std::string_view target) {
  const ChatMessage* newest = nullptr;
  for (const Conversation& c : conversations) {
    if (!eq_ignore_ascii_case(wire_target(c.name), target)) continue;
    // Walks back to the last message that has an id, since one without an id cannot be an anchor.
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
      if (!it->msgid) continue;
      // Of two conversations sharing the target, with last ids at 10:00 and 10:05, the 10:05 one
      // becomes the anchor. On equal times the later conversation wins.
      if (!newest || it->time >= newest->time) newest = &*it;
      break;
    }
  }
  if (!newest) return request_latest(target);
  history_requests.insert_or_assign(to_ascii_lowercase(target), HistoryRequest{newest->msgid, 1});
  return chathistory_latest(target, "msgid=" + *newest->msgid, options.history_page);
}

std::vector<Line> detail::registration_follow_ups(Chat& chat, const RegistrationSummary& summary) {
  std::vector<Line> lines;
  auto append = [&](std::vector<Line> more) {
    for (Line& l : more) lines.push_back(std::move(l));
  };
  // With channel listing on, LIST goes out in place of the autojoin.
  if (chat.options.list_channels)
    lines.push_back(Line::make("LIST"));
  else
    append(chat.join(chat.autojoin));
  if (summary.metadata)
    lines.push_back(Line::make("METADATA", "*", "SUB", std::string(vendor::SIGNED_IN_KEY), "display-name", "avatar"));
  if (chat.status.own_away) {
    chat.away_request = AwayRequest::Away;
    append(chat.away_line(chat.status.own_away));
  }
  if (summary.history) {
    const UtcTime now = chat.clock();
    // 2,592,000 seconds times 1,000,000,000 is about 2.6e15 nanoseconds, well inside 64 bits.
    const UtcTime from = now.plus_nanos(-kTargetsWindowSeconds * 1'000'000'000);
    lines.push_back(Line::make("CHATHISTORY", "TARGETS", "timestamp=" + proto::format_rfc3339_millis(from),
                               "timestamp=" + proto::format_rfc3339_millis(now), "50"));
    std::vector<std::string> taken;
    std::vector<std::string> targets;
    for (const Conversation& c : chat.conversations) {
      if (c.kind != ConversationKind::Direct) continue;
      std::string_view target = wire_target(c.name);
      // Sessions of one name share a wire target, so without this check the same history would be
      // requested once per session.
      if (std::ranges::any_of(targets, [&](const std::string& t) { return eq_ignore_ascii_case(t, target); }))
        continue;
      targets.emplace_back(target);
    }
    for (const std::string& target : targets) lines.push_back(chat.request_catch_up(target));
  }
  // Session conversations are left out here, as in open().
  if (summary.read_marker) {
    for (const Conversation& c : chat.conversations)
      if (c.kind == ConversationKind::Direct && !split_session_name(c.name)) lines.push_back(Line::make("MARKREAD", c.name));
  }
  return lines;
}

}  // namespace velk::chat
