#pragma once

// What the window walks when it steps between conversations, and the wake
// handles of its connections.

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/net/nudge.hpp"
#include "velk/desktop/pickers/switcher.hpp"

namespace velk::desktop {

// The current connection's nudge first, then those of the other
// organisations that have a connection, in the map's order. `Handle` has a
// `nudge`; the map's values have an optional `connection` handle.
template <class Handle, class Orgs>
std::vector<Nudge> collect_wake_listeners(const std::optional<Handle>& current, const Orgs& others) {
  std::vector<Nudge> out;
  out.reserve(4);
  if (current) out.push_back(current->nudge);
  for (const auto& [name, org] : others) {
    if (org.connection) out.push_back(org.connection->nudge);
  }
  return out;
}

// The indices in [start, end) of the entries whose conversation the chat
// model holds with unread messages, ascending.
std::vector<std::size_t> unread_indices(const chat::Chat& chat, std::span<const SwitcherEntry> entries,
                                        std::size_t start, std::size_t end);

// The groups the user expanded in the sidebar: channel group keys, person
// names and CLOSED_GUESTS.
using OpenGroups = std::set<std::string, std::less<>>;
inline constexpr std::string_view CLOSED_GUESTS = "guests:closed";

// The conversations the sidebar lists, in its order: a folded section keeps
// its unread entries only; a channel group's sub-channels and a person's
// agents show while expanded or holding the open conversation; closed guest
// conversations likewise; an unfolded Channels section ends with the
// server's channels the user is not in.
std::vector<std::string> sidebar_entries(const chat::Chat& chat, const OpenGroups& open_groups = {});

}  // namespace velk::desktop
