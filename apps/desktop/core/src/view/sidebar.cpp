/*
 * Flattens the chat's sidebar into the list of rows to draw: section headers, channels, folds and
 * machine captions. build makes a Builder, feeds it the sections in order and takes the rows at
 * the end. Groups, people and closed guests open when the user opened them or when they contain
 * the open conversation. The Channels section also lists channels not joined, from candidates the
 * caller passes in or, without them, from the chat itself.
 */
#include "velk/desktop/view/sidebar.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "velk/desktop/app/app_view.hpp"
#include "velk/irc/names.hpp"

namespace velk::desktop::view {

namespace {

using chat::SidebarItem;
using chat::SidebarSection;
using Channel = SidebarRow::Channel;

// Indexed by the numeric value of SidebarSection in section_title, so the order must match the
// enumerators.
constexpr std::array<std::string_view, 5> TITLES = {"Starred", "Channels", "Direct messages", "Guests", "Agents"};

// The channels of session::conversation_candidates that are neither
// direct-like nor open nor sub-channels, in its order, with their titles:
// only channel names are looked at, so people cost no title.
std::vector<std::pair<std::string, std::string>> unjoined_channels(const chat::Chat& chat) {
  // Channel-ness and group-ness ignore ASCII case, so a key never holds
  // both a channel and a direct-like name.
  const auto listed = [](std::string_view name) { return irc::is_channel_name(name) && !irc::is_group_name(name); };
  // The name points into the chat or into the local people list, so both must outlive the map.
  struct Candidate {
    const std::string* name;
    bool open = false;
  };
  std::map<std::string, Candidate, std::less<>> by_key;
  // Names that differ only in ASCII case share a key, and the later one's spelling is kept. The
  // conversations below use try_emplace instead, so they add missing names but leave a listed
  // spelling alone.
  for (const chat::ListedChannel& c : chat.channel_list)
    if (listed(c.name)) by_key.insert_or_assign(irc::to_ascii_lowercase(c.name), Candidate{&c.name});
  const std::vector<std::string> people = chat.people_index();
  for (const std::string& nick : people)
    if (listed(nick)) by_key.insert_or_assign(irc::to_ascii_lowercase(nick), Candidate{&nick});
  for (const chat::Conversation& c : chat.conversations) {
    if (c.kind == chat::ConversationKind::Server || !listed(c.name)) continue;
    auto [it, added] = by_key.try_emplace(irc::to_ascii_lowercase(c.name), Candidate{&c.name});
    // An open entry stays in the map as a marker, so that the loop below leaves its name out.
    it->second.open = c.joined || c.kind == chat::ConversationKind::Direct;
  }
  std::vector<std::tuple<std::string, std::string, std::string>> keyed;  // lower title, name, title
  for (const auto& [key, c] : by_key) {
    if (c.open || c.name->find('/') != std::string::npos) continue;
    std::string title = chat.title(*c.name);
    keyed.emplace_back(irc::to_ascii_lowercase(title), *c.name, std::move(title));
  }
  // Sorted by title without regard to ASCII case. Equal titles keep the map's order, which is by
  // lower-case name, so the result does not vary between calls.
  std::ranges::stable_sort(keyed, {}, [](const auto& k) -> const std::string& { return std::get<0>(k); });
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(keyed.size());
  for (auto& [lower, name, title] : keyed) out.emplace_back(std::move(name), std::move(title));
  return out;
}

// Meant for one pass: call section for each section in display order, then take. It holds
// references and pointers into the chat, which must not change meanwhile.
class Builder {
 public:
  Builder(const chat::Chat& chat, const OpenGroups& open_groups, std::optional<std::string> open,
          const std::vector<session::ConversationCandidate>* candidates)
      : chat_(chat), open_groups_(open_groups), open_(std::move(open)), candidates_(candidates) {}

