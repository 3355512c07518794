/*
 * Derives ordered lists of conversations from the chat model: the switcher entries that have
 * unread messages, and the names the sidebar shows from top to bottom. The sidebar list follows
 * the folding of sections and the groups the user opened, and it also expands whatever contains
 * the current conversation. Both functions only read the chat and return new vectors.
 */
#include "velk/desktop/timeline/navigation.hpp"

#include <algorithm>

#include "velk/desktop/session/session.hpp"
#include "velk/proto/targets.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

// Searches the half-open range from start to end, with end cut to the number of entries. The
// results index the whole entries span, not the range, and a start at or past the end gives an
// empty list.
std::vector<std::size_t> unread_indices(const chat::Chat& chat, std::span<const SwitcherEntry> entries,
                                        std::size_t start, std::size_t end) {
  std::vector<std::size_t> out;
  end = std::min(end, entries.size());
  for (std::size_t i = start; i < end; ++i) {
    const chat::Conversation* c = chat.conversation(entries[i].key);
    // An entry whose key has no conversation yet cannot be unread and is passed over.
    if (!c || c->unread == 0) continue;
    if (out.empty()) out.reserve(4);
    out.push_back(i);
  }
  return out;
}

std::vector<std::string> sidebar_entries(const chat::Chat& chat, const OpenGroups& open_groups) {
  namespace unicode = proto::unicode;
  // Stays empty when nothing valid is selected or a server conversation is, and is_open then
  // matches no name.
  std::string open;
  if (chat.current < chat.conversations.size() &&
      chat.conversations[chat.current].kind != chat::ConversationKind::Server)
    open = unicode::ascii_lower(chat.conversations[chat.current].name);
  const auto is_open = [&](std::string_view name) { return !open.empty() && unicode::ascii_lower(name) == open; };
  const auto any_open = [&](const std::vector<std::string>& names) { return std::ranges::any_of(names, is_open); };
  const auto append = [](std::vector<std::string>& out, const std::vector<std::string>& names) {
    out.insert(out.end(), names.begin(), names.end());
  };

  std::vector<std::string> out;
  // Looks at out as filled so far, so it also catches names added by the channel loop further
  // down.
  const auto is_listed = [&](std::string_view name) {
    return std::ranges::any_of(out, [&](const std::string& n) { return unicode::eq_ignore_ascii_case(n, name); });
  };
  for (const chat::SidebarSectionView& section : chat.sidebar().sections) {
    std::vector<std::string> closed_guests;
    for (const chat::SidebarEntry& entry : section.entries) {
      // A folded section still lists its entries that have something unread.
      if (section.folded && !entry.has_unread && entry.unread == 0) continue;
      std::visit(
          [&](const auto& item) {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, chat::SidebarItem::Conversation>) {
              out.push_back(item.name);
            } else if constexpr (std::is_same_v<T, chat::SidebarItem::Group>) {
              const chat::ChannelGroup& g = item.group;
              // The group's own key is listed even while its channels stay collapsed.
              out.push_back(g.key);
              if (open_groups.contains(g.key) || any_open(g.channels)) append(out, g.channels);
            } else if constexpr (std::is_same_v<T, chat::SidebarItem::Person>) {
              const chat::SidebarPerson& p = item.person;
              bool expanded = open_groups.contains(p.name);
              // One open conversation under any agent expands the whole person, not just that
              // agent.
              for (const chat::SidebarAgent& a : p.agents) expanded = expanded || any_open(a.conversations);
              // A person without a conversation adds no name, yet the agents' conversations can
              // still follow.
              if (p.has_conversation) out.push_back(p.name);
              if (expanded) {
                for (const chat::SidebarAgent& a : p.agents) append(out, a.conversations);
              }
            } else if constexpr (std::is_same_v<T, chat::SidebarItem::Guest>) {
              (item.guest.closed ? closed_guests : out).push_back(item.guest.nick);
            } else {
              append(out, item.agent.conversations);
            }
          },
          entry.item.value);
    }
    // Closed guests were held back so that they come after all other entries of their section, and
    // only when expanded.
    if (!closed_guests.empty() && (open_groups.contains(CLOSED_GUESTS) || any_open(closed_guests)))
      append(out, closed_guests);
    // The server's other channels follow an unfolded Channels section.
    if (section.section == chat::SidebarSection::Channels && !section.folded) {
      // Adds only channels that are not open, are neither direct nor group names, have no slash
      // and are not listed yet, ignoring case.
      for (const session::ConversationCandidate& c : session::conversation_candidates(chat)) {
        // A parted channel the sidebar lists already comes once.
        if (!c.open && !c.direct_like && proto::is_channel_name(c.name) && !proto::is_group_name(c.name) &&
            c.name.find('/') == std::string::npos && !is_listed(c.name))
          out.push_back(c.name);
      }
    }
  }
  return out;
}

}  // namespace velk::desktop
