// JOIN, PART, KICK, QUIT, NICK and INVITE: who is in which conversation.

#include <fmt/format.h>

#include <algorithm>

#include "chat/handlers.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {
namespace {

using irc::to_ascii_lowercase;

using detail::eq_ci;

using detail::param;

// Keeps a missing or empty reason apart from a real one, so the entry holds no text at all instead
// of an empty one.
std::optional<std::string> non_empty(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Moves the entry of `from` to `to`, replacing what `to` held.
template <class Map>
void move_key(Map& map, const std::string& from, const std::string& to) {
  // A change of case only, such as "Ana" to "ana", leaves the lower-cased key as it is. An absent
  // `from` also changes nothing, and `to` then keeps what it held.
  if (from == to) return;
  auto node = map.extract(from);
  if (node.empty()) return;
  map.insert_or_assign(to, std::move(node.mapped()));
}

}  // namespace

ChatMessage detail::membership_entry(const Chat& chat, const Line& line, std::string_view sender, MessageKind kind) {
  ChatMessage m;
  m.sender = std::string(sender);
  if (auto msgid = line.tag("msgid")) m.msgid = std::string(*msgid);
  m.kind = std::move(kind);
  m.time = chat.line_time(line);
  return m;
}

// ---- JOIN -----------------------------------------------------------------

std::vector<Line> detail::handle_join(Chat& chat, const Line& line) {
  const std::string_view actor = source_nick(line.source);
  const std::string_view channel = param(line, 0);
  // The extended form of JOIN carries the account and the real name after the channel, with "*"
  // for a user who isn't logged in. That case is stored as an empty value, which differs from
  // having no entry for the nick. It is recorded before the channel is looked up, so it holds even
  // if the conversation isn't known.
  if (line.params.size() >= 3) {
    const std::string key = to_ascii_lowercase(actor);
    chat.realnames.insert_or_assign(key, line.params[2]);
    chat.accounts.insert_or_assign(key, line.params[1] == "*" ? std::nullopt : std::optional(line.params[1]));
  }
  if (!eq_ci(actor, chat.nick)) {
    if (auto index = chat.conversation_index(channel)) {
      chat.conversations[*index].apply_prefixes(actor);
      chat.insert_at(*index, detail::membership_entry(chat, line, actor, MessageKind::Join{}));
    }
    return {};
  }
  if (channel.empty()) return {};

  const std::size_t index = chat.ensure_conversation(channel, ConversationKind::Channel);
  Conversation& c = chat.conversations[index];
  // Read before `joined` is set, since the automatic opening below applies only to a channel that
  // wasn't joined before.
  const bool was_joined = c.joined;
  c.joined = true;
  // Starts the member list afresh with just the user, so people from an earlier stay don't linger.
  c.members.clear();
  c.apply_prefixes(chat.nick);

  std::vector<Line> out;
  const bool asked = chat.open_on_join && eq_ci(*chat.open_on_join, c.name);
  // Moves the view only away from the server conversation or from a channel that was itself opened
  // automatically and stands further down. With an automatic opening at position 3, a join at
  // position 1 takes over and one at position 5 doesn't, so the order in which joins arrive
  // matters little. Groups are never opened this way, only when asked for.
  const bool automatic = !asked && !was_joined && chat.options.auto_open && !irc::is_group_name(c.name) &&
                         (chat.conversations[chat.current].kind == ConversationKind::Server ||
                          (chat.auto_opened && index < chat.current));
  if (asked || automatic) {
    chat.open_on_join.reset();
    out = chat.open_conversation(index);
    chat.auto_opened = automatic;
  }
  if (auto invited = chat.group_invites.find(to_ascii_lowercase(channel)); invited != chat.group_invites.end()) {
    // Taken out and erased before the lines are built, so a later rejoin doesn't invite the same
    // people again.
    const std::vector<std::string> invitees = std::move(invited->second);
    chat.group_invites.erase(invited);
    for (Line& l : chat.group_setup_lines(channel, invitees)) out.push_back(std::move(l));
  }
  // A WHOX query: the reply is to carry the query token, nick, flags, account and real name, and
  // 42 is the token that marks replies as belonging to it.
  out.push_back(Line::make("WHO", std::string(channel), fmt::format("%tnfar,{}", 42)));
  if (const RegistrationSummary* summary = chat.connection.summary(); summary && summary->history) {
    out.push_back(chat.request_catch_up(channel));
  }
  return out;
}

// ---- PART, KICK and QUIT --------------------------------------------------

std::vector<Line> detail::handle_part(Chat& chat, const Line& line) {
  const std::string_view actor = source_nick(line.source);
  const std::string_view channel = param(line, 0);
  // Comes before the conversation lookup, so presence is updated even for a channel that has no
  // conversation here.
  chat.presence.remove_member(channel, actor);
  const auto index = chat.conversation_index(channel);
  if (!index) return {};
  Conversation& c = chat.conversations[*index];
  if (eq_ci(actor, chat.nick)) {
    // The user's own part only marks the conversation as left and empties its member list; the
    // conversation and its messages stay. For others, a nick that wasn't a member adds no entry.
    c.joined = false;
    c.members.clear();
  } else if (!c.remove_member(actor)) {
    return {};
  }
  chat.insert_at(*index, detail::membership_entry(chat, line, actor, MessageKind::Part{non_empty(param(line, 1))}));
  return {};
}

std::vector<Line> detail::handle_kick(Chat& chat, const Line& line) {
  const std::string_view channel = param(line, 0);
  const std::string_view kicked = param(line, 1);
  chat.presence.remove_member(channel, kicked);
  const auto index = chat.conversation_index(channel);
  if (!index) return {};
  Conversation& c = chat.conversations[*index];
  if (eq_ci(kicked, chat.nick)) {
    c.joined = false;
    c.members.clear();
  } else {
    c.remove_member(kicked);
  }
  // The sender is the one who kicked; the nick removed is held in the kind. Unlike a part, the
  // entry is added even if that nick wasn't in the member list.
  chat.insert_at(*index, detail::membership_entry(chat, line, source_nick(line.source),
                                     MessageKind::Kick{std::string(kicked), non_empty(param(line, 2))}));
  return {};
}

std::vector<Line> detail::handle_quit(Chat& chat, const Line& line) {
  const std::string_view actor = source_nick(line.source);
  chat.presence.remove_nick(actor);
  chat.away.erase(to_ascii_lowercase(actor));
  const ChatMessage entry = detail::membership_entry(chat, line, actor, MessageKind::Quit{non_empty(param(line, 0))});
  for (std::size_t i = 0; i < chat.conversations.size(); ++i) {
    Conversation& c = chat.conversations[i];
    // A QUIT names no channel, so every conversation is tried. The removal is done on its own line
    // so that it runs for each one; a direct conversation with that nick gets the entry without
    // any membership.
    const bool member = c.remove_member(actor);
    if (member || (c.kind == ConversationKind::Direct && c.is_named(actor))) chat.insert_at(i, entry);
  }
  return {};
}

// ---- NICK -----------------------------------------------------------------

void Chat::rename_nick(std::string_view old_nick, std::string_view new_nick, const UtcTime& time) {
  // Both may point into a line the caller keeps; copy before `nick` changes.
  const std::string from(old_nick);
  // Both names are owned copies from here on, since assigning `nick` would change the text under a
  // view that points into it.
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
      // Copied out before the erase, which ends the iterator. Erasing comes before inserting
      // because a change of case only gives the same key for both.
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
  // Left until after the loop: settling erases and inserts conversations, which would shift the
  // positions the loop runs over.
  if (renamed) detail::settle_renamed(*this, *renamed);
}

// The renamed direct conversation moves to its sorted place, or into the
// direct conversation that already has its new name.
void detail::settle_renamed(Chat& chat, std::size_t index) {
  std::optional<std::size_t> existing;
  for (std::size_t j = 0; j < chat.conversations.size(); ++j) {
    if (j != index && chat.conversations[j].kind == ConversationKind::Direct &&
        chat.conversations[j].is_named(chat.conversations[index].name)) {
      existing = j;
    }
  }
  // Taken out first, so both outcomes below work on a list without it. Positions behind the gap
  // drop by one: with `index` 2, a `current` of 5 becomes 4 and an `existing` of 3 becomes 2. If
  // the moved conversation was itself open, `was_current` remembers that and `current` is set anew
  // later.
  Conversation moved = std::move(chat.conversations[index]);
  chat.conversations.erase(chat.conversations.begin() + static_cast<std::ptrdiff_t>(index));
  const bool was_current = chat.current == index;
  if (chat.current > index) --chat.current;
  if (existing && *existing > index) --*existing;

  if (existing) {
    Conversation& into = chat.conversations[*existing];
    // Reactions first: the cap then trims those of messages it drops.
    for (auto& [msgid, list] : moved.reactions) {
      for (const Reaction& r : list) {
        for (const std::string& who : r.nicks) into.react(msgid, who, r.emoji, true);
      }
    }
    moved.merge_history(chat.options.max_messages);
    for (ChatMessage& m : moved.messages) into.insert_message(std::move(m), chat.options.max_messages);
    // The ids already seen are carried over too, so messages known under the old name still count
    // as seen after the merge.
    for (std::uint64_t id : moved.seen_msgids.order())
      into.seen_msgids.insert_hash(id, chat.options.max_messages * SEEN_MSGIDS_PER_MESSAGE);
    into.unread += moved.unread;
    into.unread_mentions += moved.unread_mentions;
    // The later marker wins, so nothing read in either conversation turns unread through the
    // merge.
    if (moved.read_marker && (!into.read_marker || *moved.read_marker > *into.read_marker)) {
      into.read_marker = moved.read_marker;
    }
    ++into.reshuffles;
    if (was_current) chat.current = *existing;
    return;
  }

  const auto key = moved.sort_key();
  // Relies on the list being sorted by sort_key. The upper bound puts the conversation behind any
  // with an equal key.
  auto it = std::upper_bound(chat.conversations.begin(), chat.conversations.end(), key,
                             [](const auto& k, const Conversation& c) { return k < c.sort_key(); });
  // Worked out before the insertion, which invalidates the iterator. If another conversation is
  // open at or behind this place, it moves up by one: with `pos` 1, a `current` of 2 becomes 3 and
  // still names the same conversation.
  const auto pos = static_cast<std::size_t>(it - chat.conversations.begin());
  chat.conversations.insert(it, std::move(moved));
  if (was_current) {
    chat.current = pos;
  } else if (chat.current >= pos) {
    ++chat.current;
  }
}

// ---- INVITE ---------------------------------------------------------------

std::vector<Line> Chat::handle_invite(const Line& line, bool history) {
  // An invitation meant for somebody else is ignored.
  if (!eq_ci(param(line, 0), nick)) return {};
  const std::string_view inviter = source_nick(line.source);
  const std::string_view channel = param(line, 1);
  if (irc::is_group_name(channel)) {
    const Conversation* c = conversation(channel);
    // A replayed invitation no later than the read marker was already dealt with. Together with
    // `joined` and `left`, this keeps an old or repeated invitation from pulling the user back
    // into a group they are in or have left.
    const bool seen = history && c && c->read_marker && *c->read_marker >= line_time(line);
    if ((c && c->joined) || seen || left.contains(to_ascii_lowercase(channel))) return {};
    // Only a person of the organisation brings the user into a group.
    if (is_person(inviter)) return join_lines({std::string(channel)});
  }
  // Reached for ordinary channels, and for groups when the inviter isn't such a person: the user
  // is told and nothing is joined. Replayed invitations stay silent.
  if (!history) push_info(fmt::format("{} invites you to {}", inviter, channel));
  return {};
}

}  // namespace velk::chat
