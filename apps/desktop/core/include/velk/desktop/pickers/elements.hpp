#pragma once

// What the three pickers' panels show besides their rows: element ids,
// accessible names and fixed texts, for the drawing side to read.

#include <string>
#include <string_view>

#include "velk/chat/rich/emoji.hpp"

namespace velk::desktop {

namespace switcher {
inline constexpr std::string_view PANEL_ID = "switcher";
inline constexpr std::string_view PANEL_NAME = "Jump to";
inline constexpr std::string_view NONE_ID = "switcher:none";
inline constexpr std::string_view NONE_TEXT = "Nothing matches.";
// "switcher:{key}".
std::string row_id(std::string_view key);
}  // namespace switcher

namespace compose {
inline constexpr std::string_view PANEL_ID = "compose";
inline constexpr std::string_view PANEL_NAME = "New message";
inline constexpr std::string_view TITLE = "New message";
inline constexpr std::string_view TO_LABEL = "To:";
inline constexpr std::string_view HINT_ID = "compose:hint";
inline constexpr std::string_view REMOVE_GLYPH = "\u00d7";
// "compose:{key}", "compose:chip:{key}", "compose:remove:{key}".
std::string suggestion_id(std::string_view key);
std::string chip_id(std::string_view key);
std::string remove_id(std::string_view key);
// "Remove {label}".
std::string remove_name(std::string_view label);
}  // namespace compose

namespace emoji_picker {
inline constexpr std::string_view PANEL_ID = "emoji-picker";
inline constexpr std::string_view PANEL_NAME = "Emoji";
inline constexpr std::string_view GRID_ID = "emoji-grid";
inline constexpr std::string_view NONE_ID = "emoji-none";
inline constexpr std::string_view NONE_TEXT = "No emoji match.";
// "emoji-tab:{section name}", "emoji:{emoji}".
std::string tab_id(std::string_view section_name);
std::string cell_id(std::string_view emoji);
// The section's name in capitals, as its header shows it.
std::string header_text(const chat::EmojiSection& section);
}  // namespace emoji_picker

}  // namespace velk::desktop
