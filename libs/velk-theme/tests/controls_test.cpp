/*
 * Checks the elements that button() and toggle() build, field by field, for the dark palette and
 * then for the light one. Expected colours come from palette() and color(), not from literals, so
 * a changed colour value doesn't disturb these tests. The builders follow the global DARK flag,
 * which the fixture resets after each test.
 */
#include <gtest/gtest.h>

#include "velk/theme/controls.hpp"

using namespace velk::theme;

namespace {

class Controls : public ::testing::Test {
 protected:
  void TearDown() override { DARK = true; }
};

constexpr Edges BUTTON_PADDING{.top = 0.3125f, .right = 0.75f, .bottom = 0.3125f, .left = 0.75f};

}  // namespace

TEST_F(Controls, PrimaryButton) {
  const Palette& p = palette(false);
  Element e = button("settings:save", "Save", true);
  EXPECT_EQ(e.id, "settings:save");
  EXPECT_EQ(e.role, Role::Button);
  EXPECT_EQ(e.caption, "[ Save ]");
  // The accessible label repeats the caption, brackets included, not the bare label.
  EXPECT_EQ(e.accessible_label, "[ Save ]");
  EXPECT_EQ(e.border_px, 1);
  EXPECT_EQ(e.padding_rem, BUTTON_PADDING);
  EXPECT_EQ(e.cursor, Cursor::PointingHand);
  EXPECT_EQ(e.background, color(p.signal));
  EXPECT_EQ(e.border_color, color(p.signal));
  EXPECT_EQ(e.text_color, color(p.on_signal));
  EXPECT_EQ(e.font_weight, 700);
  EXPECT_EQ(e.text_size_rem, std::nullopt);
  EXPECT_EQ(e.hover, std::nullopt);
}

TEST_F(Controls, PlainButton) {
  const Palette& p = palette(false);
  Element e = button("settings:cancel", "Cancel", false);
  EXPECT_EQ(e.caption, "[ Cancel ]");
  EXPECT_EQ(e.border_px, 1);
  EXPECT_EQ(e.padding_rem, BUTTON_PADDING);
  EXPECT_EQ(e.cursor, Cursor::PointingHand);
  EXPECT_EQ(e.background, std::nullopt);
  EXPECT_EQ(e.border_color, color(p.rule_strong));
  EXPECT_EQ(e.text_color, color(p.text));
  EXPECT_EQ(e.font_weight, std::nullopt);
  EXPECT_EQ(e.hover, (HoverStyle{.background = selected(), .text_color = std::nullopt}));
  EXPECT_EQ(e.hover->background->a, 0.12f);
  // An empty label leaves the two spaces between the brackets. A label of {} goes in as it is and
  // isn't taken for another placeholder.
  EXPECT_EQ(button("x", "", false).caption, "[  ]");
  EXPECT_EQ(button("assign:7", "{}", true).caption, "[ {} ]");
}

TEST_F(Controls, Toggle) {
  const Palette& p = palette(false);
  const std::string hint = "Notify every message and push here";
  Element on = toggle("channel:watch", "watch", hint, true);
  Element off = toggle("channel:watch", "watch", hint, false);
  EXPECT_EQ(on.caption, "[x] watch");
  EXPECT_EQ(off.caption, "[ ] watch");
  EXPECT_EQ(on.text_color, color(p.signal));
  EXPECT_EQ(off.text_color, color(p.muted));
  // State shows in the caption's mark and the text colour; everything in this loop must be the
  // same for on and off.
  for (const Element& e : {on, off}) {
    EXPECT_EQ(e.id, "channel:watch");
    EXPECT_EQ(e.role, Role::Switch);
    EXPECT_EQ(e.accessible_label, hint);
    // The hint is carried by the accessible label and must not leak into the visible caption.
    EXPECT_EQ(e.caption.find(hint), std::string::npos);
    EXPECT_EQ(e.text_size_rem, 0.75f);
    EXPECT_EQ(e.cursor, Cursor::PointingHand);
    EXPECT_EQ(e.hover, (HoverStyle{.background = std::nullopt, .text_color = color(p.text)}));
    EXPECT_EQ(e.border_px, 0);
    EXPECT_EQ(e.border_color, std::nullopt);
    EXPECT_EQ(e.padding_rem, Edges{});
    EXPECT_EQ(e.background, std::nullopt);
  }
}

TEST_F(Controls, HoverStylesReplaceEachOther) {
  // The outer call replaces the whole hover style, so the text colour set by the inner one is
  // gone. The reverse order loses the background, so the two helpers can't be combined.
  Element e = hover_bg_tint(hover_text(Element{}));
  EXPECT_EQ(e.hover, (HoverStyle{.background = selected(), .text_color = std::nullopt}));
  e = hover_text(std::move(e));
  EXPECT_EQ(e.hover, (HoverStyle{.background = std::nullopt, .text_color = color(palette(false).text)}));
}

TEST_F(Controls, BuiltFromTheCurrentPalette) {
  // The flag must change before the builders run, since they pick their colours by it.
  DARK = false;
  const Palette& p = palette(true);
  Element primary = button("profile:save", "Save", true);
  EXPECT_EQ(primary.background, color(p.signal));
  EXPECT_EQ(primary.text_color, color(p.on_signal));
  EXPECT_EQ(button("notify:later", "Not now", false).border_color, color(p.rule_strong));
  Element t = toggle("channel:mute", "mute", "Never notify from here", false);
  EXPECT_EQ(t.text_color, color(p.muted));
  EXPECT_EQ(t.hover->text_color, color(p.text));
}
