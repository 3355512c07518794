#include "velk/chat/chat.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "chat/handlers.hpp"
#include "velk/chat/body.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;
using detail::wire_target;
using irc::to_ascii_lowercase;

using detail::eq_ci;

// Less than by (kind, ASCII-lower-cased name), without allocating.
bool sorts_before(ConversationKind kind, std::string_view lowered, const Conversation& c) {
  if (kind != c.kind) return kind < c.kind;
  const std::size_t n = std::min(lowered.size(), c.name.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char a = lowered[i];
    char b = c.name[i];
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
  }
  return lowered.size() < c.name.size();
}

// An agent sub-conversation: no channel, "nick/session".
bool is_sub_conversation(std::string_view name) { return irc::split_session_name(name).has_value(); }

}  // namespace

// ---- records --------------------------------------------------------------

ChatOptions ChatOptions::desktop(bool auto_open) {
  ChatOptions o;
  o.name = "vd";
  o.client = "desktop";
  o.history_page = 100;
  o.history_fill = 40;
  o.max_messages = 2000;
  o.working_in_channels = false;
  o.auto_open = auto_open;
  o.typing = true;
  o.list_channels = true;
  return o;
}

void remove_typer(std::vector<TyperEntry>& typers, std::string_view nick, std::optional<std::string_view> session) {
  std::erase_if(typers, [&](const TyperEntry& t) {
    return eq_ci(t.nick, nick) && t.session.has_value() == session.has_value() && (!session || *t.session == *session);
  });
}

std::string_view source_nick(const std::optional<std::string>& source) {
  if (!source) return {};
  std::string_view s = *source;
  return s.substr(0, s.find('!'));
}

std::optional<Line> markread_query(const Connection& connection, bool read_marker, std::string_view target) {
  if (!connection.is_registered() || !read_marker || is_sub_conversation(target)) return std::nullopt;
  return Line::make("MARKREAD", std::string(target));
}

Line redact_line(std::string_view target, std::string_view msgid, std::optional<std::string_view> reason) {
  Line line = Line::make("REDACT", std::string(target), std::string(msgid));
  if (reason && !reason->empty()) line.params.emplace_back(*reason);
  return line;
}

// ---- the Chat record ------------------------------------------------------

std::optional<std::size_t> detail::named_index(const Chat& chat, std::string_view name, bool server) {
  for (std::size_t i = 0; i < chat.conversations.size(); ++i) {
    const Conversation& c = chat.conversations[i];
    if ((c.kind == ConversationKind::Server) == server && c.is_named(name)) return i;
  }
  return std::nullopt;
}

Chat Chat::with_options(std::string nick, std::string server, std::vector<std::string> autojoin, ChatOptions options) {
  Chat chat;
  chat.options = std::move(options);
  chat.nick = std::move(nick);
  chat.server = std::move(server);
  chat.autojoin = std::move(autojoin);
  chat.conversations.emplace_back(chat.server, ConversationKind::Server);
  chat.clock = [] { return UtcTime::now(); };
  return chat;
}

const Conversation* Chat::conversation(std::string_view name) const {
  const auto index = conversation_index(name);
  return index ? &conversations[*index] : nullptr;
}

Conversation* Chat::conversation(std::string_view name) {
  return const_cast<Conversation*>(std::as_const(*this).conversation(name));
}

std::optional<std::size_t> Chat::conversation_index(std::string_view name) const {
  // A channel or a person of the server conversation's name comes first.
  if (auto found = detail::named_index(*this, name, false)) return found;
  return detail::named_index(*this, name, true);
}

std::size_t Chat::ensure_conversation(std::string_view name, ConversationKind kind) {
  if (auto found = detail::named_index(*this, name, kind == ConversationKind::Server)) return *found;
  const std::string lowered = to_ascii_lowercase(name);
  auto it = std::upper_bound(conversations.begin(), conversations.end(), 0,
                             [&](int, const Conversation& c) { return sorts_before(kind, lowered, c); });
  const auto pos = static_cast<std::size_t>(it - conversations.begin());
  const bool was_empty = conversations.empty();
  conversations.insert(it, Conversation(std::string(name), kind));
  if (!was_empty && current >= pos) ++current;
  return pos;
}

