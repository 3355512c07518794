/*
 * Turns typed lines and user actions into protocol lines for a Chat, and answers questions the
 * interface has about it. run_command is the entry for typed text: a leading slash goes to
 * command(), anything else is sent to the open conversation. Most actions check in the same order,
 * first that the connection is registered and then that the target can take text, and return the
 * first failure as a CommandError. The resulting lines are handed back to the caller. Apart from
 * the Chat passed in, the one shared state is the feature counter.
 */
#include "velk/desktop/session/session.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "velk/core/telemetry/queue.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/targets.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::session {
namespace {

namespace unicode = proto::unicode;
using chat::ConversationKind;

constexpr std::uint8_t FEATURE_FILE = 2;
constexpr std::uint8_t FEATURE_TOPIC_JOIN = 5;

// Returned by reference so that set_feature_counter can swap the very object that count() calls.
// The static is built on first use, with the core counter as its default.
FeatureCounter& counter() {
  static FeatureCounter c = [](std::uint8_t feature) { core::count_feature_used(feature); };
  return c;
}

void count(std::uint8_t feature) {
  // An empty counter turns counting off; calling it would fail.
  if (counter()) counter()(feature);
}

void count_target(std::string_view target) {
  // Not every target maps to a feature; one that doesn't is sent uncounted.
  if (auto feature = core::target_feature(target)) count(*feature);
}

bool registered(const Chat& chat) { return chat.connection.is_registered(); }

// Needs chat.current to be a valid index, which is not checked here. The reference points into
// chat.conversations, so callers copy the name before a call that may change that list.
const chat::Conversation& current(const Chat& chat) { return chat.conversations[chat.current]; }

bool on_server_pane(const Chat& chat) { return current(chat).kind == ConversationKind::Server; }

// A direct conversation has nothing to join, so it can take text as it is.
bool can_take_text(const chat::Conversation& c) { return c.joined || c.kind == ConversationKind::Direct; }

// Words split at runs of Unicode white space.
std::vector<std::string> words(std::string_view text) {
  // `start` is npos between words. For "a  bc" the first space closes "a", the second does
  // nothing, `start` becomes 3, and "bc" is added after the loop because no space follows it.
  std::vector<std::string> out;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const auto c = unicode::next_scalar(text, pos);
    const bool space = c && unicode::is_white_space(*c);
    if (space && start != std::string_view::npos) {
      out.emplace_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    // Comes after `start` is set, so a tail that cannot be decoded still ends up in the last word.
    if (!c) break;
  }
  if (start != std::string_view::npos) out.emplace_back(text.substr(start));
  return out;
}

CommandError unknown(std::string_view word) { return CommandError{CommandError::Unknown{std::string(word)}}; }
CommandError no_channel() { return CommandError{CommandError::NoChannel{}}; }

// The first word is the channel and the second, if present, its key; further words are ignored.
// Without a channel the command is reported as unknown.
Result<Lines> join_command(Chat& chat, std::string_view word, std::string_view rest) {
  const std::vector<std::string> parts = words(rest);
  if (parts.empty()) return std::unexpected(unknown(word));
  count(FEATURE_TOPIC_JOIN);
  // Lets the user leave out the sign: "dev" joins "#dev", while a name that already is a channel
  // name stays as typed.
  const std::string channel = proto::is_channel_name(parts[0]) ? parts[0] : "#" + parts[0];
  std::optional<std::string_view> key;
  if (parts.size() > 1) key = parts[1];
  return join(chat, channel, key);
}

// Takes the line without its slash. For "msg ann hi there" the word is "msg" and the rest "ann hi
// there", which the msg branch cuts again at its first space into "ann" and "hi there".
Result<Lines> command(Chat& chat, std::string_view body) {
  const std::size_t space = body.find(' ');
  const std::string_view word = body.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : unicode::trim(body.substr(space + 1));

  if (word == "join" || word == "j") return join_command(chat, word, rest);
  if (word == "part" || word == "leave") {
    if (on_server_pane(chat)) return std::unexpected(no_channel());
    return chat.part(current(chat).name, std::nullopt);
  }
  if (word == "away") {
    // /away without a text makes the same call as /back.
    if (rest.empty()) return set_away(chat, std::nullopt);
    return set_away(chat, rest);
  }
  if (word == "back") return chat.set_away(std::nullopt);
  if (word == "me") {
    auto target = current_target(chat);
    if (!target) return std::unexpected(target.error());
    return chat.send(*target, rest, true);
  }
  if (word == "msg") {
    const std::size_t gap = rest.find(' ');
    // Without a second space there is no text to send, so it fails before a conversation is
    // opened.
    if (gap == std::string_view::npos) return std::unexpected(no_channel());
    const std::string target(rest.substr(0, gap));
    const std::string_view text = rest.substr(gap + 1);
    count_target(target);
    // The lines from open() come first, so that a JOIN goes out ahead of the text meant for that
    // channel.
    Lines lines = chat.open(target);
    for (Line& l : chat.send(target, text, false)) lines.push_back(std::move(l));
    return lines;
  }
  if (word == "query" || word == "q") {
    const std::vector<std::string> parts = words(rest);
    if (parts.empty()) return std::unexpected(unknown(word));
    // join() takes nicks as well as channels, so /query can also open a channel.
    return join(chat, parts[0]);
  }
  if (word == "group") {
    std::vector<std::string> nicks = words(rest);
    if (nicks.empty()) return std::unexpected(unknown(word));
    return start_group(chat, nicks);
  }
  if (word == "invite") {
    std::vector<std::string> nicks = words(rest);
    if (nicks.empty()) return std::unexpected(unknown(word));
    if (on_server_pane(chat)) return std::unexpected(no_channel());
    // Checked in this order because the server pane has no group to add to, and a plain channel
    // gets the error that points to /group.
    const std::string group = current(chat).name;
    if (!proto::is_group_name(group)) return std::unexpected(CommandError{CommandError::NotAGroup{}});
    return chat.group_invite(group, nicks);
  }
  return std::unexpected(unknown(word));
}

}  // namespace

