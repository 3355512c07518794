#pragma once

// The window state of desktop-state.toml: folded sidebar sections, the
// details panel's width, pinned conversations and recent emoji. Each record
// owns one key; a save rewrites the file with that key changed and every
// other key kept. Loads never fail: anything wrong gives the default.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/sidebar_section.hpp"
#include "velk/core/toml.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop {

// The chat model owns the sections; the state file stores their wire names.
using chat::SIDEBAR_SECTIONS;
using chat::SidebarSection;
using chat::sidebar_section_from_name;
using chat::wire_name;

std::filesystem::path state_path(const std::filesystem::path& home);

// The file's top-level table; empty when it is missing, unreadable, not UTF-8
// or not TOML.
core::toml::Table load_state_table(const std::filesystem::path& home);

struct Folded {
  std::vector<SidebarSection> folded;

  // In sidebar order; unknown and repeated names are dropped.
  static std::vector<SidebarSection> load(const std::filesystem::path& home);
  static proto::Status save(std::span<const SidebarSection> folded, const std::filesystem::path& home);
};

// The details panel's width, the range the drag allows.
inline constexpr float MIN_DETAILS_WIDTH = 200.0F;
inline constexpr float MAX_DETAILS_WIDTH = 560.0F;

struct Layout {
  std::optional<float> details_width;

  // None for a value that is not a finite number; others are clamped.
  static std::optional<float> load(const std::filesystem::path& home);
  static proto::Status save(const std::filesystem::path& home, float details_width);
};

struct Pins {
  std::vector<std::string> pins;

  static std::vector<std::string> load(const std::filesystem::path& home);
  static proto::Status save(std::span<const std::string> pins, const std::filesystem::path& home);
};

struct Recent {
  std::vector<std::string> emoji;

  static constexpr std::size_t LIMIT = 18;

  static std::vector<std::string> load(const std::filesystem::path& home);
  static proto::Status save(std::span<const std::string> emoji, const std::filesystem::path& home);
  // Moves the emoji to the front, without a second copy, keeping 18 at most.
  static void push(std::vector<std::string>& recent, std::string_view emoji);
};

}  // namespace velk::desktop
