/*
 * Turns nicks, conversation names and messages into the text and avatars a reader sees, and keeps
 * the user's own away state. Guests are told apart first, ahead of what the form of the nick says,
 * and the remaining kinds each get their own wording. Names come from the metadata, real name,
 * agent and group member maps, with the plain nick or session as the last resort.
 */
#include "velk/chat/labels.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "velk/chat/chat.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/chat/rich/names.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;
using irc::to_ascii_lowercase;

}  // namespace

std::optional<std::string> non_empty_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string Chat::display_name(std::string_view who) const {
  const std::string key = to_ascii_lowercase(who);
  if (auto it = metadata.find(key); it != metadata.end()) {
    touch_person(key);
    if (it->second.display_name) return *it->second.display_name;
  }
  if (const std::string* real = realname(who)) {
    // The real name stands in only when it says something new: it must not be blank, a repeat of
    // the nick, the mark of an agent or the claim of a guest. Otherwise the nick itself is shown.
    std::string_view trimmed = unicode::trim(*real);
    if (!trimmed.empty() && !unicode::eq_ignore_ascii_case(trimmed, who) && !irc::agent_suffix(who, trimmed) &&
        !is_guest(who))
      return std::string(trimmed);
  }
  return std::string(who);
}

const std::string* Chat::avatar(std::string_view who) const {
  auto it = metadata.find(to_ascii_lowercase(who));
  if (it == metadata.end()) return nullptr;
  touch_person(it->first);
  if (!it->second.avatar) return nullptr;
  // Points into `metadata`, so the caller must not hold it past a change to that entry.
  return &*it->second.avatar;
}

std::string Chat::agent_name(std::string_view session) const {
  if (auto it = agent_names.find(session); it != agent_names.end()) return it->second;
  return std::string(session);
}

irc::NickKind Chat::person_kind(std::string_view who) const {
  return is_guest(who) ? irc::NickKind::Guest : irc::nick_kind(who);
}

std::string Chat::title(std::string_view name) const {
  const bool channel = irc::is_channel_name(name);
  if (!channel && is_guest(name)) return guest_label(name);
  if (auto sub = irc::split_session_name(name)) return fmt::format("{} / {}", agent_label(sub->first), sub->second);
  const bool group = irc::is_group_name(name);
  if (channel && !group) return std::string(name);
  if (!group) return agent_label(name);

  std::vector<std::string> people;
  if (const Conversation* c = conversation(name))
    for (const auto& [key, member] : c->members) people.push_back(member.nick);
  if (auto it = group_members.find(to_ascii_lowercase(name)); it != group_members.end())
    people.insert(people.end(), it->second.begin(), it->second.end());
  std::erase_if(people, [&](const std::string& p) { return unicode::eq_ignore_ascii_case(p, nick); });
  // Sorting by the folded nick puts spellings such as "Ana" and "ana" side by side, which
  // std::unique needs since it drops neighbours only. The sort is stable, so the spelling from the
  // conversation's members wins over the one from `group_members`.
  std::stable_sort(people.begin(), people.end(), [](const std::string& a, const std::string& b) {
    return to_ascii_lowercase(a) < to_ascii_lowercase(b);
  });
  auto last = std::unique(people.begin(), people.end(), [](const std::string& a, const std::string& b) {
    return unicode::eq_ignore_ascii_case(a, b);
  });
  people.erase(last, people.end());
  if (people.empty()) return "just you";
  std::string out;
  for (const std::string& p : people) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

SenderLabel Chat::sender_label(const ChatMessage& message) const {
  const std::string& who = message.sender;
  const proto::Message* msg = message.kind.agent();
  SenderLabel label;
  if (is_guest(who)) {
    std::string g = guest_label(who);
    label.title = fmt::format("{}, guest", g);
    label.name = std::move(g);
    label.avatar.value = SenderAvatar::Person{who};
    return label;
  }
  switch (irc::nick_kind(who)) {
    case irc::NickKind::App: {
      std::string s = service_label(who, msg).value_or("velk");
      std::string shown = unicode::to_upper(s);
      label.name = shown;
      label.title = fmt::format("{}, app", shown);
      label.avatar.value = SenderAvatar::App{std::move(shown), std::move(s)};
      return label;
    }
    case irc::NickKind::Agent: {
      // For the nick "ana-box" the owner is "ana". Without a usable session the label is "ana's
      // agent"; with session "tests", no name in the message and no known agent name it is
      // "tests", titled "tests, agent of ana", and "ana's agent" becomes the owner line.
      std::string owner(who.substr(0, who.find('-')));
      std::optional<std::string> session;
      // A session that is empty, "watcher" or just the nick again doesn't identify a particular
      // agent, so the label falls back to the owner's.
      if (msg && !msg->session.empty() && msg->session != "watcher" &&
          !unicode::eq_ignore_ascii_case(msg->session, who))
        session = msg->session;
      std::string base = fmt::format("{}'s agent", owner);
      if (!session) {
        label.name = base;
        label.title = std::move(base);
      } else {
        std::optional<std::string> named = msg->name ? proto::slugify(*msg->name) : std::nullopt;
        label.name = named ? std::move(*named) : agent_name(*session);
        label.title = fmt::format("{}, agent of {}", label.name, owner);
        label.owner_line = std::move(base);
      }
      // Has to be computed before `session` is moved into the avatar below. The hue follows the
      // session where there is one, so two sessions under one nick are hashed by their own names.
      float hue = name_hue(session ? std::string_view(*session) : std::string_view(who));
      std::optional<std::string> tool = msg ? msg->tool : std::nullopt;
      label.avatar.value = SenderAvatar::Agent{std::move(owner), std::move(tool), std::move(session), hue};
      return label;
    }
    default:
      label.name = display_name(who);
      label.title = label.name;
      label.avatar.value = SenderAvatar::Person{who};
      return label;
  }
}

void Chat::apply_own_away(bool is_away) {
  const AwayRequest pending = away_request;
  // Cleared at once, so one request gets at most one report. With no request pending the `away`
  // map is still updated, but silently.
  away_request = AwayRequest::None;
  const std::string key = to_ascii_lowercase(nick);
  std::optional<std::string> report;
  if (is_away) {
    const std::string message = status.own_away.value_or("");
    away.insert_or_assign(key, message);
    if (pending != AwayRequest::None)
      report = message.empty() || message == "away" ? std::string("You're away.")
                                                    : fmt::format("You're away: {}", message);
  } else {
    away.erase(key);
    // An away request answered with "not away" gets its own text, because the nick as a whole
    // still shows as here.
    if (pending == AwayRequest::Away)
      report = "You're away here, but shown as here while another of your apps is connected and not away.";
    else if (pending == AwayRequest::Back)
      report = "You're back.";
  }
  if (report) push_info(std::move(*report));
}

}  // namespace velk::chat
