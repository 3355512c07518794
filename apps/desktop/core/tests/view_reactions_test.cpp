/*
 * Checks how reactions become elements: the chips under a message, the choice of quick emoji and
 * the buttons for them. Reactions arrive as tagged TAGMSG lines, are gathered under the message id
 * they reply to, and then give one chip per emoji. A position number passed by the caller goes
 * into the ids, which keeps equal emoji on different rows apart.
 */
#include <gtest/gtest.h>

#include "velk/desktop/view/reactions.hpp"
#include "velk/theme/colors.hpp"
#include "view_fixture.hpp"

namespace velk::desktop::view {
namespace {

using testing::feed;
using testing::fixture_chat;
using testing::say_in_dev;

TEST(ReactionChips, CountsNamesAndTheOwnTint) {
  chat::Chat chat = fixture_chat();
  say_in_dev(chat, "bob", "ship it", "msgid=m1");
  // The reply tag has to name m1, the msgid given above, for the reaction to be found there. Three
  // senders of one emoji make one reaction with a count of 3, and cat's second emoji makes
  // another.
  feed(chat, "@+draft/react=🎉;+draft/reply=m1 :bob!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=🎉;+draft/reply=m1 :cat!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=🎉;+draft/reply=m1 :ADA!u@h TAGMSG #dev");
  feed(chat, "@+draft/react=👀;+draft/reply=m1 :cat!u@h TAGMSG #dev");
  const std::vector<chat::Reaction>& reactions = chat.conversation("#dev")->reactions_of("m1");
  ASSERT_EQ(reactions.size(), 2u);

  // The own nick is ada and the row position is 5. ADA counts as the own nick despite its case,
  // but the label keeps the spelling that was sent.
  const std::vector<ReactionChip> chips = reaction_chips("ada", 5, reactions);
  ASSERT_EQ(chips.size(), 2u);
  const theme::Hsla signal = theme::color(theme::current().signal);

  const ReactionChip& party = chips[0];
  EXPECT_EQ(party.chip.id, "reaction:5:🎉");
  EXPECT_EQ(party.chip.role, theme::Role::Button);
  EXPECT_EQ(party.chip.accessible_label, "🎉 by bob, cat, ADA");
  EXPECT_TRUE(party.mine) << "the own nick in another case";
  EXPECT_EQ(party.count.caption, "3");
  EXPECT_EQ(party.count.text_color, signal);
  EXPECT_EQ(party.chip.background, theme::with_opacity(signal, 0.18f));
  EXPECT_EQ(party.chip.border_color, signal);
  // An own chip is already tinted and gets no hover style; the other chip below gets the muted
  // border on hover.
  EXPECT_FALSE(party.chip.hover);

  const ReactionChip& eyes = chips[1];
  EXPECT_FALSE(eyes.mine);
  EXPECT_EQ(eyes.count.caption, "1");
  EXPECT_EQ(eyes.count.text_color, theme::muted());
  EXPECT_EQ(eyes.chip.background, theme::color(theme::current().panel));
  EXPECT_EQ(eyes.chip.border_color, theme::color(theme::current().rule));
  EXPECT_EQ(eyes.chip.hover, theme::hover_muted({}).hover);
}

TEST(QuickEmoji, RecentFirstThenTheFillNotAlreadyThere) {
  using V = std::vector<std::string>;
  // Recent emoji keep their order and are cut at three. Free places are filled from 👍, ❤️, 😂,
  // skipping those present: ❤️ and 🎉 leave one place, which goes to 👍, and a recent 👍 is not shown
  // twice.
  const std::vector<std::pair<V, V>> cases = {
      {{}, {"👍", "❤️", "😂"}},
      {{"❤️", "🎉"}, {"❤️", "🎉", "👍"}},
      {{"👍"}, {"👍", "❤️", "😂"}},
      {{"🎉", "🚀", "👀", "🔥"}, {"🎉", "🚀", "👀"}},
  };
  for (const auto& [recent, quick] : cases) EXPECT_EQ(quick_emoji(recent), quick);
}

TEST(QuickReactions, ButtonsPerPosition) {
  const std::vector<std::string> emoji = {"❤️", "🎉"};
  const std::vector<theme::Element> buttons = quick_reactions(4, emoji);
  ASSERT_EQ(buttons.size(), 2u);
  // The id holds the row and the index in the list, not the emoji, so the second button of row 4
  // is quick:4:1.
  EXPECT_EQ(buttons[1].id, "quick:4:1");
  EXPECT_EQ(buttons[1].accessible_label, "React with 🎉");
  EXPECT_EQ(buttons[1].role, theme::Role::Button);
  EXPECT_EQ(buttons[1].hover, theme::hover_bg_tint({}).hover);
}

}  // namespace
}  // namespace velk::desktop::view
