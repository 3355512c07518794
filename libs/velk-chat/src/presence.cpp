/*
 * Keeps what agents report per channel: the paths they have changed, what they intend to touch and
 * the tasks they have claimed. apply_message sorts each message into one of these three maps, and
 * the queries return copies, with session names and tools looked up at that moment. Names and
 * tools are stored per nick and session, apart from the maps, and remain when go_offline clears
 * those. No clock is read: callers pass the time, and an expired intent is skipped by queries and
 * removed when the channel's next intent arrives.
 */
#include "velk/chat/presence.hpp"

#include <algorithm>
#include <cstdint>

#include "velk/proto/byte_order.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {
namespace {

namespace unicode = proto::unicode;
using Event = proto::Event;

// Looks up by view and builds a string only when the key is new. It is for writers; the queries
// use find, so asking about an unknown channel adds nothing.
template <class Map>
auto& find_or_create(Map& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(std::string(key), typename Map::mapped_type{}).first;
  return it->second;
}

// The keys are pairs of nick and session, so this removes all sessions of the nick.
template <class Map>
void erase_nick(Map& by_session, std::string_view nick) {
  std::erase_if(by_session, [&](const auto& kv) { return kv.first.first == nick; });
}

// The slash has to follow the prefix: "src/a/x" is inside "src/a", but "src/ab" is not. The strict
// length test makes the index at prefix.size() valid.
bool inside(std::string_view longer, std::string_view prefix) {
  return longer.size() > prefix.size() && longer.starts_with(prefix) && longer[prefix.size()] == '/';
}

}  // namespace

void Presence::apply_message(std::string_view channel, std::string_view nick, const proto::Message& message,
                             std::uint64_t now) {
  const SessionKey key{std::string(nick), message.session};
  // Stored whatever the event is, so a session's name and tool are known even if they came with a
  // different message than the work or claim they are shown with.
  if (message.name) session_names.insert_or_assign(key, *message.name);
  if (message.tool) session_tools.insert_or_assign(key, *message.tool);
  if (const auto* intent = message.event.get<Event::Intent>()) {
    // The session's name and tool are left empty here because intents_at fills them in from the
    // current values.
    apply_intent(channel,
                 Intent{.nick = std::string(nick),
                        .session = message.session,
                        .session_name = {},
                        .session_tool = {},
                        .summary = intent->summary,
                        .paths = intent->paths,
                        .expires = core::ipc::intent_expiry(*intent, now)},
                 now);
  } else if (const auto* working = message.event.get<Event::Working>()) {
    // Reports from the watcher are stored without a session, and members then looks up no name or
    // tool for them.
    WorkRecord record{working->worktree, working->branch,
                      message.session == "watcher" ? OptText{} : OptText{message.session}};
    if (!working->part) {
      apply_working(channel, nick, record, working->paths, working->continued);
      return;
    }
    const auto [number, count] = *working->part;
    const std::pair<std::string, std::string> pkey{std::string(channel), std::string(nick)};
    // Part 1 starts over and discards an unfinished report of the same nick in this channel.
    if (number == 1) partial_reports.insert_or_assign(pkey, PartialReport{});
    auto it = partial_reports.find(pkey);
    if (it == partial_reports.end()) return;
    // Parts must come in order without gaps or repeats. After 1 and 2, part 4 discards everything,
    // and a following 5 finds nothing and is ignored until a new part 1 comes. Until the last part
    // is in, the earlier report stays in force.
    if (number != it->second.last + 1) {
      partial_reports.erase(it);
      return;
    }
    it->second.last = number;
    it->second.parts.emplace_back(std::move(record), working->paths);
    if (number >= count) {
      // Moved out before the erase, which would destroy the parts.
      PartialReport done = std::move(it->second);
      partial_reports.erase(it);
      bool continued = false;
      // The first part goes in as not continued and so replaces the old report; the later ones add
      // to it.
      for (const auto& [rec, paths] : done.parts) {
        apply_working(channel, nick, rec, paths, continued);
        continued = true;
      }
    }
  } else if (const auto* text = message.event.get<Event::Text>()) {
    apply_claim_text(channel, nick, message.session, text->body, now);
  }
}

void Presence::apply_working(std::string_view channel, std::string_view nick, const WorkRecord& record,
                             const std::vector<std::string>& paths, bool continued) {
  auto& by_nick = find_or_create(changing, channel);
  auto& entries = find_or_create(by_nick, nick);
  // A new report replaces everything the nick had in this channel, in all worktrees and branches.
  if (!continued) entries.clear();
  WorkEntry& entry = entries[WorkKey{record.worktree, record.branch}];
  entry.worktree = record.worktree;
  entry.branch = record.branch;
  entry.session = record.session;
  entry.paths.insert(paths.begin(), paths.end());
  // A report without paths is how work ends: the old entries are cleared, the new one is empty and
  // goes too, and the nick is then removed from the channel. entries refers into by_nick, so
  // nothing may use it after that erase.
  std::erase_if(entries, [](const auto& kv) { return kv.second.paths.empty(); });
  if (entries.empty()) by_nick.erase(by_nick.find(nick));
}