std::size_t Chat::ensure_sub_conversation(std::string_view peer, std::string_view session) {
  const std::string name = fmt::format("{}/{}", peer, session);
  if (auto found = conversation_index(name)) return *found;
  const std::size_t sub = ensure_conversation(name, ConversationKind::Direct);
  const auto peer_index = conversation_index(peer);
  if (!peer_index) return sub;
  Conversation& from = conversations[*peer_index];
  from.merge_history(options.max_messages);
  Messages kept;
  std::vector<ChatMessage> moved;
  for (ChatMessage& m : from.messages) {
    std::optional<std::string> rest;
    if (m.kind.get<MessageKind::Text>() && eq_ci(m.sender, nick)) rest = agent_command_text(*m.kind.text(), session);
    if (rest) {
      m.kind = MessageKind::Text{std::move(*rest)};
      m.formatted.reset();
      moved.push_back(std::move(m));
    } else {
      kept.push_back(std::move(m));
    }
  }
  from.messages = std::move(kept);
  if (!moved.empty()) {
    ++from.changes;
    ++from.reshuffles;
  }
  for (ChatMessage& m : moved) conversations[sub].insert_message(std::move(m), options.max_messages);
  return sub;
}

void Chat::record_message(std::size_t index, ChatMessage&& message) {
  Conversation& c = conversations[index];
  if (auto it = typers.empty() ? typers.end() : typers.find(to_ascii_lowercase(c.name)); it != typers.end()) {
    std::erase_if(it->second, [&](const TyperEntry& t) { return eq_ci(t.nick, message.sender); });
  }
  bool unread = false;
  bool notify = false;
  if (!eq_ci(message.sender, nick)) {
    unread = c.read_marker ? message.time > *c.read_marker : !message.history;
    notify = !message.history && (!notify_filter || notify_filter(c.name, message));
  }
  const bool mention = message.mention;
  // The notification's copy is queued in place first and taken back when the
  // entry is refused.
  if (notify) notifications.emplace_back(c.name, message);
  // A history batch's messages are merged in one pass when it ends.
  const bool held = message.history;
  if (!(held ? c.hold_history(std::move(message), options.max_messages)
             : c.insert_message(std::move(message), options.max_messages))) {
    if (notify) notifications.pop_back();
    return;
  }
  if (held) history_held = true;
  if (unread && index != current) {
    ++c.unread;
    if (mention) ++c.unread_mentions;
  }
}

bool Chat::insert_at(std::size_t index, ChatMessage message) {
  return conversations[index].insert_message(std::move(message), options.max_messages);
}

void Chat::push_info(std::string text) {
  if (current >= conversations.size()) return;
  ChatMessage m;
  m.kind = MessageKind::Info{std::move(text)};
  m.time = clock();
  insert_at(current, std::move(m));
}

bool Chat::has_member_at(std::size_t index, std::string_view member) const {
  return index < conversations.size() && conversations[index].has_member(member);
}

const std::string* Chat::realname(std::string_view of) const {
  auto it = realnames.find(to_ascii_lowercase(of));
  return it == realnames.end() ? nullptr : &it->second;
}

bool Chat::is_own_agent(std::string_view agent) const {
  const std::string* owner = realname(agent);
  const auto split = irc::agent_suffix(agent, owner ? std::string_view(*owner) : std::string_view(nick));
  return split && eq_ci(split->first, nick);
}

std::string Chat::agent_label(std::string_view agent) const {
  const std::string* owner = realname(agent);
  const auto split = irc::agent_suffix(agent, owner ? std::string_view(*owner) : std::string_view(nick));
  if (!split) return std::string(agent);
  return fmt::format("{} \u00B7 {}", split->first, split->second);
}

std::vector<std::string> Chat::take_changed(std::string_view name) {
  Conversation* c = conversation(name);
  if (!c) return {};
  std::vector<std::string> out(std::make_move_iterator(c->changed_msgids.begin()),
                               std::make_move_iterator(c->changed_msgids.end()));
  c->changed_msgids.clear();
  return out;
}

void detail::merge_held_history(Chat& chat) {
  if (!chat.history_held) return;
  chat.history_held = false;
  for (Conversation& c : chat.conversations) c.merge_history(chat.options.max_messages);
}