// std::visit needs an overload for each alternative, so a new kind of error will not compile until
// it has a text here.
std::string command_error_text(const CommandError& error) {
  struct Text {
    std::string operator()(const CommandError::NotConnected&) const { return "not connected"; }
    std::string operator()(const CommandError::NoChannel&) const { return "join a channel first"; }
    std::string operator()(const CommandError::NotAGroup&) const {
      return "/invite adds people to a group: start one with /group";
    }
    std::string operator()(const CommandError::Unknown& u) const { return "unknown command /" + u.word; }
  };
  return std::visit(Text{}, error.value);
}

// Returns the previous counter so that the caller can put it back.
FeatureCounter set_feature_counter(FeatureCounter c) { return std::exchange(counter(), std::move(c)); }

Chat new_chat() { return client_chat(true, "desktop"); }

Chat client_chat(bool auto_open, std::string_view client) {
  chat::ChatOptions options = chat::ChatOptions::desktop(auto_open);
  options.client = std::string(client);
  Chat chat = Chat::with_options("", "server", {}, std::move(options));
  // An empty wish makes wanted_nick() return nothing until a nick has been set.
  chat.wanted_nick.clear();
  return chat;
}

// A blank line yields no lines and no error, even while offline. All other input, slash commands
// included, needs a registered connection.
Result<Lines> run_command(Chat& chat, std::string_view line) {
  const std::string_view text = unicode::trim(line);
  if (text.empty()) return Lines{};
  if (!registered(chat)) return std::unexpected(CommandError{CommandError::NotConnected{}});
  if (text.front() == '/') return command(chat, text.substr(1));
  if (on_server_pane(chat)) return std::unexpected(no_channel());
  const chat::Conversation* c = chat.conversation(current(chat).name);
  if (!c || !can_take_text(*c)) return std::unexpected(no_channel());
  // Copied because send() works on the chat that owns the conversation `c` points to.
  const std::string name = c->name;
  count_target(name);
  return chat.send(name, text, false);
}

// Does not look at the connection; target_for_send adds that check for replies, reactions and
// redactions.
Result<std::string> current_target(const Chat& chat) {
  if (on_server_pane(chat)) return std::unexpected(no_channel());
  const chat::Conversation* c = chat.conversation(current(chat).name);
  if (!c || !can_take_text(*c)) return std::unexpected(no_channel());
  return c->name;
}

namespace {
// Registered, then the current target.
Result<std::string> target_for_send(const Chat& chat) {
  if (!registered(chat)) return std::unexpected(CommandError{CommandError::NotConnected{}});
  return current_target(chat);
}
}  // namespace

Result<Lines> send_reply(Chat& chat, std::string_view msgid, std::string_view text) {
  auto target = target_for_send(chat);
  if (!target) return std::unexpected(target.error());
  return chat.send_reply(*target, msgid, unicode::trim(text));
}

Result<Lines> react(Chat& chat, std::string_view msgid, std::string_view emoji) {
  auto target = target_for_send(chat);
  if (!target) return std::unexpected(target.error());
  return chat.react(*target, msgid, emoji);
}

