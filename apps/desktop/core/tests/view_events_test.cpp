/*
 * Checks how a chat message becomes the styled body of a timeline row. Most cases feed a line or
 * an agent report into the fixture chat, take the last message of #dev and pass it to event_body,
 * then read the one variant alternative that fits the message. A wrong alternative makes std::get
 * throw and fails the test. Texts that the chat layer also produces are compared with that layer's
 * own output, so these tests pin colours, sizes and absent parts more than wording.
 */
#include <gtest/gtest.h>

#include "velk/chat/line_text.hpp"
#include "velk/desktop/view/events.hpp"
#include "velk/theme/colors.hpp"
#include "view_fixture.hpp"

namespace velk::desktop::view {
namespace {

using testing::fixture_chat;
using testing::last_in_dev;
using testing::report_in_dev;
using E = proto::Event;

// Resolves a palette field against the current theme, so expectations follow the theme in use and
// hold no fixed colour values.
theme::Hsla token(theme::Rgb theme::Palette::*field) { return theme::color(theme::current().*field); }

TEST(EventBody, ActionsItalicNoticesMuted) {
  chat::Chat chat = fixture_chat();
  // The \x01 bytes frame a CTCP action. The literal is split after the first one because a hex
  // escape takes in every hex digit that follows, and the A and C of ACTION are hex digits.
  testing::feed(chat, ":bob!u@h PRIVMSG #dev :\x01" "ACTION waves\x01");
  // The 4 is the row number given by the caller. It has no link to the message and shows up in the
  // text id alone.
  const auto action = std::get<EventBody::Plain>(event_body(4, last_in_dev(chat)).value);
  EXPECT_EQ(action.text.id, "text:4");
  EXPECT_EQ(action.text.text, "waves");
  ASSERT_EQ(action.text.runs.size(), 1u);
  EXPECT_TRUE(action.text.runs[0].italic);
  EXPECT_EQ(action.text.runs[0].color, theme::body());

  testing::feed(chat, ":bob!u@h NOTICE #dev :heads up");
  const auto notice = std::get<EventBody::Plain>(event_body(4, last_in_dev(chat)).value);
  EXPECT_FALSE(notice.text.runs[0].italic);
  EXPECT_EQ(notice.text.runs[0].color, theme::muted());
}

TEST(EventBody, AgentEventsTagSecondNameAndPaths) {
  chat::Chat chat = fixture_chat();
  struct Case {
    std::string what;
    std::string nick;
    std::string session;
    E event;
    std::optional<std::string> tag;
    std::optional<theme::Hsla> tag_color;
    std::optional<std::string> second;
    bool muted_summary;
    std::optional<std::string> paths;
  };
  // The second name is the session, dropped when it equals the nick, as in the working case. A
  // missing tag or path list is expected as an absent value, not as an empty caption.
  const std::vector<Case> cases = {
      {"intent", "bob-laptop", "claude", E::Intent{"fix the pane", {"a.cpp", "b.cpp"}, {}, {}}, "intent",
       token(&theme::Palette::channel), "claude", false, "a.cpp  b.cpp"},
      {"working", "bob-laptop", "bob-laptop", E::Working{{"a.cpp"}, false, {}, {}, {}}, "working", theme::muted(),
       std::nullopt, true, "a.cpp"},
      {"commit without paths", "bob-laptop", "claude", E::Commit{"main", "abc1234", "fix", {}}, "commit",
       token(&theme::Palette::signal), "claude", false, std::nullopt},
      {"answer", "bob-laptop", "claude", E::Answer{"q1", {}, "yes"}, "answer", token(&theme::Palette::text),
       "claude", false, std::nullopt},
      {"post", "bob-laptop", "claude", E::Custom{"x-note", {}, "noted"}, std::nullopt, std::nullopt, "claude",
       false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report_in_dev(chat, c.nick, c.session, c.event);
    const chat::EventSummary summary = chat::event_summary(c.event);
    const auto body = std::get<EventBody::Agent>(event_body(0, last_in_dev(chat)).value);
    EXPECT_EQ(body.tag ? std::optional(body.tag->caption) : std::nullopt, c.tag);
    if (body.tag) {
      EXPECT_EQ(body.tag->text_color, c.tag_color);
      EXPECT_EQ(body.tag->border_color, c.tag_color);
    }
    EXPECT_EQ(body.second ? std::optional(body.second->caption) : std::nullopt, c.second);
    EXPECT_EQ(body.summary.caption, summary.text);
    // Compares two truth values, so a summary that is muted where it should not be fails just like
    // one that lacks the muting.
    EXPECT_EQ(body.summary.text_color == theme::muted(), c.muted_summary);
    EXPECT_EQ(body.paths ? std::optional(body.paths->caption) : std::nullopt, c.paths);
  }
}

TEST(EventBody, OverlapWarnsAndListsItsPaths) {
  chat::ChatMessage m;
  m.sender = "velk";
  // The overlap is built by hand and passed straight in, which shows that this body depends on the
  // message alone and not on a chat.
  m.kind = chat::MessageKind::Overlap{{"ana", "bob"}, std::vector<std::string>{"src/a.cpp", "src/b.cpp"}};
  const auto body = std::get<EventBody::Overlap>(event_body(0, m).value);
  const std::vector<std::string> nicks = {"ana", "bob"};
  EXPECT_EQ(body.header.caption, "Overlap: " + chat::changing_line(nicks));
  EXPECT_EQ(body.header.text_color, theme::warning());
  EXPECT_EQ(body.header.font_weight, 700);
  EXPECT_EQ(body.paths.caption, "src/a.cpp  src/b.cpp");
}

TEST(EventBody, MembershipLinesMutedAndSmall) {
  chat::Chat chat = fixture_chat();
  testing::feed(chat, ":cat!u@h JOIN #dev");
  const chat::ChatMessage& m = last_in_dev(chat);
  const auto body = std::get<EventBody::Membership>(event_body(0, m).value);
  EXPECT_EQ(body.line.caption, chat::line_text(m));
  EXPECT_EQ(body.line.text_color, theme::muted());
  EXPECT_EQ(body.line.text_size_rem, 0.75f);
}

TEST(PathsLine, TwelveShownThenTheCountLeftOut) {
  // Fourteen paths are two more than the line shows, hence "+2". Cut to exactly twelve, the line
  // must end at p12 without a "+0".
  std::vector<std::string> paths;
  for (int i = 1; i <= 14; ++i) paths.push_back(fmt::format("p{}", i));
  EXPECT_EQ(paths_line(paths).caption, "p1  p2  p3  p4  p5  p6  p7  p8  p9  p10  p11  p12  +2");
  paths.resize(12);
  EXPECT_EQ(paths_line(paths).caption, "p1  p2  p3  p4  p5  p6  p7  p8  p9  p10  p11  p12");
}

TEST(ActivityGlyph, RunsFollowTheirExpandedFlag) {
  // The same first argument gives either triangle, so for a run the flag alone decides the glyph.
  EXPECT_EQ(activity_glyph(10, true), "▾");
  EXPECT_EQ(activity_glyph(10, false), "▸");
  EXPECT_EQ(activity_glyph(6), "✗");
  EXPECT_EQ(activity_word(7), "conflict");
  EXPECT_EQ(activity_word(12), "post");
}

}  // namespace
}  // namespace velk::desktop::view
