/*
 * Arranges the conversations into the sidebar: pinned names, channel groups, people, guests and
 * the user's own agents. Each pass builds one NameIndex, which sorted_indices, groups_of and
 * people_rows share, so all of them see the same activity times. Those helpers gather rows and
 * order them by OrderKey; Chat::sidebar then spreads the rows over the sections and adds the
 * unread figures. Pins and folds are the only state changed here, and the order of `pinned` is
 * itself the order shown.
 */
#include "velk/chat/sidebar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "chat/list/lookup.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"
#include "chat/helpers.hpp"

namespace velk::chat {

namespace {

using irc::to_ascii_lowercase;

using detail::eq_ci;

// The order key of conversations, groups and people, computed once per
// element: pinned first by pin position, then the latest activity, then the
// lower-cased label.
struct OrderKey {
  std::size_t pin;  // SIZE_MAX when not pinned
  std::optional<UtcTime> activity;
  std::string label;

  bool operator<(const OrderKey& o) const {
    if (pin != o.pin) return pin < o.pin;
    // A conversation with any activity goes ahead of one with none. Past this line both have a
    // time or neither does, so testing `activity` alone is enough before reading both.
    if (activity.has_value() != o.activity.has_value()) return activity.has_value();
    if (activity && *activity != *o.activity) return *activity > *o.activity;
    return label < o.label;
  }
};

// The position of the first pin of the name; SIZE_MAX when not pinned. The
// list is short, and a scan rejects most pins by their length alone.
std::size_t pin_of(const std::vector<std::string>& pinned, std::string_view name) {
  for (std::size_t i = 0; i < pinned.size(); ++i)
    if (eq_ci(pinned[i], name)) return i;
  return SIZE_MAX;
}

template <class T>
std::vector<T> sorted_by(std::vector<T> items, const std::vector<OrderKey>& keys) {
  // Sorts positions instead of the items, since the keys live in a separate vector: keys[i] must
  // belong to items[i]. Each position occurs once in `order`, so no item is moved from twice.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<T> out;
  out.reserve(items.size());
  for (std::size_t i : order) out.push_back(std::move(items[i]));
  return out;
}

void keep_later(std::optional<UtcTime>& into, const std::optional<UtcTime>& t) {
  if (t && (!into || *t > *into)) into = t;
}

bool is_sub_conversation(std::string_view name) { return irc::split_session_name(name).has_value(); }

}  // namespace

std::vector<std::string> SidebarItem::names() const {
  return std::visit(
      [](const auto& v) -> std::vector<std::string> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Conversation>) {
          return {v.name};
        } else if constexpr (std::is_same_v<T, Group>) {
          // The key goes first although it may have no conversation; unread_figures skips names it
          // can't find. groups_of leaves the key out of `channels`, so its unread messages are not
          // added twice.
          std::vector<std::string> out = {v.group.key};
          out.insert(out.end(), v.group.channels.begin(), v.group.channels.end());
          return out;
        } else if constexpr (std::is_same_v<T, Person>) {
          std::vector<std::string> out;
          if (v.person.has_conversation) out.push_back(v.person.name);
          for (const SidebarAgent& a : v.person.agents) out.insert(out.end(), a.conversations.begin(), a.conversations.end());
          return out;
        } else if constexpr (std::is_same_v<T, Guest>) {
          return {v.guest.nick};
        } else {
          return v.agent.conversations;
        }
      },
      value);
}

std::uint64_t agent_count(const Person& person) {
  std::uint64_t n = 0;
  for (const Machine& m : person.machines) n += m.agents.size();
  return n;
}

std::string agent_count_label(const Person& person) {
  std::string label = person.entry.label();
  // With the label "ana", no agents give "ana", one gives "ana · 1 agent" and three give "ana · 3
  // agents".
  const std::uint64_t n = agent_count(person);
  if (n == 0) return label;
  if (n == 1) return fmt::format("{} \u00b7 1 agent", label);
  return fmt::format("{} \u00b7 {} agents", label, n);
}