void Presence::apply_intent(std::string_view channel, Intent intent, std::uint64_t now) {
  auto& by_session = find_or_create(intents, channel);
  std::erase_if(by_session, [&](const auto& kv) { return !core::ipc::intent_counts(kv.second, now); });
  // The key is copied from the intent before the intent is moved. There is one intent per nick and
  // session, and a new one replaces it.
  SessionKey key{intent.nick, intent.session};
  by_session.insert_or_assign(std::move(key), std::move(intent));
}

void Presence::apply_claim_text(std::string_view channel, std::string_view nick, std::string_view session,
                                std::string_view body, std::uint64_t now) {
  auto& by_session = find_or_create(claims, channel);
  const std::string_view t = unicode::trim(body);
  const SessionKey key{std::string(nick), std::string(session)};
  // The marker must open the trimmed text, in lower case. It is seven characters long, hence
  // substr(7): "taking: fix the tests" claims "fix the tests", and a bare "taking:" claims an
  // empty task.
  if (t.size() > 6 && t.starts_with("taking:")) {
    // A session holds one claim per channel; another "taking:" replaces the task and restarts
    // since.
    by_session.insert_or_assign(key, Claim{.nick = key.first,
                                           .session = key.second,
                                           .session_name = {},
                                           .session_tool = {},
                                           .task = std::string(unicode::trim(t.substr(7))),
                                           .since = now});
  } else if (t.starts_with("done:") || t.starts_with("dropped:")) {
    // Ends the claim and also the intent of the same session, in this channel only. What follows
    // the colon is not read.
    by_session.erase(key);
    if (auto it = intents.find(channel); it != intents.end()) it->second.erase(key);
  }
}

// For one channel, while remove_nick does the same in all of them.
void Presence::remove_member(std::string_view channel, std::string_view nick) {
  if (auto it = changing.find(channel); it != changing.end()) {
    if (auto n = it->second.find(nick); n != it->second.end()) it->second.erase(n);
  }
  if (auto it = claims.find(channel); it != claims.end()) erase_nick(it->second, nick);
  if (auto it = intents.find(channel); it != intents.end()) erase_nick(it->second, nick);
}

void Presence::remove_nick(std::string_view nick) {
  for (auto& [channel, by_nick] : changing) {
    if (auto n = by_nick.find(nick); n != by_nick.end()) by_nick.erase(n);
  }
  for (auto& [channel, by_session] : claims) erase_nick(by_session, nick);
  for (auto& [channel, by_session] : intents) erase_nick(by_session, nick);
}

void Presence::rename(std::string_view old_nick, std::string_view new_nick) {
  // Exact comparison, so a change of capitals alone still goes through. The loop in move_sessions
  // relies on the two nicks being different.
  if (old_nick == new_nick) return;
  for (auto& [channel, by_nick] : changing) {
    auto n = by_nick.find(old_nick);
    if (n == by_nick.end()) continue;
    auto moved = std::move(n->second);
    by_nick.erase(n);
    // Replaces whatever was stored under the new nick.
    by_nick.insert_or_assign(std::string(new_nick), std::move(moved));
  }
  auto move_sessions = [&](auto& by_channel) {
    for (auto& [channel, by_session] : by_channel) {
      for (auto it = by_session.begin(); it != by_session.end();) {
        if (it->first.first != old_nick) {
          ++it;
          continue;
        }
        // A map's key cannot be changed in place, so the value and session are saved, the entry
        // erased and a new one inserted. The loop may meet the new entry again, but its nick is no
        // longer old_nick, so it is passed over.
        auto value = std::move(it->second);
        std::string session = it->first.second;
        it = by_session.erase(it);
        // The nick is held in the value as well as in the key, and the queries look up session
        // names by the value's copy.
        value.nick = std::string(new_nick);
        by_session.insert_or_assign(SessionKey{std::string(new_nick), std::move(session)}, std::move(value));
      }
    }
  };
  move_sessions(claims);
  move_sessions(intents);
}

void Presence::go_offline() {
  changing.clear();
  claims.clear();
  intents.clear();
}

OptText Presence::session_name(std::string_view nick, std::string_view session) const {
  auto it = session_names.find(SessionKey{std::string(nick), std::string(session)});
  return it == session_names.end() ? OptText{} : OptText{it->second};
}

OptText Presence::session_tool(std::string_view nick, std::string_view session) const {
  auto it = session_tools.find(SessionKey{std::string(nick), std::string(session)});
  return it == session_tools.end() ? OptText{} : OptText{it->second};
}

