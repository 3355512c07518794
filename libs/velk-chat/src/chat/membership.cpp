// JOIN, PART, KICK, QUIT, NICK and INVITE: who is in which conversation.

#include <fmt/format.h>

#include <algorithm>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;

using detail::eq_ci;

using detail::param;

std::optional<std::string> non_empty(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Moves the entry of `from` to `to`, replacing what `to` held.
template <class Map>
void move_key(Map& map, const std::string& from, const std::string& to) {
  if (from == to) return;
  auto node = map.extract(from);
  if (node.empty()) return;
  map.insert_or_assign(to, std::move(node.mapped()));
}

}  // namespace

ChatMessage Chat::membership_entry(const Line& line, std::string_view sender, MessageKind kind) const {
  ChatMessage m;
  m.sender = std::string(sender);
  if (auto msgid = line.tag("msgid")) m.msgid = std::string(*msgid);
  m.kind = std::move(kind);
  m.time = line_time(line);
  return m;
}

// ---- JOIN -----------------------------------------------------------------

std::vector<Line> Chat::handle_join(const Line& line) {
  const std::string_view actor = source_nick(line.source);
  const std::string_view channel = param(line, 0);
  if (line.params.size() >= 3) {
    const std::string key = to_ascii_lowercase(actor);
    realnames.insert_or_assign(key, line.params[2]);
    accounts.insert_or_assign(key, line.params[1] == "*" ? std::nullopt : std::optional(line.params[1]));
  }
  if (!eq_ci(actor, nick)) {
    if (auto index = conversation_index(channel)) {
      conversations[*index].apply_prefixes(actor);
      insert_at(*index, membership_entry(line, actor, MessageKind::Join{}));
    }
    return {};
  }
  if (channel.empty()) return {};

  const std::size_t index = ensure_conversation(channel, ConversationKind::Channel);
  Conversation& c = conversations[index];
  const bool was_joined = c.joined;
  c.joined = true;
  c.members.clear();
  c.apply_prefixes(nick);

  std::vector<Line> out;
  const bool asked = open_on_join && eq_ci(*open_on_join, c.name);
  const bool automatic = !asked && !was_joined && options.auto_open && !irc::is_group_name(c.name) &&
                         (conversations[current].kind == ConversationKind::Server ||
                          (auto_opened && index < current));
  if (asked || automatic) {
    open_on_join.reset();
    out = open_conversation(index);
    auto_opened = automatic;
  }
  if (auto invited = group_invites.find(to_ascii_lowercase(channel)); invited != group_invites.end()) {
    const std::vector<std::string> invitees = std::move(invited->second);
    group_invites.erase(invited);
    for (Line& l : group_setup_lines(channel, invitees)) out.push_back(std::move(l));
  }
  out.push_back(Line::make("WHO", std::string(channel), fmt::format("%tnfar,{}", 42)));
  if (const RegistrationSummary* summary = connection.summary(); summary && summary->history) {
    out.push_back(request_catch_up(channel));
  }
  return out;
}

// ---- PART, KICK and QUIT --------------------------------------------------

std::vector<Line> Chat::handle_part(const Line& line) {
  const std::string_view actor = source_nick(line.source);
  const std::string_view channel = param(line, 0);
  presence.remove_member(channel, actor);
  const auto index = conversation_index(channel);
  if (!index) return {};
  Conversation& c = conversations[*index];
  if (eq_ci(actor, nick)) {
    c.joined = false;
    c.members.clear();
  } else if (!c.remove_member(actor)) {
    return {};
  }
  insert_at(*index, membership_entry(line, actor, MessageKind::Part{non_empty(param(line, 1))}));
  return {};
}

std::vector<Line> Chat::handle_kick(const Line& line) {
  const std::string_view channel = param(line, 0);
  const std::string_view kicked = param(line, 1);
  presence.remove_member(channel, kicked);
  const auto index = conversation_index(channel);
  if (!index) return {};
  Conversation& c = conversations[*index];
  if (eq_ci(kicked, nick)) {
    c.joined = false;
    c.members.clear();
  } else {
    c.remove_member(kicked);
  }
  insert_at(*index, membership_entry(line, source_nick(line.source),
                                     MessageKind::Kick{std::string(kicked), non_empty(param(line, 2))}));
  return {};
}

std::vector<Line> Chat::handle_quit(const Line& line) {
  const std::string_view actor = source_nick(line.source);
  presence.remove_nick(actor);
  away.erase(to_ascii_lowercase(actor));
  const ChatMessage entry = membership_entry(line, actor, MessageKind::Quit{non_empty(param(line, 0))});
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    Conversation& c = conversations[i];
    const bool member = c.remove_member(actor);
    if (member || (c.kind == ConversationKind::Direct && c.is_named(actor))) insert_at(i, entry);
  }
  return {};
}