Result<Lines> redact(Chat& chat, std::string_view msgid) {
  auto target = target_for_send(chat);
  if (!target) return std::unexpected(target.error());
  return chat.redact(*target, msgid, std::nullopt);
}

// Takes a conversation by name, so a file can go to one that is not open. It is counted only after
// both checks have passed, so refused files are left out.
Result<Lines> counted_send(Chat& chat, std::string_view name, const proto::File& file) {
  if (!registered(chat)) return std::unexpected(CommandError{CommandError::NotConnected{}});
  const chat::Conversation* c = chat.conversation(name);
  if (!c || !can_take_text(*c)) return std::unexpected(no_channel());
  count(FEATURE_FILE);
  const std::string target = c->name;
  // A copy, since the nick belongs to the chat that send_file is about to work on.
  const std::string own = chat.nick;
  return chat.send_file(target, own, file);
}

Lines start_group(Chat& chat, const std::vector<std::string>& nicks) {
  count(core::FEATURE_DM);
  return chat.create_group(nicks);
}

// A conversation that is already direct or joined is just shown. A known channel that was left
// falls through to open() and is joined again.
Lines join(Chat& chat, std::string_view name, std::optional<std::string_view> key) {
  const bool channel = proto::is_channel_name(name);
  if (auto index = chat.conversation_index(name)) {
    if (!channel || chat.conversations[*index].joined) return chat.open_conversation(*index);
  }
  // A channel cannot be joined while offline, so nothing happens; a direct conversation can still
  // be opened.
  if (!registered(chat) && channel) return {};
  Lines lines = chat.open(name);
  if (key && channel) {
    for (Line& l : lines) {
      // open() knows nothing of the key, so it is added to the JOIN afterwards: "JOIN #dev"
      // becomes "JOIN #dev key". Asking for exactly one parameter keeps a second key from being
      // added.
      if (l.command == "JOIN" && l.params.size() == 1 && unicode::eq_ignore_ascii_case(l.params[0], name)) {
        l.params.emplace_back(*key);
        break;
      }
    }
  }
  return lines;
}

// A blank text is passed on as an empty string, not as nullopt, so the two cases stay distinct for
// the chat.
Lines set_away(Chat& chat, std::optional<std::string_view> text) {
  if (text) return chat.set_away(unicode::trim(*text));
  return chat.set_away(std::nullopt);
}

Lines send_typing(Chat& chat, bool done) {
  // The server pane has nobody to tell.
  if (on_server_pane(chat)) return {};
  const std::string name = current(chat).name;
  return chat.send_typing(name, done);
}

Lines mark_read_current(Chat& chat) {
  if (on_server_pane(chat)) return {};
  const std::string name = current(chat).name;
  return chat.mark_read(name);
}

// Offline, or with a blank name, there is no line at all, so the server is never asked to set an
// empty name.
Lines setname_line(const Chat& chat, std::string_view realname) {
  const std::string_view name = unicode::trim(realname);
  if (!registered(chat) || name.empty()) return {};
  return {Line::make("SETNAME", std::string(name))};
}

Lines handle_line(Chat& chat, Line line) { return chat.handle_line(std::move(line)); }

// Any other role, or another spelling such as "Owner", clears the flag, so a lost role takes
// effect at once.
void set_role(Chat& chat, std::string_view role) { chat.admin = role == "owner" || role == "admin"; }

// Gives the nick only while it is still worth asking for: registered, set, and different from the
// present one by more than ASCII case.
std::optional<std::string> wanted_nick(const Chat& chat) {
  if (!registered(chat) || chat.wanted_nick.empty() || unicode::eq_ignore_ascii_case(chat.wanted_nick, chat.nick))
    return std::nullopt;
  return chat.wanted_nick;
}

void set_wanted_nick(Chat& chat, std::string nick) { chat.wanted_nick = std::move(nick); }

bool has_unread(const Chat& chat, std::string_view name) {
  // Snoozing hides the unread mark but leaves the count as it is.
  if (chat.is_snoozed(name)) return false;
  const chat::Conversation* c = chat.conversation(name);
  return c && c->unread != 0;
}

// False for everyone when the user is not a person.
bool guest_for_member(const Chat& chat, std::string_view nick) { return chat.user_is_person() && chat.is_guest(nick); }

