#pragma once

// A message's reaction chips, one per emoji with its count and the own
// reaction tinted, and the quick reaction buttons of a row's tools. A
// chip's click reacts with its emoji; a quick button's click first moves
// its emoji to the front of the recent list, saves it, then reacts.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/chat/conversation.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::view {

inline constexpr std::size_t QUICK_REACTIONS = 3;

struct ReactionChip {
  // "reaction:{row}:{emoji}", a button named "{emoji} by {nicks}".
  theme::Element chip;
  std::string emoji;
  // The number of nicks: signal when mine, else muted.
  theme::Element count;
  bool mine = false;
  bool operator==(const ReactionChip&) const = default;
};

// One chip per reaction, in order; mine when `own_nick` is among its
// nicks, ASCII case-insensitively.
std::vector<ReactionChip> reaction_chips(std::string_view own_nick, std::size_t row,
                                         std::span<const chat::Reaction> reactions);

// The first three recent emoji, filled up with 👍, ❤️ and 😂 not already
// among them.
std::vector<std::string> quick_emoji(std::span<const std::string> recent);

// "quick:{row}:{p}" buttons named "React with {emoji}".
std::vector<theme::Element> quick_reactions(std::size_t row, std::span<const std::string> emoji);

}  // namespace velk::desktop::view