  // `agent`: whether the chat model has an agent record for the name, when
  // the caller already looked.
  Channel channel(std::string name, std::string label, std::uint8_t depth, bool has_unread, std::uint64_t unread,
                  std::optional<bool> agent = std::nullopt) const {
    Channel row;
    // The lookups by name come before the name is moved into the row.
    row.snoozed = chat_.is_snoozed(name);
    row.agent = agent ? *agent : chat_.agent_info(name).has_value();
    if (irc::is_channel_name(name)) {
      // A channel counts as present only when its conversation exists and is joined. Names that
      // aren't channels keep the default.
      const chat::Conversation* c = find(name);
      row.present = c && c->joined;
    }
    row.name = std::move(name);
    row.label = std::move(label);
    row.depth = depth;
    row.has_unread = has_unread;
    row.unread = unread;
    return row;
  }

  // The name's own figures: Chat::has_unread and Chat::unread_count of it.
  Channel own(std::string name, std::string label, std::uint8_t depth,
              std::optional<bool> agent = std::nullopt) const {
    const chat::Conversation* c = find(name);
    // Snoozing hides the unread mark, while the count is dropped only at the Mute level, so the
    // two can disagree.
    const bool has_unread = c && c->unread > 0 && !chat_.is_snoozed(name);
    const std::uint64_t unread = c && chat_.notify_level(name) != chat::NotifyLevel::Mute ? c->shown_unread() : 0;
    return channel(std::move(name), std::move(label), depth, has_unread, unread, agent);
  }

  // Chat::conversation, through one index per call.
  const chat::Conversation* find(std::string_view name) const {
    // Built on the first lookup, so a sidebar that never needs one pays nothing. Being mutable
    // lets the const methods fill it.
    if (!indexed_) {
      indexed_ = true;
      index_.reserve(chat_.conversations.size());
      // Servers go in on the second pass. Since try_emplace keeps the first entry, a server never
      // hides another conversation of the same name.
      for (int servers = 0; servers < 2; ++servers) {
        for (const chat::Conversation& c : chat_.conversations) {
          if ((c.kind == chat::ConversationKind::Server) == (servers == 1))
            index_.try_emplace(irc::to_ascii_lowercase(c.name), &c);
        }
      }
    }
    auto it = index_.find(irc::to_ascii_lowercase(name));
    return it == index_.end() ? nullptr : it->second;
  }

  // Adds a caption for the machine and then a row for each of its conversations. Without an agent
  // record the row falls back to the machine's name and has no detail.
  void machine(const chat::SidebarAgent& agent, std::uint8_t depth) {
    rows_.push_back({SidebarRow::Caption{agent.name}});
    for (const std::string& nick : agent.conversations) {
      std::optional<chat::AgentRecord> record = chat_.agent_info(nick);
      Channel row = own(nick, record ? chat_.agent_name(record->session) : agent.name, depth, record.has_value());
      if (record) row.detail = record->task;
      rows_.push_back({std::move(row)});
    }
  }

  // open_ is already in lower case, so only the other side is converted.
  [[nodiscard]] bool is_open(std::string_view name) const { return open_ && irc::to_ascii_lowercase(name) == *open_; }
  [[nodiscard]] bool in_open_groups(std::string_view key) const { return open_groups_.contains(key); }