std::vector<Member> Presence::members(std::string_view channel) const {
  std::vector<Member> out;
  auto it = changing.find(channel);
  if (it == changing.end()) return out;
  for (const auto& [nick, entries] : it->second) {
    // One member per worktree and branch: a nick at work in two worktrees appears twice.
    for (const auto& [key, entry] : entries) {
      Member m;
      m.nick = nick;
      m.paths.assign(entry.paths.begin(), entry.paths.end());
      m.name = entry.worktree;
      m.branch = entry.branch;
      m.session = entry.session;
      if (entry.session) {
        m.session_name = session_name(nick, *entry.session);
        m.session_tool = session_tool(nick, *entry.session);
      }
      out.push_back(std::move(m));
    }
  }
  return out;
}

std::vector<Intent> Presence::intents_at(std::string_view channel, std::uint64_t now) const {
  std::vector<Intent> out;
  auto it = intents.find(channel);
  if (it == intents.end()) return out;
  for (const auto& [key, intent] : it->second) {
    // A const query cannot remove expired intents, so it passes over them.
    if (!core::ipc::intent_counts(intent, now)) continue;
    Intent copy = intent;
    copy.session_name = session_name(intent.nick, intent.session);
    copy.session_tool = session_tool(intent.nick, intent.session);
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<Claim> Presence::claims_of(std::string_view channel) const {
  std::vector<Claim> out;
  auto it = claims.find(channel);
  if (it == claims.end()) return out;
  for (const auto& [key, claim] : it->second) {
    Claim copy = claim;
    copy.session_name = session_name(claim.nick, claim.session);
    copy.session_tool = session_tool(claim.nick, claim.session);
    out.push_back(std::move(copy));
  }
  // Oldest claim first; claims with the same time keep the order of the map.
  std::ranges::stable_sort(out, {}, &Claim::since);
  return out;
}

namespace {

// The path's first 16 bytes as numbers first (big_endian_word), so most
// comparisons in the sort need no string comparison.
struct PathNick {
  // The two numbers only speed up the comparison. "src/components/button.cpp" and
  // "src/components/badge.cpp" share their first 16 bytes, so there the whole path has to decide.
  // path and nick are views into changing and are valid only while it stays unchanged.
  std::uint64_t head;
  std::uint64_t next;
  std::string_view path;
  std::string_view nick;
  [[nodiscard]] bool same_path(const PathNick& o) const { return head == o.head && next == o.next && path == o.path; }
  bool operator==(const PathNick& o) const { return same_path(o) && nick == o.nick; }
  bool operator<(const PathNick& o) const {
    if (head != o.head) return head < o.head;
    if (next != o.next) return next < o.next;
    if (const int c = path.compare(o.path); c != 0) return c < 0;
    return nick < o.nick;
  }
};

}  // namespace

std::vector<PathOverlap> Presence::overlaps(std::string_view channel) const {
  std::vector<PathOverlap> out;
  auto it = changing.find(channel);
  if (it == changing.end()) return out;
  // The working reports in place, not copied out as members: (path, nick)
  // pairs sorted, so each path's nicks come together and in order.
  std::size_t count = 0;
  // Counted first so that the pairs are allocated once.
  for (const auto& [nick, entries] : it->second)
    for (const auto& [key, entry] : entries) count += entry.paths.size();
  std::vector<PathNick> pairs;
  pairs.reserve(count);
  for (const auto& [nick, entries] : it->second)
    for (const auto& [key, entry] : entries)
      for (const std::string& p : entry.paths) pairs.push_back({proto::big_endian_word(p, 0), proto::big_endian_word(p, 8), p, nick});
  std::sort(pairs.begin(), pairs.end());
  // A nick may report the same path from two worktrees. Without this step ada alone would make two
  // pairs for "a.cpp" and seem to overlap with herself. It needs the sorted order, and what lies
  // behind last is leftover.
  const auto last = std::unique(pairs.begin(), pairs.end());
  for (auto from = pairs.begin(); from != last;) {
    // Finds the end of the run for one path. From (a.cpp, ada), (a.cpp, bob), (b.cpp, ada) the
    // first run has two nicks and is returned, the second has one and is not. Paths must be equal
    // here; a directory does not match the files in it, as it does in paths_overlap.
    auto to = std::find_if(from, last, [&](const PathNick& pair) { return !pair.same_path(*from); });
    if (to - from >= 2) {
      std::vector<std::string> nicks;
      nicks.reserve(to - from);
      for (auto at = from; at != to; ++at) nicks.emplace_back(at->nick);
      out.emplace_back(std::string(from->path), std::move(nicks));
    }
    from = to;
  }
  return out;
}

// "././src/" becomes "src", while "." and "./" become empty, which stands for the whole tree. The
// result is a view into the argument, and ".." is not resolved.
std::string_view normalise_path(std::string_view p) {
  while (p.starts_with("./")) p.remove_prefix(2);
  while (p.ends_with('/')) p.remove_suffix(1);
  if (p == ".") p = {};
  return p;
}

bool paths_overlap(std::string_view a, std::string_view b) {
  a = normalise_path(a);
  b = normalise_path(b);
  // An empty path overlaps with everything. "src" overlaps with "src/a.cpp" in either order, but
  // not with "src2".
  return a.empty() || b.empty() || a == b || inside(a, b) || inside(b, a);
}

}  // namespace velk::chat