// Merges listed channels, known people and open conversations under the lower-cased name, so each
// shows up once. If "#Dev" is listed and "#dev" is open, the listed spelling stays and only `open`
// is taken from the conversation.
std::vector<ConversationCandidate> conversation_candidates(const Chat& chat) {
  std::map<std::string, ConversationCandidate> by_key;
  auto make = [&](const std::string& name) {
    const bool channel = proto::is_channel_name(name);
    // A group is flagged like a person in the first of the two flags, but the second is true only
    // for names that are not channels.
    return ConversationCandidate{name, chat.title(name), !channel || proto::is_group_name(name), !channel};
  };
  for (const chat::ListedChannel& listed : chat.channel_list) by_key.insert_or_assign(unicode::ascii_lower(listed.name), make(listed.name));
  for (const std::string& nick : chat.people_index()) by_key.insert_or_assign(unicode::ascii_lower(nick), make(nick));
  for (const chat::Conversation& c : chat.conversations) {
    if (c.kind == ConversationKind::Server) continue;
    // The title is looked up only if the name is new; an entry already there keeps what it has.
    auto [it, added] = by_key.try_emplace(unicode::ascii_lower(c.name));
    if (added) it->second = make(c.name);
    it->second.open = can_take_text(c);
  }
  std::vector<std::pair<std::string, ConversationCandidate>> keyed;
  keyed.reserve(by_key.size());
  // std::move is only a cast here, so the title is still intact when it is lower-cased for the
  // sort key.
  for (auto& [key, candidate] : by_key) keyed.emplace_back(unicode::ascii_lower(candidate.title), std::move(candidate));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // False sorts before true, so plain channels come first, each part in order of title. The sort
    // is stable, so equal titles keep the map's order by name.
    return std::tie(a.second.direct_like, a.first) < std::tie(b.second.direct_like, b.first);
  });
  std::vector<ConversationCandidate> out;
  out.reserve(keyed.size());
  for (auto& [title, candidate] : keyed) out.push_back(std::move(candidate));
  return out;
}

// Returns indices in the order of the changed ids, not in timeline order. An id without a message
// in the conversation is skipped.
std::vector<std::size_t> drain_changed_messages(Chat& chat) {
  if (on_server_pane(chat)) return {};
  const std::string name = current(chat).name;
  // Called before the conversation is looked up, since it works on the chat that `c` points into.
  const std::vector<std::string> ids = chat.take_changed(name);
  const chat::Conversation* c = chat.conversation(name);
  if (!c) return {};
  std::vector<std::size_t> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    // Searches from the newest message back, so of two with the same id the later one counts.
    // Testing before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = c->messages.size(); i-- > 0;) {
      if (c->messages[i].msgid == id) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

std::optional<chat::ReplyPreview> reply_quote(const Chat& chat, std::string_view msgid) {
  if (on_server_pane(chat)) return std::nullopt;
  const chat::Conversation* c = chat.conversation(current(chat).name);
  if (!c) return std::nullopt;
  // A stand-alone message with only reply_to set is enough for replied_message, so the quote is
  // found the same way as for a real reply.
  chat::ChatMessage reply;
  reply.reply_to = std::string(msgid);
  return c->replied_message(reply);
}

// The caller passes the time in, so an event that has grown old disappears on a later call without
// any change to the chat.
std::optional<std::string> view_event_now(const Chat& chat, const proto::UtcTime& now) {
  auto event = chat::recent_event(chat.status.events, now);
  if (!event) return std::nullopt;
  return chat::recent_event_text(*event);
}

std::vector<chat::Intent> presence_rows(const Chat& chat, std::string_view channel, const proto::UtcTime& now) {
  return chat.presence.intents_at(channel, now.unix_seconds_clamped());
}

// Builds the member list on each call; to look up many nicks, call open_members once and use the
// other overload.
std::optional<chat::AgentPart> agent_owner_name(const Chat& chat, std::string_view nick) {
  return agent_owner_name(chat, open_members(chat), nick);
}

std::vector<chat::PersonEntry> open_members(const Chat& chat) {
  return on_server_pane(chat) ? std::vector<chat::PersonEntry>{} : chat.members(current(chat).name);
}

std::optional<chat::AgentPart> agent_owner_name(const Chat& chat, const std::vector<chat::PersonEntry>& members,
                                                std::string_view nick) {
  for (const chat::PersonEntry& member : members) {
    // A member who matches but has no agent part does not end the search; the real name is tried
    // next.
    if (member.agent && unicode::eq_ignore_ascii_case(member.nick, nick)) return member.agent;
  }
  const std::string* real = chat.realname(nick);
  if (!real) return std::nullopt;
  // Falls back to reading owner and agent name out of the real name, which also covers nicks
  // outside the open conversation.
  auto split = irc::agent_suffix(nick, *real);
  if (!split) return std::nullopt;
  return chat::AgentPart{std::string(split->first), std::string(split->second)};
}

}  // namespace velk::desktop::session
