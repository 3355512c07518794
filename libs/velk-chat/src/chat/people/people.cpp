/*
 * Works out who the people in a conversation are: which nicks are machines belonging to an owner,
 * which agent sessions run on them, and what one person was last seen doing. Member entries are
 * built and sorted first, then grouped under their owners, and the sessions found in conversation
 * names, presence, claims and intents are hung on the machines last. Nicks are folded to ASCII
 * lower case before they are compared or used as keys, while entries keep the members' own
 * spelling. Results are built anew on each call from the chat's current state.
 */
#include "velk/chat/people.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <unordered_set>

#include "chat/list/lookup.hpp"
#include "velk/chat/chat.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {

namespace {

using irc::to_ascii_lowercase;

using detail::eq_ci;

bool is_operator_prefix(const std::optional<char>& prefix) {
  return prefix && (*prefix == '~' || *prefix == '&' || *prefix == '@');
}

// An empty string in the result still means away, just without a message; nullopt means no away
// state is held. The map is keyed by folded nick, so the lookup has to fold too.
std::optional<std::string> away_of(const Chat& chat, std::string_view nick) {
  auto it = chat.away.find(to_ascii_lowercase(nick));
  if (it == chat.away.end()) return std::nullopt;
  return it->second;
}

// The two halves are copied into owned strings, so the result may outlive the nick and owner
// passed in.
std::optional<AgentPart> agent_part(std::string_view nick, std::optional<std::string_view> owner) {
  auto split = irc::agent_suffix(nick, owner);
  if (!split) return std::nullopt;
  return AgentPart{std::string(split->first), std::string(split->second)};
}

// The longest owner among the folded names: the text before a "-" of the
// nick that some name equals, with a name after it.
std::optional<AgentPart> longest_owner(std::string_view nick, const std::unordered_set<std::string>& folded) {
  std::string lower = to_ascii_lowercase(nick);
  // Scans from the right, so the first hit is the longest owner: "bob-dev-laptop" tries "bob-dev"
  // before "bob". Index 0 is not tried, as the owner would be empty, and a trailing "-" is passed
  // over, as the machine name would be.
  for (std::size_t at = nick.size(); at-- > 1;) {
    if (nick[at] != '-' || at + 1 == nick.size()) continue;
    if (folded.contains(lower.substr(0, at)))
      return AgentPart{std::string(nick.substr(0, at)), std::string(nick.substr(at + 1))};
  }
  return std::nullopt;
}

// Sessions without a name and those named "watcher" are kept out of both the people list and the
// index.
bool skipped_session(std::string_view session) { return session.empty() || session == "watcher"; }

// Every (nick, session) offer of the walk over the conversations: the
// sub-conversation names, then each channel's working members with a
// session, its claims and its intents still running at `now`.
template <class Offer>
void walk_sessions(const Chat& chat, std::uint64_t now, Offer&& offer) {
  // The same pair can be offered several times, so callers collect into a set. The views may point
  // into lists that live just for one loop, so a callback must copy what it keeps.
  for (const Conversation& c : chat.conversations) {
    if (auto split = irc::split_session_name(c.name)) offer(split->first, split->second);
    if (c.kind != ConversationKind::Channel) continue;
    for (const Member& m : chat.presence.members(c.name))
      if (m.session) offer(m.nick, *m.session);
    for (const Claim& claim : chat.presence.claims_of(c.name)) offer(claim.nick, claim.session);
    for (const Intent& intent : chat.presence.intents_at(c.name, now)) offer(intent.nick, intent.session);
  }
}

// Without a clock the time is 0, so intents are then judged as of second 0.
std::uint64_t now_seconds(const Chat& chat) { return chat.clock ? chat.clock().unix_seconds_clamped() : 0; }

}  // namespace

// An operator's machine "laptop" owned by "bob" reads "@bob · laptop"; an entry without an agent
// part shows its plain nick after the same prefix.
std::string PersonEntry::label() const {
  std::string_view prefix = is_operator ? "@" : "";
  if (agent) return fmt::format("{}{} \u00b7 {}", prefix, agent->owner, agent->name);
  return fmt::format("{}{}", prefix, nick);
}

// A state that is neither here nor away gives an empty string, which callers have to expect.
std::string presence_word(const PresenceState& presence) {
  if (std::holds_alternative<PresenceState::Here>(presence.value)) return "here";
  if (const auto* away = std::get_if<PresenceState::Away>(&presence.value))
    return away->message ? fmt::format("away: {}", *away->message) : std::string("away");
  return {};
}

// An unknown conversation gives an empty list, the same as one without members.
std::vector<PersonEntry> Chat::members(std::string_view name) const {
  const Conversation* c = conversation(name);
  return c ? member_entries(*c, nick) : std::vector<PersonEntry>{};
}

