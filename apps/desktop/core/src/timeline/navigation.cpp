#include "velk/desktop/timeline/navigation.hpp"

namespace velk::desktop {

std::vector<std::size_t> unread_indices(const chat::Chat& chat, std::span<const SwitcherEntry> entries,
                                        std::size_t start, std::size_t end) {
  std::vector<std::size_t> out;
  end = std::min(end, entries.size());
  for (std::size_t i = start; i < end; ++i) {
    const chat::Conversation* c = chat.conversation(entries[i].key);
    if (!c || c->unread == 0) continue;
    if (out.empty()) out.reserve(4);
    out.push_back(i);
  }
  return out;
}

std::vector<std::string> sidebar_entries(const chat::Chat& chat) {
  std::vector<std::string> out;
  for (const chat::SidebarSectionView& section : chat.sidebar().sections) {
    for (const chat::SidebarEntry& entry : section.entries) {
      for (std::string& name : entry.item.names()) out.push_back(std::move(name));
    }
  }
  return out;
}

}  // namespace velk::desktop