void Chat::go_offline(std::string problem) {
  detail::merge_held_history(*this);
  connection = Connection{Connection::Offline{}};
  debug_logging = proto::DebugLogging::none;
  status.link = Link{Link::Lost{std::move(problem)}};
  presence.go_offline();
  history_batches.clear();
  history_requests.clear();
  history_records.clear();
  away.clear();
  away_request = AwayRequest::None;
  latest_working.clear();
  owed_read_markers.clear();
  for (Conversation& c : conversations) {
    if (c.kind == ConversationKind::Channel) {
      c.joined = false;
      c.members.clear();
    }
  }
}

void Chat::clear_problem() { status.link = Link{Link::Idle{}}; }

std::vector<Line> Chat::on_registered(const RegistrationSummary& summary) {
  nick = summary.nick;
  listing.clear();
  history_batches.clear();
  target_batches.clear();
  history_requests.clear();
  history_records.clear();
  multiline = line::MultilineAssembler(summary.multiline);
  connection = Connection{Connection::Registered{summary}};
  for (Conversation& c : conversations) {
    if (c.kind == ConversationKind::Channel) {
      c.joined = false;
      c.members.clear();
    }
  }
  status.link = Link{Link::Registered{}};
  return detail::registration_follow_ups(*this, summary);
}

// ---- reactions, redaction and read markers --------------------------------

std::vector<Line> Chat::react(std::string_view target, std::string_view msgid, std::string_view emoji) const {
  bool unreact = false;
  if (const Conversation* c = conversation(target)) {
    for (const Reaction& r : c->reactions_of(msgid)) {
      if (r.emoji == emoji && r.has_nick(nick)) unreact = true;
    }
  }
  Line line = Line::make("TAGMSG", std::string(wire_target(target)));
  line.tags.push_back({unreact ? "+draft/unreact" : "+draft/react", std::string(emoji)});
  line.tags.push_back({"+draft/reply", std::string(msgid)});
  return {std::move(line)};
}

std::vector<Line> Chat::redact(std::string_view target, std::string_view msgid,
                               std::optional<std::string_view> reason) const {
  return {redact_line(wire_target(target), msgid, reason)};
}

std::optional<UtcTime> detail::read_marker_due(const Chat& chat, std::size_t index) {
  const RegistrationSummary* summary = chat.connection.summary();
  if (!summary || !summary->read_marker || index >= chat.conversations.size()) return std::nullopt;
  const Conversation& c = chat.conversations[index];
  if (c.kind == ConversationKind::Server) return std::nullopt;
  auto newest = std::find_if(c.messages.rbegin(), c.messages.rend(), [](const ChatMessage& m) { return m.msgid; });
  if (newest == c.messages.rend() || (c.read_marker && *c.read_marker >= newest->time)) return std::nullopt;
  // The name's check last: usually nothing new is there to mark.
  if (is_sub_conversation(c.name)) return std::nullopt;
  return newest->time;
}

namespace {

std::vector<Line> marker_line(Conversation& c, const UtcTime& time, std::string_view own_nick) {
  if (!c.mark_read_to(time, own_nick)) return {};
  return {Line::make("MARKREAD", c.name, "timestamp=" + proto::format_rfc3339_millis(time))};
}

}  // namespace

std::vector<Line> Chat::read_marker_line(std::size_t index) {
  const std::optional<UtcTime> time = detail::read_marker_due(*this, index);
  if (!time) return {};
  return marker_line(conversations[index], *time, nick);
}

void detail::owe_read_marker(Chat& chat, std::size_t index) {
  // A burst into one conversation: its marker is owed already, at least as
  // late as the newest entry, so nothing would change.
  if (index < chat.conversations.size() && !chat.owed_read_markers.empty()) {
    const Conversation& c = chat.conversations[index];
    const auto& [owed, at] = chat.owed_read_markers.back();
    if (!c.messages.empty() && c.messages.back().time <= at && owed == c.name) return;
  }
  const std::optional<UtcTime> time = read_marker_due(chat, index);
  if (!time) return;
  const std::string& name = chat.conversations[index].name;
  for (auto& [owed, at] : chat.owed_read_markers) {
    // Usually the very name: compared exactly first.
    if (owed != name && !eq_ci(owed, name)) continue;
    at = std::max(at, *time);
    return;
  }
  chat.owed_read_markers.emplace_back(name, *time);
}

std::vector<Line> Chat::take_read_markers() {
  std::vector<Line> out;
  for (auto& [name, time] : std::exchange(owed_read_markers, {})) {
    if (!connection.is_registered()) break;
    const auto index = detail::named_index(*this, name, false);
    if (!index) continue;
    for (Line& l : marker_line(conversations[*index], time, nick)) out.push_back(std::move(l));
  }
  return out;
}