std::vector<PersonEntry> Chat::member_entries(const Conversation& c, std::string_view user) const {
  std::unordered_set<std::string> folded;
  folded.reserve(c.members.size() + 1);
  for (const auto& [key, member] : c.members) folded.insert(to_ascii_lowercase(member.nick));
  // The user's nick joins the possible owners even when they are not a member here, so their own
  // machines are still recognised.
  folded.insert(to_ascii_lowercase(user));

  std::vector<PersonEntry> entries;
  entries.reserve(c.members.size());
  for (const auto& [key, member] : c.members) {
    PersonEntry e;
    e.nick = member.nick;
    e.is_guest = is_guest(member.nick);
    // Guests are not split into owner and machine. For others a known real name is tried as the
    // owner first; the guess from the names present is used just when that gives nothing.
    if (!e.is_guest) {
      const std::string* real = realname(member.nick);
      if (real) e.agent = agent_part(member.nick, *real);
      if (!e.agent) e.agent = longest_owner(member.nick, folded);
    }
    e.away = away_of(*this, member.nick);
    e.service_label = service_label(member.nick, nullptr);
    e.is_operator = is_operator_prefix(member.prefix);
    e.is_self = eq_ci(member.nick, user);
    entries.push_back(std::move(e));
  }

  // Holds the folded sort keys, so that folding happens once per entry and not in every
  // comparison. The last field is the entry's position before sorting.
  struct Keyed {
    bool not_operator;
    std::string person;
    std::string machine;
    std::size_t at;
  };
  std::vector<Keyed> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PersonEntry& e = entries[i];
    // The negation puts operators first, since false sorts before true. A person's own entry has
    // an empty machine name and so comes ahead of their machines of the same rank: ("bob", "")
    // before ("bob", "laptop").
    keys.push_back({!e.is_operator, to_ascii_lowercase(e.agent ? e.agent->owner : e.nick),
                    e.agent ? to_ascii_lowercase(e.agent->name) : std::string(), i});
  }
  std::ranges::stable_sort(keys, [](const Keyed& a, const Keyed& b) {
    return std::tie(a.not_operator, a.person, a.machine) < std::tie(b.not_operator, b.person, b.machine);
  });
  std::vector<PersonEntry> sorted;
  sorted.reserve(entries.size());
  // Each position occurs once in the keys, so no entry is moved from twice.
  for (const Keyed& k : keys) sorted.push_back(std::move(entries[k.at]));
  return sorted;
}

// Groups entries by person, in the order in which a person or one of their machines first turns
// up. An entry with an agent part becomes a machine of its owner, and any other entry is the
// person.
std::vector<Person> Chat::people_list(const std::vector<PersonEntry>& entries, std::string_view user) const {
  std::vector<Person> people;
  // Positions are kept instead of pointers because the vector may reallocate as people are added.
  HashMap<std::size_t> by_nick;  // folded person nick -> index in people
  for (const PersonEntry& e : entries) {
    std::string_view person = e.agent ? std::string_view(e.agent->owner) : std::string_view(e.nick);
    std::string key = to_ascii_lowercase(person);
    auto found = by_nick.find(key);
    if (found == by_nick.end()) {
      if (!e.agent) {
        by_nick.emplace(std::move(key), people.size());
        people.push_back({e, {}, true});
        continue;
      }
      PersonEntry owner;
      owner.nick = e.agent->owner;
      owner.away = away_of(*this, owner.nick);
      owner.is_self = eq_ci(owner.nick, user);
      found = by_nick.emplace(std::move(key), people.size()).first;
      people.push_back({std::move(owner), {}, false});
    }
    Person& p = people[found->second];
    if (e.agent) {
      p.machines.push_back({e, {}});
    } else {
      p.entry = e;
      p.member = true;
    }
  }
  return people;
}

// Runs in two passes: the sessions of all machines here are collected as folded "nick/session"
// keys, then each machine picks out its own range of them.
std::vector<Person> Chat::people(std::string_view name) const {
  const Conversation* c = conversation(name);
  if (!c) return {};
  std::vector<Person> list = people_list(member_entries(*c, nick), nick);

  std::unordered_set<std::string> machines;
  for (const Person& p : list)
    for (const Machine& m : p.machines) machines.insert(to_ascii_lowercase(m.entry.nick));
  std::set<std::string> keys;
  // With no machines there is nothing to attach sessions to, so the walk over all conversations is
  // spared.
  if (!machines.empty()) {
    walk_sessions(*this, now_seconds(*this), [&](std::string_view who, std::string_view session) {
      if (skipped_session(session) || !machines.contains(to_ascii_lowercase(who))) return;
      keys.insert(to_ascii_lowercase(fmt::format("{}/{}", who, session)));
    });
  }
  if (keys.empty()) return list;
  // Both indexes are built once for the whole list, and not before a session is known to need
  // them.
  const detail::NameIndex names(*this);
  const detail::ClaimIndex claims(*this);
  for (Person& p : list) {
    for (Machine& m : p.machines) {
      std::string prefix = to_ascii_lowercase(m.entry.nick) + "/";
      // The set is ordered, so the keys of one machine lie side by side. The "/" in the prefix
      // keeps "bob-laptop2/x" away from "bob-laptop". For "bob-laptop/fix" the prefix has 11
      // characters, so the first 10 are the nick and "fix" is the session.
      for (auto it = keys.lower_bound(prefix); it != keys.end() && it->starts_with(prefix); ++it) {
        std::string_view key = *it;
        // The machine nick holds no "/", so the key's first "/" ends it.
        m.agents.push_back(detail::agent_record(names, claims, key.substr(0, prefix.size() - 1),
                                                key.substr(prefix.size()), m.entry.agent->name));
      }
    }
  }
  return list;
}

