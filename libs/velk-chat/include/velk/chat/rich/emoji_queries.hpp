#pragma once

// The emoji picker's queries over any table in the built-in table's order,
// and the words of a display name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/rich/emoji.hpp"

namespace velk::chat {

// The row whose text is the given one, with or without U+FE0F selectors.
const EmojiEntry* find_emoji(std::span<const EmojiEntry> table, std::string_view text);
std::vector<std::string_view> emojis_matching(std::span<const EmojiEntry> table, std::span<const std::string> words,
                                              EmojiVersion version);
std::vector<std::string_view> emojis_up_to_version(std::span<const EmojiEntry> table,
                                                   std::span<const std::string> texts, EmojiVersion version);
std::vector<std::string_view> emoji_group_rows(std::span<const EmojiEntry> table, std::uint8_t group,
                                               EmojiVersion version);

// The runs of the name between white space and "-", ".", "/", "_", "|",
// empty runs dropped, case kept.
std::vector<std::string_view> initials_words(std::string_view name);

}  // namespace velk::chat
