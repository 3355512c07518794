#pragma once

// The sections of the sidebar, with the wire names the window's state file
// stores.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::chat {

enum class SidebarSection : std::uint8_t { Starred = 0, Channels = 1, Direct = 2, Guests = 3, Agents = 4 };

// In sidebar order.
inline constexpr std::array<SidebarSection, 5> SIDEBAR_SECTIONS = {
    SidebarSection::Starred, SidebarSection::Channels, SidebarSection::Direct, SidebarSection::Guests,
    SidebarSection::Agents};

inline constexpr std::array<std::string_view, 5> SIDEBAR_SECTION_NAMES = {"starred", "channels", "direct", "guests",
                                                                          "agents"};

// "starred", "channels", "direct", "guests", "agents".
constexpr std::string_view wire_name(SidebarSection section) {
  return SIDEBAR_SECTION_NAMES[static_cast<std::size_t>(section)];
}

constexpr std::optional<SidebarSection> sidebar_section_from_name(std::string_view name) {
  for (SidebarSection s : SIDEBAR_SECTIONS) {
    if (wire_name(s) == name) return s;
  }
  return std::nullopt;
}

}  // namespace velk::chat
