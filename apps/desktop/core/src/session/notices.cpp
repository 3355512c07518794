/*
 * Decides which chat messages and file overlaps become desktop notifications, and builds the cards
 * shown for a person or one session. message_notice runs a message through mute, focus, kind and
 * preference checks in turn, and the overlap and conflict notices share presence_notice as their
 * gate. Both cards come from card(), which narrows the work groups when a session is given. The
 * code keeps no state of its own: preferences, window focus and the time are passed in or read
 * from the chat.
 */
#include "velk/desktop/session/notices.hpp"

#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velk/chat/body.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/desktop/time/labels.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/targets.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

// Usually both are empty: then no name is lower-cased.
bool Prefs::is_muted(std::string_view name) const {
  return !muted.empty() && muted.contains(proto::unicode::to_lower(name));
}
bool Prefs::is_watched(std::string_view name) const {
  return !watched.empty() && watched.contains(proto::unicode::to_lower(name));
}

namespace {
// Stores the lower-cased form that is_muted and is_watched look up; a name put into the sets in
// any other way could be missed. Setting a name twice or clearing an absent one changes nothing.
void set_in(std::set<std::string>& names, std::string_view name, bool on) {
  std::string key = proto::unicode::to_lower(name);
  if (on) {
    names.insert(std::move(key));
  } else {
    names.erase(key);
  }
}
}  // namespace

void Prefs::set_muted(std::string_view name, bool on) { set_in(muted, name, on); }
void Prefs::set_watched(std::string_view name, bool on) { set_in(watched, name, on); }

}  // namespace velk::desktop

namespace velk::desktop::session {
namespace {

using proto::unicode::eq_ignore_ascii_case;

// A conversation left open in an inactive window does not count as being looked at, so its
// messages can still notify.
bool looking_at(const NoticeContext& context, std::string_view name) {
  return context.window_active && context.looking_at && eq_ignore_ascii_case(*context.looking_at, name);
}

// `days` counts from 1970-01-01: days 1, seconds 60 and nanos 0 give 00:01 on 2 January 1970.
Instant instant_of(const proto::UtcTime& t) {
  using namespace std::chrono;
  return Instant(sys_days(days(t.days))) + seconds(t.seconds) + nanoseconds(t.nanos);
}

struct Titled {
  std::string title;
  std::string body;
};

// Step 4: title and body by the message's kind; none for kinds that never
// notify and for agent events without a line.
std::optional<Titled> titled(const chat::ChatMessage& m) {
  using K = chat::MessageKind;
  if (const auto* t = m.kind.get<K::Text>()) return Titled{m.sender, t->text};
  if (const auto* n = m.kind.get<K::Notice>()) return Titled{m.sender, n->text};
  // The sender is put into the body so that the action reads as a sentence, such as "ann waves".
  if (const auto* a = m.kind.get<K::Action>()) return Titled{m.sender, fmt::format("{} {}", m.sender, a->text)};
  const proto::Message* agent = m.kind.agent();
  if (!agent) return std::nullopt;
  std::string title = m.sender;
  // The agent's name is added only when it says something new: sender "ann" with name "bot" gives
  // "ann/bot", and a name equal to the sender is left out.
  if (agent->name && !agent->name->empty() && *agent->name != m.sender)
    title = fmt::format("{}/{}", m.sender, *agent->name);
  using E = proto::Event;
  if (const auto* text = std::get_if<E::Text>(&agent->event.value)) return Titled{std::move(title), text->body};
  if (std::holds_alternative<E::Working>(agent->event.value)) return std::nullopt;
  std::string line = chat::event_summary(agent->event).text;
  if (line.empty()) return std::nullopt;
  return Titled{std::move(title), std::move(line)};
}

// False for messages that are not from an agent, so callers need not check the kind first.
template <class E>
bool agent_event_is(const chat::ChatMessage& m) {
  const proto::Message* agent = m.kind.agent();
  return agent && std::holds_alternative<E>(agent->event.value);
}

// Drops the line ranges, since a notice's body lists only the paths.
std::vector<std::string> same_line_paths(const core::ipc::SameLines& same) {
  std::vector<std::string> out;
  out.reserve(same.size());
  for (const auto& [path, ranges] : same) out.push_back(path);
  return out;
}

// A session may be given by its id or its display name, and either may match in any ASCII case.
bool in_session(std::string_view session, const std::string& id, const std::optional<std::string>& name) {
  return eq_ignore_ascii_case(id, session) || (name && eq_ignore_ascii_case(*name, session));
}

// An absent `session` means the whole person. A given one filters the three work groups and may
// extend the agent line, but the detail lines above them still describe the person as a whole.
PersonCard card(const chat::Chat& chat, std::string_view nick, const std::optional<std::string_view>& session,
                const proto::UtcTime& now) {
  const chat::PersonDetails d = chat.person_details(nick);
  PersonCard out;
  out.title = d.agent ? fmt::format("{} · {}", d.agent->owner, d.agent->name) : std::string(nick);
  const Instant at = instant_of(now);
  // A real name that only repeats the nick would add nothing, and for an agent the title already
  // shows owner and name.
  if (!d.agent && d.realname && !d.realname->empty() && !eq_ignore_ascii_case(*d.realname, nick))
    out.lines.push_back(*d.realname);
  if (!d.machines.empty()) out.lines.push_back(fmt::format("machines: {}", fmt::join(d.machines, ", ")));
  std::vector<std::string> parts;
  if (d.account) parts.push_back(fmt::format("account {}", *d.account));
  if (d.last_active) {
    // age_label takes whole seconds and the nanoseconds left over: 2,500,000,000 ns becomes 2 and
    // 500,000,000.
    const std::int64_t ns = now.nanos_since(*d.last_active);
    parts.push_back(fmt::format("idle {}", chat::age_label(ns / 1'000'000'000, static_cast<std::int32_t>(ns % 1'000'000'000))));
  }
  if (d.signed_on) parts.push_back(fmt::format("on since {}", local_time_label(instant_of(*d.signed_on), at)));
  if (!parts.empty()) out.lines.push_back(fmt::format("{}", fmt::join(parts, " · ")));
  if (!d.channels.empty()) out.lines.push_back(fmt::format("in {}", fmt::join(d.channels, ", ")));
  // Time and place make one sentence, so the line is left out unless both are known.
  if (d.last_said_at && d.last_said_in)
    out.lines.push_back(fmt::format("last said {} in {}", local_time_label(instant_of(*d.last_said_at), at), *d.last_said_in));