bool Chat::is_pinned(std::string_view name) const {
  return std::ranges::any_of(pinned, [&](const std::string& p) { return eq_ci(p, name); });
}

void Chat::set_pinned(std::string_view name, bool pin) {
  // Removing first keeps a name from being pinned twice under different case. It also means that
  // pinning an already pinned name moves it to the end of the list.
  std::erase_if(pinned, [&](const std::string& p) { return eq_ci(p, name); });
  if (pin) pinned.emplace_back(name);
}

void Chat::set_section_folded(SidebarSection section, bool fold) {
  if (fold) {
    folded.insert(section);
  } else {
    folded.erase(section);
  }
}

std::vector<SidebarSection> Chat::folded_sections() const { return {folded.begin(), folded.end()}; }

namespace {

// `guests`: whether direct conversations with guests are kept.
std::vector<std::size_t> sorted_indices(const detail::NameIndex& names, bool people, bool guests = true) {
  const Chat& chat = names.chat;
  const auto& pins = chat.pinned;
  std::vector<std::size_t> indices;
  std::vector<OrderKey> keys;
  for (std::size_t i = 0; i < chat.conversations.size(); ++i) {
    const Conversation& c = chat.conversations[i];
    if (c.kind == ConversationKind::Server) continue;
    const bool group = proto::is_group_name(c.name);
    const bool direct = !irc::is_channel_name(c.name);
    // Group conversations belong with the people, not with the channels, although their names may
    // be channel names. So `people` keeps groups and direct conversations, and its opposite keeps
    // only the plain channels.
    if (people ? !(group || direct) : (group || direct)) continue;
    // Leaving some out before the stable sort keeps the others' order.
    if (!guests && !group && chat.is_guest(c.name)) continue;
    indices.push_back(i);
    // Pushed in step with `indices`, because sorted_by pairs the two by position.
    keys.push_back({pin_of(pins, c.name), names.activity_at(i), to_ascii_lowercase(chat.title(c.name))});
  }
  return sorted_by(std::move(indices), keys);
}

std::vector<ChannelGroup> groups_of(const detail::NameIndex& names) {
  const Chat& chat = names.chat;
  const auto& pins = chat.pinned;
  const UtcTime now = chat.clock();
  std::vector<ChannelGroup> groups;
  HashMap<std::size_t> by_key;
  for (std::size_t i : sorted_indices(names, false)) {
    const Conversation& c = chat.conversations[i];
    std::string_view name = c.name;
    // "#dev" and "#dev/api" both fall under the key "#dev"; a name without a slash is its own key,
    // as find then gives npos and substr takes it whole. The group shows the spelling of the
    // channel met first.
    std::string_view key = name.substr(0, name.find('/'));
    auto [it, fresh] = by_key.try_emplace(to_ascii_lowercase(key), groups.size());
    if (fresh) groups.push_back({std::string(key), {}, {}, 0, 0, {}});
    // Looked up after the push, which may move the vector's elements. The map stores positions for
    // the same reason.
    ChannelGroup& g = groups[it->second];
    const std::optional<UtcTime>& activity = names.activity_at(i);
    if (!eq_ci(name, g.key)) {
      g.channels.emplace_back(name);
      // A moment in the future counts as recent.
      const bool old = !activity || now.nanos_since(*activity) >= 86'400'000'000'000;
      // A channel is quiet only if it has nothing unread, had no activity for a day (86,400
      // seconds) or none known, isn't pinned and isn't the one open now. It stays in `channels` as
      // well, so `quiet` is a subset of that list.
      if (c.unread == 0 && old && pin_of(pins, name) == SIZE_MAX && i != chat.current) g.quiet.emplace_back(name);
    }
    g.unread += c.unread;
    g.mentions += c.unread_mentions;
    keep_later(g.last_activity, activity);
  }
  std::vector<OrderKey> keys;
  keys.reserve(groups.size());
  for (ChannelGroup& g : groups) {
    // A lone quiet channel is not set apart; it takes at least two.
    if (g.quiet.size() < 2) g.quiet.clear();
    keys.push_back({pin_of(pins, g.key), g.last_activity, to_ascii_lowercase(g.key)});
  }
  return sorted_by(std::move(groups), keys);
}

std::vector<SidebarPerson> people_rows(const detail::NameIndex& index) {
  const Chat& chat = index.chat;
  const detail::ClaimIndex claims(chat);
  std::vector<std::string> names;
  for (std::size_t i : sorted_indices(index, true, false)) names.push_back(chat.conversations[i].name);
  // People without a conversation follow those with one. The check keeps a name already in the
  // list from coming up a second time.
  for (std::string& key : chat.people_index())
    if (!index.find(key)) names.push_back(std::move(key));

  std::vector<SidebarPerson> rows;
  HashMap<std::size_t> by_person;
  for (const std::string& name : names) {
    const bool group = proto::is_group_name(name);
    auto split = irc::split_session_name(name);
    std::string_view base = split ? split->first : std::string_view(name);
    std::optional<std::pair<std::string_view, std::string_view>> agent;
    if (!group && !chat.is_guest(base)) {
      // A known real name decides alone whether the nick is an agent, so a person called
      // "mary-ann" whose real name carries no agent mark stays a person. Only without one is the
      // nick split at its first dash: "ana-box" gives person "ana" and agent "box", while "-box"
      // and "ana-" are not split.
      if (const std::string* real = chat.realname(base)) {
        agent = irc::agent_suffix(base, *real);
      } else if (auto dash = base.find('-'); dash != std::string_view::npos && dash > 0 && dash + 1 < base.size()) {
        agent = std::pair(base.substr(0, dash), base.substr(dash + 1));
      }
    }
    std::string_view person = group ? std::string_view(name) : agent ? agent->first : base;
    // An agent's row is keyed by its owner, so "ana" and "ana-box" share one row whichever comes
    // first. A group is keyed by its full name and never takes in agents.
    auto [it, fresh] = by_person.try_emplace(to_ascii_lowercase(person), rows.size());
    if (fresh) {
      SidebarPerson row;
      row.name = person;
      row.is_self = eq_ci(person, chat.nick);
      row.is_guest = chat.is_guest(person);
      row.has_conversation = index.find(person) != nullptr;
      rows.push_back(std::move(row));
    }
    SidebarPerson& row = rows[it->second];
    if (agent) {
      auto a = std::ranges::find_if(row.agents, [&](const SidebarAgent& x) { return eq_ci(x.nick, base); });
      if (a == row.agents.end()) {
        row.agents.push_back({std::string(base), std::string(agent->second), {}});
        // The push may reallocate `agents`, so the iterator is taken afresh.
        a = row.agents.end() - 1;
      }
      auto& list = a->conversations;
      if (split) {
        // Session conversations go ahead of the agent's own conversation. Inserting at the first
        // entry that isn't a session puts the new one behind the sessions already there, so they
        // keep their sorted order.
        auto at = std::ranges::find_if(
            list, [](const std::string& n) { return irc::is_channel_name(n) || !is_sub_conversation(n); });
        list.insert(at, name);
      } else {
        list.push_back(name);
      }
    }
    if (const Conversation* c = index.find(name)) {
      row.unread += c->unread;
      row.mentions += c->unread_mentions;
    }
    // The row takes the latest time of everything folded into it, an agent's included, so a busy
    // agent lifts its owner in the list.
    keep_later(row.last_activity, index.last_activity(name));
    if (auto info = detail::agent_info(index, claims, name)) keep_later(row.last_activity, info->active_at);
  }

  const auto& pins = chat.pinned;
  std::vector<OrderKey> keys;
  keys.reserve(rows.size());
  for (SidebarPerson& row : rows) {
    // Folded once per agent here, so the comparison doesn't build new strings each time.
    std::vector<std::string> agent_names;
    for (const SidebarAgent& a : row.agents) agent_names.push_back(to_ascii_lowercase(a.name));
    std::vector<std::size_t> order(row.agents.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return agent_names[a] < agent_names[b]; });
    std::vector<SidebarAgent> agents;
    for (std::size_t i : order) agents.push_back(std::move(row.agents[i]));
    row.agents = std::move(agents);
    keys.push_back({pin_of(pins, row.name), row.last_activity, to_ascii_lowercase(row.name)});
  }
  rows = sorted_by(std::move(rows), keys);
  // Puts the user's own row in front, even ahead of pinned ones, and leaves the order of the
  // others as sorted.
  std::ranges::stable_partition(rows, [](const SidebarPerson& r) { return r.is_self; });
  return rows;
}

}  // namespace