// Lists the sessions of the user's own agents from all conversations as folded "nick/session"
// keys, sorted and without duplicates. Unlike people, it does not need the machine to be a member
// anywhere.
std::vector<std::string> Chat::people_index() const {
  std::set<std::string> keys;
  walk_sessions(*this, now_seconds(*this), [&](std::string_view who, std::string_view session) {
    if (!skipped_session(session) && is_own_agent(who))
      keys.insert(to_ascii_lowercase(fmt::format("{}/{}", who, session)));
  });
  return {keys.begin(), keys.end()};
}

namespace {

// The record of one agent session from its chosen claim and its latest
// activity.
AgentRecord record_of(std::string_view machine, std::string_view session, std::string_view name, const Claim* chosen,
                      const std::function<std::optional<UtcTime>(std::string_view)>& last_activity) {
  AgentRecord r;
  r.key = fmt::format("{}/{}", machine, session);
  r.nick = machine;
  r.name = name;
  r.session = session;
  std::optional<UtcTime> claim_time;
  if (chosen) {
    r.task = chosen->task;
    // The claim's time is unsigned; one beyond the signed range gives no claim time instead of a
    // wrapped one. The task is kept either way.
    if (chosen->since <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      claim_time = UtcTime::from_unix(static_cast<std::int64_t>(chosen->since));
  }
  std::optional<UtcTime> last = last_activity(r.key);
  // The later of the two times wins, so a claim at 100 and activity at 250 give 250. If one is
  // missing the other stands, and with neither the time stays unset.
  r.active_at = claim_time && last ? std::max(*claim_time, *last) : claim_time ? claim_time : last;
  return r;
}

// The machine nick, session and machine name of a sub-conversation name
// whose machine has an owner.
struct SessionName {
  std::string_view machine;
  std::string_view session;
  std::string_view name;
};

std::optional<SessionName> session_name_of(const Chat& chat, std::string_view name) {
  auto split = irc::split_session_name(name);
  if (!split) return std::nullopt;
  const std::string* real = chat.realname(split->first);
  // A known real name decides alone: if it does not fit as owner there is no second try with the
  // user's nick, which stands in just when no real name is held.
  auto owner = irc::agent_suffix(split->first, real ? std::string_view(*real) : std::string_view(chat.nick));
  if (!owner) return std::nullopt;
  return SessionName{split->first, split->second, owner->second};
}

// Calls `visit` for every claim of every channel, in conversation order.
template <class Visit>
void walk_claims(const Chat& chat, Visit&& visit) {
  for (const Conversation& c : chat.conversations) {
    if (c.kind != ConversationKind::Channel) continue;
    auto it = chat.presence.claims.find(c.name);
    if (it == chat.presence.claims.end()) continue;
    // A channel's claims are visited by reference in the chat's own map, so callers may keep their
    // addresses as long as the claims do not change.
    for (const auto& [key, claim] : it->second) visit(claim);
  }
}

}  // namespace

// Scans all claims for one session, which suits a single lookup; the overload taking indexes gives
// the same choice for many. On equal times the claim visited last wins, because of the ">=".
AgentRecord Chat::agent_record(std::string_view machine, std::string_view session, std::string_view name) const {
  const Claim* chosen = nullptr;
  walk_claims(*this, [&](const Claim& claim) {
    if (claim.session == session && eq_ci(claim.nick, machine) && (!chosen || claim.since >= chosen->since))
      chosen = &claim;
  });
  return record_of(machine, session, name, chosen, [&](std::string_view key) { return last_activity(key); });
}

// Gives nullopt when the name is not a sub-conversation or its machine has no recognised owner.
std::optional<AgentRecord> Chat::agent_info(std::string_view name) const {
  auto s = session_name_of(*this, name);
  if (!s) return std::nullopt;
  return agent_record(s->machine, s->session, s->name);
}

namespace detail {

// Stores pointers into the chat's claims, so the index must be dropped before those claims change
// or go away.
ClaimIndex::ClaimIndex(const Chat& chat) {
  walk_claims(chat, [&](const Claim& claim) {
    auto [it, fresh] = latest_.try_emplace({to_ascii_lowercase(claim.nick), claim.session}, &claim);
    // Uses the same ">=" as Chat::agent_record, so that both ways of looking up settle a tie
    // alike.
    if (!fresh && claim.since >= it->second->since) it->second = &claim;
  });
}

// The nick is matched without regard to case, the session exactly.
const Claim* ClaimIndex::latest(std::string_view nick, std::string_view session) const {
  auto it = latest_.find({to_ascii_lowercase(nick), std::string(session)});
  return it == latest_.end() ? nullptr : it->second;
}

AgentRecord agent_record(const NameIndex& names, const ClaimIndex& claims, std::string_view machine,
                         std::string_view session, std::string_view name) {
  return record_of(machine, session, name, claims.latest(machine, session),
                   [&](std::string_view key) { return names.last_activity(key); });
}

std::optional<AgentRecord> agent_info(const NameIndex& names, const ClaimIndex& claims, std::string_view name) {
  auto s = session_name_of(names.chat, name);
  if (!s) return std::nullopt;
  return agent_record(names, claims, s->machine, s->session, s->name);
}

}  // namespace detail

// Settles first whether the nick is itself a machine or an owner of machines, because the later
// gathering of work, claims and intents depends on that.
PersonDetails Chat::person_details(std::string_view who) const {
  PersonDetails d;
  d.nick = who;
  if (const std::string* real = realname(who)) d.realname = *real;

  // An ordered set of nicks from all conversations makes the owner picked below, and the order of
  // the machines, independent of how the members are stored.
  std::set<std::string> all;
  for (const Conversation& c : conversations)
    for (const auto& [key, member] : c.members) all.insert(member.nick);

  if (d.realname) d.agent = agent_part(who, *d.realname);
  if (!d.agent) {
    for (const std::string& p : all) {
      if (eq_ci(p, who)) continue;
      if ((d.agent = agent_part(who, p))) break;
    }
  }
  // Machines are looked for just when this nick is not a machine itself. A nick with a known real
  // name must name this person there; without one, this person is tried as its owner.
  if (!d.agent) {
    for (const std::string& n : all) {
      const std::string* real = realname(n);
      auto owner = irc::agent_suffix(n, real ? std::string_view(*real) : who);
      if (owner && eq_ci(owner->first, who)) d.machines.push_back(n);
    }
  }
  // Presence also counts when it comes from one of the person's machines, while the channels and
  // the last message below look at the nick alone.
  auto is_them = [&](std::string_view n) {
    return eq_ci(n, who) || std::ranges::any_of(d.machines, [&](const std::string& m) { return eq_ci(m, n); });
  };

  const std::uint64_t now = now_seconds(*this);
  const Conversation* said_in = nullptr;
  for (const Conversation& c : conversations) {
    if (c.kind == ConversationKind::Channel) {
      if (c.has_member(who)) d.channels.push_back(c.name);
      for (Member& m : presence.members(c.name))
        if (is_them(m.nick)) d.working.emplace_back(c.name, std::move(m));
      for (Intent& i : presence.intents_at(c.name, now))
        if (is_them(i.nick)) d.intents.emplace_back(c.name, std::move(i));
      for (Claim& cl : presence.claims_of(c.name))
        if (is_them(cl.nick)) d.claims.emplace_back(c.name, std::move(cl));
    }
    // Searches from the back, so the first hit is the last text message held from this nick;
    // messages of other kinds do not count as having spoken.
    auto newest = std::find_if(c.messages.rbegin(), c.messages.rend(), [&](const ChatMessage& m) {
      return m.kind.text() != nullptr && eq_ci(m.sender, who);
    });
    // The time is dereferenced only after an earlier hit has set it. On equal times the
    // conversation found first is kept.
    if (newest != c.messages.rend() && (!said_in || newest->time > *d.last_said_at)) {
      said_in = &c;
      d.last_said_in = c.name;
      d.last_said_at = newest->time;
    }
  }
  std::ranges::stable_sort(d.channels, {}, [](const std::string& n) { return to_ascii_lowercase(n); });

  if (auto it = whois.find(to_ascii_lowercase(who)); it != whois.end()) {
    // Marks the entry as recently used, so that a person being looked at is among the last that
    // trim_people drops.
    touch_person(it->first);
    d.account = it->second.account;
    d.last_active = it->second.last_active;
    d.signed_on = it->second.signed_on;
  }
  d.away = away_of(*this, who);
  return d;
}

}  // namespace velk::chat