  // Without a session everything is kept. Otherwise an entry stays if its id or its name matches.
  const auto keep = [&](const std::string& id, const std::optional<std::string>& name) {
    return !session || in_session(*session, id, name);
  };
  std::vector<std::string> changing, about, taken;
  for (const auto& [channel, m] : d.working) {
    // One entry becomes one item however many paths it has: a.c and b.c show as "a.c, b.c". An
    // entry without paths is skipped, as it would show as a blank item.
    if (keep(m.session.value_or(""), m.session_name) && !m.paths.empty())
      changing.push_back(fmt::format("{}", fmt::join(m.paths, ", ")));
  }
  for (const auto& [channel, i] : d.intents) {
    if (keep(i.session, i.session_name)) about.push_back(i.summary);
  }
  for (const auto& [channel, c] : d.claims) {
    if (keep(c.session, c.session_name)) taken.push_back(c.task);
  }
  // Empty groups are left out, so a card never has a heading with nothing below it.
  if (!changing.empty()) out.groups.emplace_back("changing", std::move(changing));
  if (!about.empty()) out.groups.emplace_back("about to change", std::move(about));
  if (!taken.empty()) out.groups.emplace_back("taken on", std::move(taken));

  if (d.agent) {
    out.agent_line = chat::agent_of_line(std::pair{d.agent->owner, d.agent->name});
    if (out.agent_line && session && !session->empty()) *out.agent_line += fmt::format(" · {}", *session);
  }
  // Away wins over being in a channel. With neither, the status keeps its default value.
  if (d.away) {
    out.status = PersonCard::Away{*d.away};
  } else if (!d.channels.empty()) {
    out.status = PersonCard::Here{};
  }
  return out;
}

}  // namespace

// Carries the message's id along, which notices about overlaps and conflicts leave empty.
NotifyRequest notice_record(std::string_view conversation, std::string title, const chat::ChatMessage& message,
                            std::string body) {
  return NotifyRequest{std::string(conversation), std::move(title), std::move(body), message.msgid};
}

// The order of the checks sets the result. History, own messages, muted names and the conversation
// on screen are refused before any text is built; then direct messages follow their own switch,
// and in channels a mention is tried before the watched list.
std::optional<NotifyRequest> message_notice(std::string_view conversation, const chat::ChatMessage& message,
                                            std::string_view own_nick, const Prefs& prefs,
                                            const NoticeContext& context) {
  if (message.history || message.sender.empty() || eq_ignore_ascii_case(message.sender, own_nick)) return std::nullopt;
  if (prefs.is_muted(conversation) || looking_at(context, conversation)) return std::nullopt;
  std::optional<Titled> t = titled(message);
  if (!t) return std::nullopt;
  if (!proto::is_channel_name(conversation)) {
    if (!prefs.direct) return std::nullopt;
    return notice_record(conversation, std::move(t->title), message, std::move(t->body));
  }
  // Channel notices need the place as well as the sender: "ann" in "#dev" is titled "#dev · ann".
  const auto in_channel = [&] { return fmt::format("{} · {}", conversation, t->title); };
  // Must stay ahead of the watched check: a mention notifies from a channel nobody watches, and
  // also from a commit, which is refused further down.
  if (prefs.mentions && irc::mentions(t->body, own_nick))
    return notice_record(conversation, in_channel(), message, std::move(t->body));
  if (!prefs.is_watched(conversation)) return std::nullopt;
  if (agent_event_is<proto::Event::Working>(message) || agent_event_is<proto::Event::Commit>(message))
    return std::nullopt;
  // Pushes have a switch of their own; whatever else gets this far follows `messages`.
  const bool wanted = agent_event_is<proto::Event::Push>(message) ? prefs.pushes : prefs.messages;
  if (!wanted) return std::nullopt;
  return notice_record(conversation, in_channel(), message, std::move(t->body));
}