std::vector<std::size_t> Chat::sorted_conversation_indices(bool people) const {
  return sorted_indices(detail::NameIndex(*this), people);
}

std::vector<ChannelGroup> Chat::channel_groups() const { return groups_of(detail::NameIndex(*this)); }

std::vector<SidebarPerson> Chat::sidebar_sections() const { return people_rows(detail::NameIndex(*this)); }

Sidebar Chat::sidebar() const {
  const detail::NameIndex index(*this);
  // The positions are fixed by the code below: 0 pinned, 1 groups, 2 people, 3 guests, 4 own
  // agents. SIDEBAR_SECTIONS must list its sections in this order and have at least these five,
  // since lists[s] is shown as SIDEBAR_SECTIONS[s].
  std::vector<std::vector<SidebarItem>> lists(SIDEBAR_SECTIONS.size());

  // A pin without a conversation is left out of the view but stays in `pinned`, so it comes back
  // at its old place once the conversation exists.
  for (const std::string& p : pinned)
    if (index.find(p)) lists[0].push_back({SidebarItem::Conversation{p}});

  std::vector<ChannelGroup> groups = groups_of(index);
  // Goes by the key alone. A pinned "#dev" takes its whole group out of this section, whereas a
  // pinned "#dev/api" shows among the pins and still inside its group.
  std::erase_if(groups, [&](const ChannelGroup& g) { return is_pinned(g.key); });
  std::vector<std::string> group_keys;
  for (const ChannelGroup& g : groups) group_keys.push_back(to_ascii_lowercase(g.key));
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Here groups go by name, not by the activity order groups_of returned, so they don't jump about
  // as messages arrive.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return group_keys[a] < group_keys[b]; });
  for (std::size_t i : order) lists[1].push_back({SidebarItem::Group{std::move(groups[i])}});

  std::vector<SidebarPerson> rows = people_rows(index);
  for (SidebarPerson& row : rows) {
    if (row.is_self) {
      // The user's own row isn't shown as a person; only its agents are, each as an entry of its
      // own.
      for (SidebarAgent& a : row.agents) lists[4].push_back({SidebarItem::Agent{std::move(a)}});
    } else if (!is_pinned(row.name)) {
      lists[2].push_back({SidebarItem::Person{std::move(row)}});
    }
  }
  for (GuestEntry& g : detail::guest_entries(index)) lists[3].push_back({SidebarItem::Guest{std::move(g)}});

  Sidebar bar;
  for (std::size_t s = 0; s < lists.size(); ++s) {
    if (lists[s].empty()) continue;
    SidebarSectionView view;
    view.section = SIDEBAR_SECTIONS[s];
    view.folded = folded.contains(view.section);
    for (SidebarItem& item : lists[s]) {
      // The names must be read before the item is moved into the entry.
      auto names = item.names();
      auto [unread, has_unread] = index.unread_figures(names);
      view.entries.push_back({std::move(item), unread, has_unread});
    }
    bar.sections.push_back(std::move(view));
  }
  return bar;
}

}  // namespace velk::chat