// ---- NICK -----------------------------------------------------------------

void Chat::rename_nick(std::string_view old_nick, std::string_view new_nick, const UtcTime& time) {
  // Both may point into a line the caller keeps; copy before `nick` changes.
  const std::string from(old_nick);
  const std::string to(new_nick);
  if (eq_ci(from, nick)) {
    nick = to;
    record_event(time, std::string(), fmt::format("you are now {}", to));
  }
  const std::string from_key = to_ascii_lowercase(from);
  const std::string to_key = to_ascii_lowercase(to);
  move_key(accounts, from_key, to_key);
  move_key(realnames, from_key, to_key);
  move_key(away, from_key, to_key);
  presence.rename(from, to);

  auto entry = [&] {
    ChatMessage m;
    m.sender = from;
    m.kind = MessageKind::Nick{to};
    m.time = time;
    return m;
  };
  std::optional<std::size_t> renamed;
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    Conversation& c = conversations[i];
    if (auto it = c.members.find(from_key); it != c.members.end()) {
      const std::optional<char> prefix = it->second.prefix;
      c.members.erase(it);
      c.members.insert_or_assign(to_key, ChannelMember{to, prefix});
      insert_at(i, entry());
    } else if (c.kind == ConversationKind::Direct && c.is_named(from)) {
      c.name = to;
      insert_at(i, entry());
      renamed = i;
    }
  }
  if (renamed) settle_renamed(*renamed);
}

// The renamed direct conversation moves to its sorted place, or into the
// direct conversation that already has its new name.
void Chat::settle_renamed(std::size_t index) {
  std::optional<std::size_t> existing;
  for (std::size_t j = 0; j < conversations.size(); ++j) {
    if (j != index && conversations[j].kind == ConversationKind::Direct &&
        conversations[j].is_named(conversations[index].name)) {
      existing = j;
    }
  }
  Conversation moved = std::move(conversations[index]);
  conversations.erase(conversations.begin() + static_cast<std::ptrdiff_t>(index));
  const bool was_current = current == index;
  if (current > index) --current;
  if (existing && *existing > index) --*existing;

  if (existing) {
    Conversation& into = conversations[*existing];
    // Reactions first: the cap then trims those of messages it drops.
    for (auto& [msgid, list] : moved.reactions) {
      for (const Reaction& r : list) {
        for (const std::string& who : r.nicks) into.react(msgid, who, r.emoji, true);
      }
    }
    moved.merge_history(options.max_messages);
    for (ChatMessage& m : moved.messages) into.insert_message(std::move(m), options.max_messages);
    for (std::uint64_t id : moved.seen_msgids.order())
      into.seen_msgids.insert_hash(id, options.max_messages * SEEN_MSGIDS_PER_MESSAGE);
    into.unread += moved.unread;
    into.unread_mentions += moved.unread_mentions;
    if (moved.read_marker && (!into.read_marker || *moved.read_marker > *into.read_marker)) {
      into.read_marker = moved.read_marker;
    }
    ++into.reshuffles;
    if (was_current) current = *existing;
    return;
  }

  const auto key = moved.sort_key();
  auto it = std::upper_bound(conversations.begin(), conversations.end(), key,
                             [](const auto& k, const Conversation& c) { return k < c.sort_key(); });
  const auto pos = static_cast<std::size_t>(it - conversations.begin());
  conversations.insert(it, std::move(moved));
  if (was_current) {
    current = pos;
  } else if (current >= pos) {
    ++current;
  }
}

// ---- INVITE ---------------------------------------------------------------

std::vector<Line> Chat::handle_invite(const Line& line, bool history) {
  if (!eq_ci(param(line, 0), nick)) return {};
  const std::string_view inviter = source_nick(line.source);
  const std::string_view channel = param(line, 1);
  if (irc::is_group_name(channel)) {
    const Conversation* c = conversation(channel);
    const bool seen = history && c && c->read_marker && *c->read_marker >= line_time(line);
    if ((c && c->joined) || seen || left.contains(to_ascii_lowercase(channel))) return {};
    // Only a person of the organisation brings the user into a group.
    if (is_person(inviter)) return join_lines({std::string(channel)});
  }
  if (!history) push_info(fmt::format("{} invites you to {}", inviter, channel));
  return {};
}

}  // namespace velk::chat