// A looser test than message_notice, made without building a title or body. A yes is not final: a
// commit in a watched channel passes here, yet message_notice gives nothing for it unless it
// mentions the user.
bool may_notify(std::string_view conversation, const chat::ChatMessage& message, const Prefs& prefs) {
  if (prefs.is_muted(conversation)) return false;
  if (!proto::is_channel_name(conversation)) return prefs.direct;
  if (prefs.is_watched(conversation)) return true;
  // An action's body starts with its sender, and an agent's is its event's
  // text: those the model's mention flag does not cover.
  using K = chat::MessageKind;
  return prefs.mentions && (message.mention || message.kind.get<K::Action>() || message.kind.agent());
}

// Common gate for overlaps and conflicts: one preference turns them all off, and a muted channel
// or the one on screen stays quiet. No message stands behind such a notice, hence the missing id.
std::optional<NotifyRequest> presence_notice(std::string_view channel, std::string title,
                                             const std::vector<std::string>& items, const Prefs& prefs,
                                             const NoticeContext& context) {
  if (!prefs.overlaps || prefs.is_muted(channel) || looking_at(context, channel)) return std::nullopt;
  return NotifyRequest{std::string(channel), std::move(title), fmt::format("{}", fmt::join(items, ", ")),
                       std::nullopt};
}

// Uses the branch if there is one, else the last part of the path. Trailing slashes go first, or
// the name after the last slash would be empty: "/src/repo/" gives "repo".
std::string worktree_label(const core::ipc::Worktree& worktree) {
  if (worktree.branch) return *worktree.branch;
  std::string_view path = worktree.path;
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // A file path may hold bytes that are not valid UTF-8, which a notice's text cannot carry.
  return proto::unicode::to_valid_utf8(path);
}

std::optional<NotifyRequest> overlap_notice_text(const core::ipc::Overlap& overlap, const Prefs& prefs,
                                                 const NoticeContext& context) {
  const bool intent = overlap.why == core::ipc::Why::Intent;
  std::string title =
      fmt::format("{} {} your files", overlap.nick, intent ? "is about to change" : "is changing");
  return presence_notice(overlap.channel, std::move(title), overlap.paths, prefs, context);
}

std::optional<NotifyRequest> conflict_notice(const core::ipc::Conflict& conflict, const Prefs& prefs,
                                             const NoticeContext& context) {
  std::string title = fmt::format("{}'s push to {} conflicts with {}", conflict.nick, conflict.branch,
                                  worktree_label(conflict.worktree));
  return presence_notice(conflict.channel, std::move(title), same_line_paths(conflict.same_lines), prefs, context);
}

// Expects two worktrees. Shared lines outrank shared files: if there are any, only their paths are
// listed and the wider list of files is not used.
std::optional<NotifyRequest> local_overlap_notice(const core::ipc::LocalOverlap& overlap, const Prefs& prefs,
                                                  const NoticeContext& context) {
  const std::string a = worktree_label(overlap.worktrees[0]);
  const std::string b = worktree_label(overlap.worktrees[1]);
  if (!overlap.same_lines.empty()) {
    return presence_notice(overlap.channel, fmt::format("{} and {} change the same lines", a, b),
                           same_line_paths(overlap.same_lines), prefs, context);
  }
  // Claims different parts only if that holds for every shared file: 3 of 3 apart adds the words,
  // 2 of 3 does not. The emptiness test is needed because 0 of 0 would count as all.
  const bool apart = !overlap.paths.empty() && overlap.apart.size() == overlap.paths.size();
  return presence_notice(overlap.channel,
                         fmt::format("{} and {} change the same files{}", a, b, apart ? ", in different parts" : ""),
                         overlap.paths, prefs, context);
}

PersonCard person_card(const chat::Chat& chat, std::string_view nick, const proto::UtcTime& now) {
  return card(chat, nick, std::nullopt, now);
}

PersonCard session_card(const chat::Chat& chat, std::string_view nick, std::string_view session,
                        const proto::UtcTime& now) {
  return card(chat, nick, session, now);
}

// Uses the chat's own clock when one is set, so that ages on the card agree with the rest of that
// chat; otherwise the system time.
PersonCard person_card(const chat::Chat& chat, std::string_view nick) {
  return person_card(chat, nick, chat.clock ? chat.clock() : proto::UtcTime::now());
}

PersonCard session_card(const chat::Chat& chat, std::string_view nick, std::string_view session) {
  return session_card(chat, nick, session, chat.clock ? chat.clock() : proto::UtcTime::now());
}

}  // namespace velk::desktop::session
