#include "velk/chat/sidebar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "velk/chat/chat.hpp"
#include "velk/irc/names.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat {

namespace {

using irc::to_ascii_lowercase;

bool eq_ci(std::string_view a, std::string_view b) { return proto::unicode::eq_ignore_ascii_case(a, b); }

// The order key of conversations, groups and people, computed once per
// element: pinned first by pin position, then the latest activity, then the
// lower-cased label.
struct OrderKey {
  std::size_t pin;  // SIZE_MAX when not pinned
  std::optional<UtcTime> activity;
  std::string label;

  bool operator<(const OrderKey& o) const {
    if (pin != o.pin) return pin < o.pin;
    if (activity.has_value() != o.activity.has_value()) return activity.has_value();
    if (activity && *activity != *o.activity) return *activity > *o.activity;
    return label < o.label;
  }
};

// The first position of each folded pinned name.
HashMap<std::size_t> pin_positions(const std::vector<std::string>& pinned) {
  HashMap<std::size_t> at;
  for (std::size_t i = 0; i < pinned.size(); ++i) at.try_emplace(to_ascii_lowercase(pinned[i]), i);
  return at;
}

std::size_t pin_of(const HashMap<std::size_t>& pins, std::string_view name) {
  auto it = pins.find(to_ascii_lowercase(name));
  return it == pins.end() ? SIZE_MAX : it->second;
}

template <class T>
std::vector<T> sorted_by(std::vector<T> items, const std::vector<OrderKey>& keys) {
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

// The first conversation of each folded name.
HashMap<std::size_t> conversation_positions(const std::vector<Conversation>& conversations) {
  HashMap<std::size_t> at;
  at.reserve(conversations.size());
  for (std::size_t i = 0; i < conversations.size(); ++i)
    at.try_emplace(to_ascii_lowercase(conversations[i].name), i);
  return at;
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
  const std::uint64_t n = agent_count(person);
  if (n == 0) return label;
  if (n == 1) return fmt::format("{} \u00b7 1 agent", label);
  return fmt::format("{} \u00b7 {} agents", label, n);
}

bool Chat::is_pinned(std::string_view name) const {
  return std::ranges::any_of(pinned, [&](const std::string& p) { return eq_ci(p, name); });
}

void Chat::set_pinned(std::string_view name, bool pin) {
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

std::vector<std::size_t> Chat::sorted_conversation_indices(bool people) const {
  const auto pins = pin_positions(pinned);
  std::vector<std::size_t> indices;
  std::vector<OrderKey> keys;
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    const Conversation& c = conversations[i];
    if (c.kind == ConversationKind::Server) continue;
    const bool group = proto::is_group_name(c.name);
    const bool direct = !irc::is_channel_name(c.name);
    if (people ? !(group || direct) : (group || direct)) continue;
    indices.push_back(i);
    keys.push_back({pin_of(pins, c.name), last_activity(c.name), to_ascii_lowercase(title(c.name))});
  }
  return sorted_by(std::move(indices), keys);
}

std::vector<ChannelGroup> Chat::channel_groups() const {
  const auto pins = pin_positions(pinned);
  const UtcTime now = clock();
  std::vector<ChannelGroup> groups;
  HashMap<std::size_t> by_key;
  for (std::size_t i : sorted_conversation_indices(false)) {
    const Conversation& c = conversations[i];
    std::string_view name = c.name;
    std::string_view key = name.substr(0, name.find('/'));
    auto [it, fresh] = by_key.try_emplace(to_ascii_lowercase(key), groups.size());
    if (fresh) groups.push_back({std::string(key), {}, {}, 0, 0, {}});
    ChannelGroup& g = groups[it->second];
    const std::optional<UtcTime> activity = last_activity(name);
    if (!eq_ci(name, g.key)) {
      g.channels.emplace_back(name);
      // A moment in the future counts as recent.
      const bool old = !activity || now.nanos_since(*activity) >= 86'400'000'000'000;
      if (c.unread == 0 && old && pin_of(pins, name) == SIZE_MAX && i != current) g.quiet.emplace_back(name);
    }
    g.unread += c.unread;
    g.mentions += c.unread_mentions;
    keep_later(g.last_activity, activity);
  }
  std::vector<OrderKey> keys;
  keys.reserve(groups.size());
  for (ChannelGroup& g : groups) {
    if (g.quiet.size() < 2) g.quiet.clear();
    keys.push_back({pin_of(pins, g.key), g.last_activity, to_ascii_lowercase(g.key)});
  }
  return sorted_by(std::move(groups), keys);
}

std::vector<SidebarPerson> Chat::sidebar_sections() const {
  const auto by_name = conversation_positions(conversations);
  auto find = [&](std::string_view name) -> const Conversation* {
    auto it = by_name.find(to_ascii_lowercase(name));
    return it == by_name.end() ? nullptr : &conversations[it->second];
  };

  std::vector<std::string> names;
  for (std::size_t i : sorted_conversation_indices(true)) {
    const Conversation& c = conversations[i];
    if (!proto::is_group_name(c.name) && is_guest(c.name)) continue;
    names.push_back(c.name);
  }
  for (std::string& key : people_index())
    if (!find(key)) names.push_back(std::move(key));

  std::vector<SidebarPerson> rows;
  HashMap<std::size_t> by_person;
  for (const std::string& name : names) {
    const bool group = proto::is_group_name(name);
    auto split = irc::split_session_name(name);
    std::string_view base = split ? split->first : std::string_view(name);
    std::optional<std::pair<std::string_view, std::string_view>> agent;
    if (!group && !is_guest(base)) {
      if (const std::string* real = realname(base)) {
        agent = irc::agent_suffix(base, *real);
      } else if (auto dash = base.find('-'); dash != std::string_view::npos && dash > 0 && dash + 1 < base.size()) {
        agent = std::pair(base.substr(0, dash), base.substr(dash + 1));
      }
    }
    std::string_view person = group ? std::string_view(name) : agent ? agent->first : base;
    auto [it, fresh] = by_person.try_emplace(to_ascii_lowercase(person), rows.size());
    if (fresh) {
      SidebarPerson row;
      row.name = person;
      row.is_self = eq_ci(person, nick);
      row.is_guest = is_guest(person);
      row.has_conversation = find(person) != nullptr;
      rows.push_back(std::move(row));
    }
    SidebarPerson& row = rows[it->second];
    if (agent) {
      auto a = std::ranges::find_if(row.agents, [&](const SidebarAgent& x) { return eq_ci(x.nick, base); });
      if (a == row.agents.end()) {
        row.agents.push_back({std::string(base), std::string(agent->second), {}});
        a = row.agents.end() - 1;
      }
      auto& list = a->conversations;
      if (split) {
        auto at = std::ranges::find_if(
            list, [](const std::string& n) { return irc::is_channel_name(n) || !is_sub_conversation(n); });
        list.insert(at, name);
      } else {
        list.push_back(name);
      }
    }
    if (const Conversation* c = find(name)) {
      row.unread += c->unread;
      row.mentions += c->unread_mentions;
    }
    keep_later(row.last_activity, last_activity(name));
    if (auto info = agent_info(name)) keep_later(row.last_activity, info->active_at);
  }

  const auto pins = pin_positions(pinned);
  std::vector<OrderKey> keys;
  keys.reserve(rows.size());
  for (SidebarPerson& row : rows) {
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
  std::ranges::stable_partition(rows, [](const SidebarPerson& r) { return r.is_self; });
  return rows;
}

Sidebar Chat::sidebar() const {
  const auto by_name = conversation_positions(conversations);
  std::vector<std::vector<SidebarItem>> lists(SIDEBAR_SECTIONS.size());

  for (const std::string& p : pinned)
    if (by_name.contains(to_ascii_lowercase(p))) lists[0].push_back({SidebarItem::Conversation{p}});

  std::vector<ChannelGroup> groups = channel_groups();
  std::erase_if(groups, [&](const ChannelGroup& g) { return is_pinned(g.key); });
  std::vector<std::string> group_keys;
  for (const ChannelGroup& g : groups) group_keys.push_back(to_ascii_lowercase(g.key));
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return group_keys[a] < group_keys[b]; });
  for (std::size_t i : order) lists[1].push_back({SidebarItem::Group{std::move(groups[i])}});

  std::vector<SidebarPerson> rows = sidebar_sections();
  for (SidebarPerson& row : rows) {
    if (row.is_self) {
      for (SidebarAgent& a : row.agents) lists[4].push_back({SidebarItem::Agent{std::move(a)}});
    } else if (!is_pinned(row.name)) {
      lists[2].push_back({SidebarItem::Person{std::move(row)}});
    }
  }
  for (GuestEntry& g : guest_entries()) lists[3].push_back({SidebarItem::Guest{std::move(g)}});

  Sidebar bar;
  for (std::size_t s = 0; s < lists.size(); ++s) {
    if (lists[s].empty()) continue;
    SidebarSectionView view;
    view.section = SIDEBAR_SECTIONS[s];
    view.folded = folded.contains(view.section);
    for (SidebarItem& item : lists[s]) {
      auto names = item.names();
      view.entries.push_back({std::move(item), unread(names), has_unread(names)});
    }
    bar.sections.push_back(std::move(view));
  }
  return bar;
}

}  // namespace velk::chat