  // Adds the header, the entries, the fold of closed guests and, under Channels, the channels not
  // joined, in that order.
  void section(const chat::SidebarSectionView& view) {
    const bool guests = view.section == SidebarSection::Guests;
    rows_.push_back({SidebarRow::Shelf{guests ? std::optional(GUESTS_NOTE) : std::nullopt, view.section, view.folded}});
    std::vector<Channel> closed;
    for (const chat::SidebarEntry& entry : view.entries) {
      // A folded section still shows entries with something unread.
      if (view.folded && !entry.has_unread && entry.unread == 0) continue;
      std::visit([&](const auto& item) { add(item, entry, closed); }, entry.item.value);
    }
    // Closed guests were set aside by add, so they come after the others under one fold that sums
    // their counts. It opens by itself when one of them is the open conversation, which would
    // otherwise have no visible row.
    if (!closed.empty()) {
      SidebarRow::Fold fold{std::string(CLOSED_GUESTS_KEY), std::string(CLOSED_GUESTS_LABEL)};
      fold.open = in_open_groups(CLOSED_GUESTS_KEY);
      for (const Channel& row : closed) {
        fold.unread += row.unread;
        fold.has_unread = fold.has_unread || row.has_unread;
        fold.open = fold.open || is_open(row.name);
      }
      // Read before the fold is moved into the rows.
      const bool open = fold.open;
      rows_.push_back({std::move(fold)});
      if (open)
        for (Channel& row : closed) rows_.push_back({std::move(row)});
    }
    if (view.section == SidebarSection::Channels && !view.folded) {
      // A parted channel keeps its own row; the server's list must not add
      // it a second time.
      std::unordered_set<std::string> parted;
      // Looks through every row so far, not just this section's, so a parted channel shown in an
      // earlier section isn't repeated either.
      for (const SidebarRow& row : rows_)
        if (const auto* c = std::get_if<Channel>(&row.value); c && !c->present && irc::is_channel_name(c->name))
          parted.insert(irc::to_ascii_lowercase(c->name));
      const auto listed = [&](const std::string& name) {
        return !parted.empty() && parted.contains(irc::to_ascii_lowercase(name));
      };
      if (!candidates_) {
        for (auto& [name, title] : unjoined_channels(chat_))
          if (!listed(name)) rows_.push_back({channel(name, std::move(title), 0, false, 0)});
        return;
      }
      // The same filter as unjoined_channels, applied to a list that is already made.
      // Sub-channels, with a slash in the name, are left out.
      for (const session::ConversationCandidate& c : *candidates_) {
        if (c.direct_like || c.open || c.name.find('/') != std::string::npos || listed(c.name)) continue;
        rows_.push_back({channel(c.name, c.title, 0, false, 0)});
      }
    }
  }

  void reserve(std::size_t n) { rows_.reserve(n); }
  std::vector<SidebarRow> take() { return std::move(rows_); }

 private:
  void add(const SidebarItem::Conversation& item, const chat::SidebarEntry& entry, std::vector<Channel>&) {
    rows_.push_back({channel(item.name, chat_.title(item.name), 0, entry.has_unread, entry.unread)});
  }

  void add(const SidebarItem::Group& item, const chat::SidebarEntry& entry, std::vector<Channel>&) {
    const chat::ChannelGroup& g = item.group;
    bool open = in_open_groups(g.key);
    // The group can't hide the open conversation: if a sub-channel is open, so is the group.
    for (const std::string& sub : g.channels) open = open || is_open(sub);
    // An open group shows only its own figures, because the rows under it show theirs. A closed
    // one takes the figures of the whole entry.
    Channel head = open ? own(g.key, chat_.title(g.key), 0)
                        : channel(g.key, chat_.title(g.key), 0, entry.has_unread, entry.unread);
    if (!g.channels.empty()) head.group = open ? GroupMark::Open : GroupMark::Closed;
    rows_.push_back({std::move(head)});
    if (!open) return;
    for (const std::string& sub : g.channels) {
      const std::size_t slash = sub.find('/');
      // The label drops the part up to the first slash, as the row sits under its group:
      // "#dev/api" reads "api".
      rows_.push_back({own(sub, slash == std::string::npos ? sub : sub.substr(slash + 1), 1)});
    }
  }

  void add(const SidebarItem::Person& item, const chat::SidebarEntry& entry, std::vector<Channel>&) {
    const chat::SidebarPerson& p = item.person;
    bool open = in_open_groups(p.name);
    for (const chat::SidebarAgent& agent : p.agents)
      for (const std::string& nick : agent.conversations) open = open || is_open(nick);
    // As for groups, an open person shows their own figures and a closed one the entry's. The row
    // made here is used only for its figures.
    const Channel figures = open ? own(p.name, {}, 0) : Channel{};
    const bool has_unread = open ? figures.has_unread : entry.has_unread;
    const std::uint64_t unread = open ? figures.unread : entry.unread;
    if (p.has_conversation) {
      Channel row = channel(p.name, chat_.title(p.name), 0, has_unread, unread);
      if (!p.agents.empty()) row.group = open ? GroupMark::Open : GroupMark::Closed;
      rows_.push_back({std::move(row)});
    } else {
      // Without a conversation there is nothing to open, so the person becomes a plain fold that
      // only holds the agents.
      rows_.push_back({SidebarRow::Fold{p.name, chat_.title(p.name), unread, has_unread, open, 0}});
    }
    if (!open) return;
    for (const chat::SidebarAgent& agent : p.agents) machine(agent, 2);
  }

