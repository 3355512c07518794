/*
 * Builds the reaction chips under a message and the row of quick reaction buttons. quick_emoji
 * picks which emoji to offer, and quick_reactions makes one button for each, in the same order,
 * with ids that hold the position.
 */
#include "velk/desktop/view/reactions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "velk/theme/colors.hpp"

namespace velk::desktop::view {

namespace {

// Used in this order to fill the places that recent emoji leave free.
constexpr std::array<std::string_view, 3> FILL_EMOJI = {"👍", "❤️", "😂"};

}  // namespace

std::vector<ReactionChip> reaction_chips(std::string_view own_nick, std::size_t row,
                                         std::span<const chat::Reaction> reactions) {
  const theme::Palette& p = theme::current();
  const theme::Hsla signal = theme::color(p.signal);
  std::vector<ReactionChip> chips;
  chips.reserve(reactions.size());
  for (const chat::Reaction& r : reactions) {
    const bool mine = r.has_nick(own_nick);
    theme::Element chip;
    // The id holds the emoji and not a position, so a chip keeps its id when other reactions come
    // or go on that row.
    chip.id = fmt::format("reaction:{}:{}", row, r.emoji);
    chip.role = theme::Role::Button;
    chip.accessible_label = fmt::format("{} by {}", r.emoji, fmt::join(r.nicks, ", "));
    chip.padding_rem = {.top = 0, .right = 0.375f, .bottom = 0, .left = 0.375f};
    chip.border_px = 1;
    chip.cursor = theme::Cursor::PointingHand;
    // The user's own reaction is tinted with the signal colour. Only chips without it get the
    // hover style.
    if (mine) {
      chip.background = theme::with_opacity(signal, 0.18f);
      chip.border_color = signal;
    } else {
      chip.background = theme::color(p.panel);
      chip.border_color = theme::color(p.rule);
      chip = theme::hover_muted(std::move(chip));
    }
    theme::Element count;
    count.role = theme::Role::None;
    count.text_size_rem = 0.75f;
    count.font_weight = 700;
    count.text_color = mine ? signal : theme::muted();
    count.caption = fmt::format("{}", r.nicks.size());
    chips.push_back({.chip = std::move(chip), .emoji = r.emoji, .count = std::move(count), .mine = mine});
  }
  return chips;
}

// Recent emoji come first, then fills not already present. With only "😂" recent, "👍" and "❤️"
// follow as far as QUICK_REACTIONS allows, and the second "😂" is skipped. The result may be
// shorter than that limit if the fills run out.
std::vector<std::string> quick_emoji(std::span<const std::string> recent) {
  std::vector<std::string> out(recent.begin(), recent.begin() + std::min(recent.size(), QUICK_REACTIONS));
  for (std::string_view fill : FILL_EMOJI) {
    if (out.size() >= QUICK_REACTIONS) break;
    if (std::ranges::find(out, fill) == out.end()) out.emplace_back(fill);
  }
  return out;
}

std::vector<theme::Element> quick_reactions(std::size_t row, std::span<const std::string> emoji) {
  std::vector<theme::Element> out;
  out.reserve(emoji.size());
  for (std::size_t p = 0; p < emoji.size(); ++p) {
    theme::Element e;
    // The position in the id leads back to the emoji only through the same list, so that list must
    // be kept with the buttons.
    e.id = fmt::format("quick:{}:{}", row, p);
    e.role = theme::Role::Button;
    e.accessible_label = fmt::format("React with {}", emoji[p]);
    e.padding_rem = {.top = 0.125f, .right = 0.3125f, .bottom = 0.125f, .left = 0.3125f};
    e.cursor = theme::Cursor::PointingHand;
    e.text_size_rem = 0.9375f;
    e.caption = emoji[p];
    out.push_back(theme::hover_bg_tint(std::move(e)));
  }
  return out;
}

}  // namespace velk::desktop::view