std::vector<Line> Chat::open_conversation(std::size_t index) {
  if (index >= conversations.size()) return {};
  first_unread = first_unread_of(conversations[index].name);
  current = index;
  auto_opened = false;
  conversations[index].unread = 0;
  conversations[index].unread_mentions = 0;
  return read_marker_line(index);
}

std::vector<Line> Chat::mark_read(std::string_view name) {
  const auto index = conversation_index(name);
  if (!index) return {};
  if (*index == current) first_unread.reset();
  conversations[*index].unread = 0;
  conversations[*index].unread_mentions = 0;
  return read_marker_line(*index);
}

std::vector<Line> Chat::mark_all_read() {
  first_unread.reset();
  std::vector<Line> out;
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    conversations[i].unread = 0;
    conversations[i].unread_mentions = 0;
    for (Line& l : read_marker_line(i)) out.push_back(std::move(l));
  }
  return out;
}

// ---- unread figures -------------------------------------------------------

NotifyLevel Chat::notify_level(std::string_view name) const {
  auto it = notify_levels.find(to_ascii_lowercase(name));
  return it == notify_levels.end() ? NotifyLevel::Default : it->second;
}

bool Chat::is_snoozed(std::string_view name) const {
  auto it = snoozed.find(to_ascii_lowercase(name));
  if (it == snoozed.end()) return false;
  if (!it->second) return true;
  const std::int64_t now = clock().unix_seconds();
  return now < 0 || static_cast<std::uint64_t>(now) < *it->second;
}

std::uint64_t Chat::unread_count(std::string_view name) const {
  if (notify_level(name) == NotifyLevel::Mute) return 0;
  const Conversation* c = conversation(name);
  return c ? c->shown_unread() : 0;
}

std::uint64_t Chat::unread_total() const {
  std::uint64_t total = 0;
  for (const Conversation& c : conversations) total += unread_count(c.name);
  return total;
}

std::optional<std::string> Chat::first_unread_of(std::string_view name) const {
  const Conversation* c = conversation(name);
  if (!c || c->unread == 0) return std::nullopt;
  if (!c->read_marker) {
    std::vector<const ChatMessage*> candidates;
    for (const ChatMessage& m : c->messages) {
      if (is_unread_candidate(m, nick)) candidates.push_back(&m);
    }
    if (candidates.size() < c->unread) return std::nullopt;
    for (std::size_t i = candidates.size() - c->unread; i < candidates.size(); ++i) {
      if (candidates[i]->msgid) return candidates[i]->msgid;
    }
    return std::nullopt;
  }
  for (const ChatMessage* m : c->unread_messages(*c->read_marker, nick)) {
    if (m->msgid) return m->msgid;
  }
  return std::nullopt;
}

std::uint64_t Chat::unread(const std::vector<std::string>& names) const {
  std::uint64_t total = 0;
  for (const std::string& n : names) total += unread_count(n);
  return total;
}

bool Chat::has_unread(const std::vector<std::string>& names) const {
  return std::ranges::any_of(names, [&](const std::string& n) {
    const Conversation* c = conversation(n);
    return c && c->unread > 0 && !is_snoozed(n);
  });
}

// ---- recent events and line builders --------------------------------------

void Chat::record_event(const UtcTime& time, std::string who, std::string text) {
  if (text.empty()) return;
  status.events.push_back(RecentEvent{std::move(who), std::move(text), time});
  while (status.events.size() > RECENT_EVENTS_MAX) status.events.pop_front();
}