  void add(const SidebarItem::Guest& item, const chat::SidebarEntry& entry, std::vector<Channel>& closed) {
    const chat::GuestEntry& g = item.guest;
    Channel row = channel(g.nick, g.label, 0, entry.has_unread, entry.unread);
    row.detail = g.preview;
    row.dot = g.waiting;
    // Closed guests wait in the section's list instead of going straight to the rows.
    if (g.closed) {
      closed.push_back(std::move(row));
    } else {
      rows_.push_back({std::move(row)});
    }
  }

  // Agents listed on their own sit at depth 1; those under a person sit at depth 2.
  void add(const SidebarItem::Agent& item, const chat::SidebarEntry&, std::vector<Channel>&) { machine(item.agent, 1); }

  const chat::Chat& chat_;
  const OpenGroups& open_groups_;
  // The lower-case name of the open conversation, or nothing when there is none or it is a server.
  std::optional<std::string> open_;
  // Asked for only when the Channels section lists them.
  const std::vector<session::ConversationCandidate>* candidates_;
  std::vector<SidebarRow> rows_;
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, const chat::Conversation*> index_;
};

}  // namespace

std::string_view section_title(chat::SidebarSection section) { return TITLES[static_cast<std::size_t>(section)]; }

// Returns the name in lower case, which is the form Builder::is_open compares against.
std::optional<std::string> open_name(const chat::Chat& chat) {
  if (chat.current >= chat.conversations.size()) return std::nullopt;
  const chat::Conversation& c = chat.conversations[chat.current];
  if (c.kind == chat::ConversationKind::Server) return std::nullopt;
  return irc::to_ascii_lowercase(c.name);
}

namespace {

// The rows with every group open, so the list grows in one step.
std::size_t most_rows(const chat::Sidebar& bar) {
  // Used only to reserve space, so a wrong count would cost time and not rows. A group with three
  // sub-channels counts 4, and a machine with two conversations counts 3 with its caption.
  std::size_t n = 0;
  const auto machine = [](const chat::SidebarAgent& a) { return 1 + a.conversations.size(); };
  for (const chat::SidebarSectionView& section : bar.sections) {
    n += 2;  // the header and a closed-guests fold
    for (const chat::SidebarEntry& entry : section.entries) {
      if (const auto* g = std::get_if<SidebarItem::Group>(&entry.item.value)) {
        n += 1 + g->group.channels.size();
      } else if (const auto* p = std::get_if<SidebarItem::Person>(&entry.item.value)) {
        n += 1;
        for (const chat::SidebarAgent& a : p->person.agents) n += machine(a);
      } else if (const auto* a = std::get_if<SidebarItem::Agent>(&entry.item.value)) {
        n += machine(a->agent);
      } else {
        n += 1;
      }
    }
  }
  return n;
}

// A null candidates pointer makes the Builder work out the unjoined channels itself.
std::vector<SidebarRow> build(const chat::Chat& chat, const OpenGroups& open_groups,
                              const std::vector<session::ConversationCandidate>* candidates) {
  Builder b(chat, open_groups, open_name(chat), candidates);
  const chat::Sidebar bar = chat.sidebar();
  b.reserve(most_rows(bar));
  // The order matters beyond display, since the Channels section checks the rows already added for
  // parted channels.
  for (const chat::SidebarSectionView& section : bar.sections) b.section(section);
  return b.take();
}

}  // namespace

std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const OpenGroups& open_groups,
                                     const std::vector<session::ConversationCandidate>& candidates) {
  return build(chat, open_groups, &candidates);
}

std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const OpenGroups& open_groups) {
  return build(chat, open_groups, nullptr);
}

std::vector<SidebarRow> sidebar_rows(const chat::Chat& chat, const AppView& view) {
  return sidebar_rows(chat, view.open_groups);
}

// Keeps the display order and skips headers, folds and captions, so positions here do not match
// positions in rows.
std::vector<std::string> row_names(const std::vector<SidebarRow>& rows) {
  std::vector<std::string> out;
  for (const SidebarRow& row : rows)
    if (const auto* c = std::get_if<SidebarRow::Channel>(&row.value)) out.push_back(c->name);
  return out;
}

}  // namespace velk::desktop::view
