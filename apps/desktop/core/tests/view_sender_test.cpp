/*
 * Checks how a sender is shown: the colour of a name, the line above a message, the owner pair and
 * the footer naming the client. Messages are put into a fixture chat, the newest is read back, and
 * its sender label goes together with the message into sender_line. The kind of sender, whether
 * person, guest, service or agent, decides the id, pill and detail. The colour test switches the
 * shared appearance flag through a guard that puts it back.
 */
#include <gtest/gtest.h>

#include "velk/chat/rich/names.hpp"
#include "velk/desktop/view/sender.hpp"
#include "velk/theme/colors.hpp"
#include "view_fixture.hpp"

namespace velk::desktop::view {
namespace {

using testing::fixture_chat;
using testing::last_in_dev;
using testing::report_in_dev;
using testing::say_in_dev;

// Sets the appearance for one scope and restores the previous value on every way out, a failed
// ASSERT included. It cannot be copied, since a second destructor would write the old value again
// at the wrong time.
struct Appearance {
  // The old flag is saved in the initialiser, before the body overwrites it.
  explicit Appearance(bool dark) : was_(theme::DARK) { theme::DARK = dark; }
  ~Appearance() { theme::DARK = was_; }
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

 private:
  bool was_;
};

TEST(NameColor, LightnessFollowsTheAppearanceAndTheEmptyNameHasItsHue) {
  theme::Hsla dark;
  theme::Hsla light;
  {
    Appearance a(true);
    dark = name_color("bob");
  }
  {
    Appearance a(false);
    light = name_color("bob");
  }
  // The appearance changes only the lightness, so a person keeps the same hue in dark and light.
  EXPECT_EQ(dark.h, light.h);
  EXPECT_EQ(dark.h, chat::name_hue("bob"));
  EXPECT_EQ(dark.s, 0.55f);
  EXPECT_EQ(light.s, 0.55f);
  EXPECT_FLOAT_EQ(dark.l, 0.70f);
  EXPECT_FLOAT_EQ(light.l, 0.36f);
  EXPECT_EQ(dark.a, 1.0f);
  // Hue is stored as a fraction of a full turn, so 61 degrees is 61/360. An empty name still gets
  // a definite colour.
  EXPECT_FLOAT_EQ(name_color("").h, 61.0f / 360.0f);
}

// The sender line's ids, name, pill and detail per kind of sender.
TEST(SenderLine, IdsAndPiecesPerKindOfSender) {
  chat::Chat chat = fixture_chat();
  struct Case {
    std::string what;
    std::string nick;
    std::string tags;
    std::string name_id;
    std::optional<std::string> pill;
    bool detail;
  };
  // The id prefix tells the kinds apart: name: for a person, guest: when the account tag carries a
  // guest name, and an empty id for the service. The cases share one chat, so each check relies on
  // reading the newest message.
  const std::vector<Case> cases = {
      {"person", "bob", "", "name:bob", std::nullopt, false},
      {"guest", "guest-aaaa", "account=guest-aaaa", "guest:guest-aaaa", "GUEST", false},
      {"service", "velk", "", "", "APP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    say_in_dev(chat, c.nick, "hello", c.tags);
    const chat::ChatMessage& m = last_in_dev(chat);
    const chat::SenderLabel label = chat.sender_label(m);
    const SenderLine line = sender_line(chat, m, label);
    EXPECT_EQ(line.id, "sender:" + c.nick);
    EXPECT_EQ(line.name.id, c.name_id);
    EXPECT_EQ(line.name.caption, label.name);
    EXPECT_EQ(line.name.font_weight, 700);
    // Turning the pill into an optional caption lets one comparison catch a missing pill, an
    // unexpected one and a wrong text.
    EXPECT_EQ(line.pill ? std::optional(line.pill->caption) : std::nullopt, c.pill);
    EXPECT_EQ(line.detail.has_value(), c.detail);
    EXPECT_EQ(line.second, std::nullopt);
  }
}

TEST(SenderLine, AnAgentShowsItsNameInTextAndItsOwnerAsDetail) {
  chat::Chat chat = fixture_chat();
  report_in_dev(chat, "bob-laptop", "claude", proto::Event::Text{"done"});
  const chat::ChatMessage& m = last_in_dev(chat);
  const chat::SenderLabel label = chat.sender_label(m);
  const SenderLine line = sender_line(chat, m, label);
  // The id is built from the agent name in the report, not from the nick bob-laptop that sent it.
  EXPECT_EQ(line.name.id, "agent:claude");
  EXPECT_EQ(line.name.caption, label.name);
  EXPECT_EQ(line.name.text_color, theme::color(theme::current().text));
  // Both are asserted because the next line dereferences them; an empty optional there would be
  // undefined behaviour.
  ASSERT_TRUE(label.owner_line);
  ASSERT_TRUE(line.detail);
  EXPECT_EQ(line.detail->caption, *label.owner_line);
  EXPECT_EQ(line.detail->text_size_rem, 0.75f);
  EXPECT_EQ(line.second, "claude");
}

TEST(SenderLine, SecondNameOnlyForAnAgentNameOtherThanTheNickAndNotFromTheService) {
  chat::Chat chat = fixture_chat();
  // Each report below removes one condition for a second name: the agent name equals the nick, the
  // sender is the service, the name is empty, and last a plain message that carries no report.
  report_in_dev(chat, "bob-laptop", "bob-laptop", proto::Event::Text{"same"});
  EXPECT_EQ(second_name(last_in_dev(chat)), std::nullopt);
  report_in_dev(chat, "velk", "claude", proto::Event::Text{"service"});
  EXPECT_EQ(second_name(last_in_dev(chat)), std::nullopt);
  report_in_dev(chat, "bob-laptop", "", proto::Event::Text{"no name"});
  EXPECT_EQ(second_name(last_in_dev(chat)), std::nullopt);
  say_in_dev(chat, "bob", "plain");
  EXPECT_EQ(second_name(last_in_dev(chat)), std::nullopt);
}

TEST(NameLabel, OwnerPairTakesTheOwnersColour) {
  const NameLabel plain = name_label("bob", std::nullopt);
  EXPECT_EQ(plain.name.caption, "bob");
  EXPECT_EQ(plain.name.text_color, name_color("bob"));
  EXPECT_FALSE(plain.second);

  // With a pair, the nick is not shown: the first part becomes the name and also picks the colour,
  // and the second follows, muted and in normal weight. The separator belongs to the second
  // caption.
  const NameLabel paired = name_label("bob-laptop", std::pair<std::string, std::string>{"Bob", "laptop"});
  EXPECT_EQ(paired.name.caption, "Bob");
  EXPECT_EQ(paired.name.text_color, name_color("Bob"));
  ASSERT_TRUE(paired.second);
  EXPECT_EQ(paired.second->caption, " · laptop");
  EXPECT_EQ(paired.second->text_color, theme::muted());
  EXPECT_EQ(paired.second->font_weight, 400);
}

TEST(SentFrom, CutAfterTwentyFourCharactersCountingScalarValues) {
  const std::string twenty_three(23, 'a');
  struct Case {
    std::string client;
    std::string shown;
  };
  // The limit is 24 characters, not bytes: 23 letters and é are 25 bytes in UTF-8 but fit uncut.
  // One more character cuts the text back to 24 and adds the ellipsis. An emoji counts as one and
  // is never split.
  const std::vector<Case> cases = {
      {twenty_three + "é", "· " + twenty_three + "é"},
      {twenty_three + "éz", "· " + twenty_three + "é…"},
      {twenty_three + "😀😀", "· " + twenty_three + "😀…"},
      {"weechat", "· weechat"},
  };
  for (const Case& c : cases) {
    const SentFrom f = sent_from_footer(7, c.client);
    EXPECT_EQ(f.box.caption, c.shown) << c.client;
    EXPECT_EQ(f.box.id, "sent-from:7");
    // The tooltip keeps the full client name, so a cut caption loses nothing.
    EXPECT_EQ(f.tooltip, "Sent from " + c.client);
  }
}

}  // namespace
}  // namespace velk::desktop::view
