/*
 * Checks the small pieces the window is built from: hover styles, the tooltip and caption,
 * one-line labels, owner names, the hovered person and the status row. The styling tests compare
 * elements with the palette chosen by the shared theme::DARK flag. The hover tests send enter and
 * leave calls, move the executor's clock by hand and read back both the card's target and the
 * WHOIS lines sent. The status test compares the row before and after registration.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/desktop/view/frame.hpp"
#include "velk/desktop/view/labels.hpp"
#include "velk/desktop/view/person.hpp"
#include "velk/desktop/view/pieces.hpp"
#include "velk/theme/controls.hpp"

namespace velk::desktop {
namespace {

using theme::color;
using theme::Element;
using theme::HoverStyle;

// theme::DARK outlives a single test, and the appearance loop below leaves it false. Resetting it
// in TearDown lets later tests start dark even when a check has failed.
class ViewPieces : public ::testing::Test {
 protected:
  void TearDown() override { theme::DARK = true; }
};

TEST_F(ViewPieces, HoverStyles) {
  const theme::Palette& p = theme::current();
  struct Case {
    Element (*style)(Element);
    HoverStyle want;
  };
  const Case cases[] = {
      {theme::hover_text, {.text_color = color(p.text)}},
      {theme::hover_bg_tint, {.background = theme::with_opacity(color(p.signal), 0.12f)}},
      {theme::hover_muted, {.border_color = color(p.muted)}},
      {theme::hover_bg_rule, {.background = color(p.rule)}},
      {theme::hover_bg_panel, {.background = color(p.panel)}},
  };
  for (const Case& c : cases) {
    // Whatever was installed before is replaced whole.
    for (const Case& before : cases) {
      Element e = c.style(before.style(Element{}));
      EXPECT_EQ(e.hover, c.want);
    }
  }
  // Text hover, then the tint: only the background changes on hover.
  Element e = theme::hover_bg_tint(theme::hover_text(Element{}));
  EXPECT_FALSE(e.hover->text_color);
  EXPECT_TRUE(e.hover->background);
}

TEST_F(ViewPieces, TooltipAndCaptionFollowTheAppearance) {
  for (bool dark : {true, false}) {
    theme::DARK = dark;
    // palette takes true for the light colours, the reverse of DARK, hence the negation.
    const theme::Palette& p = theme::palette(!dark);
    Element t = view::text_tooltip("line one\nline two");
    EXPECT_EQ(t.caption, "line one\nline two");  // laid out as it stands
    EXPECT_EQ(t.role, theme::Role::Tooltip);
    EXPECT_EQ(t.background, color(p.panel));
    EXPECT_EQ(t.border_px, 1);
    EXPECT_EQ(t.border_color, color(p.rule));
    EXPECT_EQ(t.text_color, color(p.text));
    EXPECT_EQ(t.text_size_rem, 0.75f);
    EXPECT_EQ(t.padding_rem, (theme::Edges{.top = 0.25f, .right = 0.5f, .bottom = 0.25f, .left = 0.5f}));
    // Repeated for both appearances because a hover style must read the palette when it is
    // applied; a colour kept from the first round would fail in the second.
    EXPECT_EQ(theme::hover_bg_rule(Element{}).hover->background, color(p.rule));

    Element s = view::status_label("PEOPLE");
    EXPECT_EQ(s.caption, "PEOPLE");
    EXPECT_EQ(s.text_color, color(p.muted));
    EXPECT_EQ(s.font_weight, 700);
    EXPECT_EQ(s.text_size_rem, 0.6875f);
    EXPECT_EQ(s.padding_rem, (theme::Edges{.top = 0.875f, .right = 0.875f, .bottom = 0.375f, .left = 0.875f}));
  }
  // If both palettes had the same panel colour, the loop could pass without the tooltip following
  // the appearance at all.
  EXPECT_NE(color(theme::palette(false).panel), color(theme::palette(true).panel));
}

TEST(OneLineLabel, DropsReorderingAndLineBreaks) {
  struct Case {
    const char* in;
    const char* want;
  };
  // U+202A to U+202E and U+2066 to U+2069 vanish without a gap, while \n, \r, U+2028 and U+2029
  // each become one space, even at the end. The last row ends in the first two bytes of a
  // three-byte character, the same two that begin U+2028, and must come through unchanged without
  // reading past the end.
  const Case cases[] = {
      {"bob", "bob"},
      {"ev\u202Eil", "evil"},
      {"\u202A\u202B\u202C\u202D\u202Ex", "x"},
      {"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      {"two\nlines\r", "two lines "},
      {"a\u2028b\u2029c", "a b c"},
      // Neighbours of the dropped ranges stay.
      {"\u2029\u202F\u2065\u206A\u2027", " \u202F\u2065\u206A\u2027"},
      {"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
      {"cut\xE2\x80", "cut\xE2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(view::one_line_label(c.in), c.want) << c.in;
}

TEST(OwnerDisplayName, AgentsShowTheirOwner) {
  chat::Chat chat = testing::fixture_chat();
  testing::feed(chat, fmt::format(":irc 354 ada 42 bob H 0 :Bob Stone"));
  testing::feed(chat, fmt::format(":irc 354 ada 42 bob-laptop H 0 :bob"));
  // The agent resolves to its owner: the first part is bob's real name from the first reply, the
  // second his nick. No reply names carol, so her nick fills both parts.
  EXPECT_EQ(view::owner_display_name(chat, "bob-laptop"), (view::OwnerName{"Bob Stone", "bob"}));
  EXPECT_EQ(view::owner_display_name(chat, "bob"), (view::OwnerName{"Bob Stone", "bob"}));
  EXPECT_EQ(view::owner_display_name(chat, "carol"), (view::OwnerName{"carol", "carol"}));
}

struct HoverFixture : testing::AppFixture {
  // The base fixture is constructed before this member, so start can already be called here.
  AppView& view = start(server_settings());
  // Filters everything sent so far and clears nothing, so the expected lists grow through a test.
  std::vector<std::string> whois() {
    std::vector<std::string> out;
    for (const std::string& l : thread(0).sent())
      if (l.starts_with("WHOIS")) out.push_back(l);
    return out;
  }
};

TEST(HoverPerson, LaterEnterWinsAndWhoisOncePerMinute) {
  HoverFixture f;
  f.register_in_dev();
  AppView& v = f.view;
  // The arguments are the nick, the conversation and whether the pointer enters (true) or leaves
  // (false).
  v.hover_person("alice", "#dev", true);
  v.hover_person("bob", "#dev", true);
  // Moving between rows can deliver the old row's leave after the new row's enter. Clearing on any
  // leave would close bob's card here.
  v.hover_person("alice", "#dev", false);  // A leaves after B entered
  ASSERT_TRUE(v.person_card);
  EXPECT_EQ(v.person_card->first, "bob");
  // Leave clears only an equal target: the second text counts, byte for byte.
  v.hover_person("bob", std::nullopt, false);
  v.hover_person("Bob", "#dev", false);
  EXPECT_TRUE(v.person_card);
  v.hover_person("bob", "#dev", false);
  EXPECT_FALSE(v.person_card);

  EXPECT_EQ(f.whois(), (std::vector<std::string>{"WHOIS alice", "WHOIS bob"}));
  // At 59 seconds bob is still held back. BOB is sent because times are kept per exact nick,
  // without folding case.
  f.ex.advance(std::chrono::seconds(59));
  v.hover_person("bob", "#dev", true);
  v.hover_person("BOB", "#dev", true);  // another exact nick
  EXPECT_EQ(f.whois(), (std::vector<std::string>{"WHOIS alice", "WHOIS bob", "WHOIS BOB"}));
  // Exactly 60 seconds after the first query is enough. The hover at 59 seconds must not have
  // renewed the time, or this one would be held back too; only a hover that passes the limit
  // stamps it.
  f.ex.advance(std::chrono::seconds(1));
  v.hover_person("bob", "#dev", true);
  EXPECT_EQ(f.whois().size(), 4u);
  EXPECT_EQ(v.whois_times.at("bob"), f.ex.now());
}

TEST(HoverPerson, WithoutAConnectionTheTimeIsKept) {
  chat::Chat chat = testing::fixture_chat(false);
  std::optional<view::PersonTarget> target;
  view::WhoisTimes times;
  const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The free function returns the lines to send. Without a registration there are none, yet the
  // target is set and the time stamped as if the query had gone out.
  EXPECT_TRUE(view::hover_person(target, times, chat, now, "bob", std::nullopt, true).empty());
  EXPECT_EQ(target, (view::PersonTarget{"bob", std::nullopt}));
  EXPECT_EQ(times.at("bob"), now);
  // Registered later, inside the minute: still nothing.
  irc::RegistrationSummary s;
  s.nick = "ada";
  chat.on_registered(s);
  EXPECT_TRUE(view::hover_person(target, times, chat, now + std::chrono::seconds(30), "bob", std::nullopt, true).empty());
  // The minute runs from the first hover, not from registration or from the try at 30 seconds, so
  // one line comes back now.
  EXPECT_EQ(view::hover_person(target, times, chat, now + std::chrono::seconds(60), "bob", std::nullopt, true).size(),
            1u);
}

TEST(StatusRow, FromTheWindowState) {
  HoverFixture f;
  const auto now = std::chrono::sys_time<std::chrono::nanoseconds>{};
  view::StatusView connecting = view::status_row(f.view, now);
  // Before registration only the warning colour and the presence of some text are fixed, not the
  // exact wording.
  EXPECT_EQ(connecting.dot, theme::color(theme::current().warning));
  EXPECT_FALSE(connecting.text.empty());
  EXPECT_NE(connecting.text, "offline");  // the thread's own line
  f.register_in_dev();
  view::StatusView registered = view::status_row(f.view, now);
  EXPECT_EQ(registered.text, "ada on 127.0.0.1");
  EXPECT_EQ(registered.dot, theme::color(theme::current().ok));
}

}  // namespace
}  // namespace velk::desktop