std::optional<RecentEvent> recent_event(const std::deque<RecentEvent>& log, const UtcTime& now) {
  if (log.empty()) return std::nullopt;
  if (now.nanos_since(log.back().time) >= RECENT_EVENT_SECONDS * 1'000'000'000) return std::nullopt;
  return log.back();
}

std::string recent_event_text(const RecentEvent& event) {
  return event.who.empty() ? event.text : fmt::format("{}: {}", event.who, event.text);
}

std::vector<Line> Chat::join_lines(const std::vector<std::string>& names) {
  std::vector<Line> out;
  std::string param;
  for (const std::string& name : names) {
    if (!param.empty() && param.size() + 1 + name.size() > 400) {
      out.push_back(Line::make("JOIN", std::move(param)));
      param.clear();
    }
    if (!param.empty()) param += ',';
    param += name;
  }
  if (!param.empty()) out.push_back(Line::make("JOIN", std::move(param)));
  return out;
}

std::vector<Line> Chat::away_line(const std::optional<std::string>& message) {
  if (message) return {Line::make("AWAY", *message)};
  return {Line::make("AWAY")};
}

// ---- guests ---------------------------------------------------------------

bool Chat::is_guest(std::string_view who) const {
  auto it = accounts.find(to_ascii_lowercase(who));
  if (it == accounts.end()) return false;
  proto::KnownPerson known;
  if (it->second) known.account = *it->second;
  return proto::is_guest_name(who, known);
}

bool Chat::is_person(std::string_view who) const {
  if (is_guest(who)) return false;
  if (const std::string* real = realname(who)) return !irc::agent_suffix(who, *real).has_value();
  return who.find('-') == std::string_view::npos;
}

bool Chat::user_is_person() const { return is_person(nick); }

std::string Chat::guest_label(std::string_view guest) const {
  if (const std::string* real = realname(guest)) {
    const std::string_view trimmed = unicode::trim(*real);
    if (!trimmed.empty() && trimmed != vendor::GUEST_REALNAME) return std::string(trimmed);
  }
  if (const Conversation* c = conversation(guest)) {
    if (auto email = support_state(c->messages, guest).email) return *email;
  }
  return chat::guest_label(guest);
}

std::string guest_label(std::string_view nick) {
  if (nick.size() <= 6 || irc::is_continuation(nick[6])) return "Guest";
  const std::string_view rest = nick.substr(6);
  std::size_t pos = 0;
  for (int n = 0; n < 4 && pos < rest.size(); ++n) unicode::next_scalar(rest, pos);
  return fmt::format("Guest {}", rest.substr(0, pos));
}

SupportState support_state(const Messages& messages, std::string_view guest) {
  SupportState s;
  for (const ChatMessage& m : messages) {
    if (const std::string* text = m.kind.text()) {
      s.last_text = std::pair(*text, m.time);
      s.last_from_guest = eq_ci(m.sender, guest);
      if (s.last_from_guest) s.closed = false;
      continue;
    }
    const auto* support = m.kind.get<MessageKind::Support>();
    if (!support) continue;
    std::visit(
        [&](const auto& tag) {
          using T = std::decay_t<decltype(tag)>;
          if constexpr (std::is_same_v<T, proto::SupportTag::Opened>) {
            if (!s.opened_by) s.opened_by = m.sender;
          } else if constexpr (std::is_same_v<T, proto::SupportTag::Assigned>) {
            s.assignee = tag.nick;
          } else if constexpr (std::is_same_v<T, proto::SupportTag::Email>) {
            s.email = tag.text;
          } else if constexpr (std::is_same_v<T, proto::SupportTag::Closed>) {
            s.closed = true;
          }
        },
        support->tag.value());
  }
  return s;
}

std::string support_event_text(std::string_view actor, const proto::SupportTag& tag, std::string_view guest) {
  return std::visit(
      [&](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, proto::SupportTag::Opened>) {
          return fmt::format("{} opened this conversation", actor);
        } else if constexpr (std::is_same_v<T, proto::SupportTag::Assigned>) {
          return fmt::format("{} assigned this to {}", actor, t.nick);
        } else if constexpr (std::is_same_v<T, proto::SupportTag::Closed>) {
          return fmt::format("{} closed this", actor);
        } else if constexpr (std::is_same_v<T, proto::SupportTag::Email>) {
          return fmt::format("{} left an email", guest);
        } else {
          return fmt::format("{} joined", t.nick);
        }
      },
      tag.value());
}

// ---- presence -------------------------------------------------------------

std::vector<PathOverlap> Chat::overlaps(std::string_view channel) const { return presence.overlaps(channel); }

std::optional<UtcTime> Chat::last_activity(std::string_view name) const {
  std::optional<UtcTime> latest;
  if (const Conversation* c = conversation(name)) latest = c->last_message_time();
  if (auto it = target_activity.find(to_ascii_lowercase(name)); it != target_activity.end()) {
    if (!latest || it->second > *latest) latest = it->second;
  }
  return latest;
}

}  // namespace velk::chat
