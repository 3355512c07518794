/*
 * Checks how agent text is prepared for display and how a message is found in its list. Known
 * agent handles are replaced by names and links are shortened, while code blocks stay untouched.
 * The lookup goes by object identity and keeps a cursor between calls.
 */
#include "velk/desktop/session/timeline_text.hpp"

#include <gtest/gtest.h>

#include "session_fixture.hpp"
#include "velk/chat/rich/rich_text.hpp"

namespace velk::desktop {
namespace {

TEST(TimelineText, DisplayTextTable) {
  chat::Chat chat = testing::fixture_chat();
  // Only this handle has a name, so "cc-zzz999" must come through unchanged.
  chat.agent_names.insert_or_assign("cc-abc123", "builder");
  struct Case {
    std::string body;
    // Set when the body is a single paragraph; two paragraphs, a list or a code block give no
    // plain text.
    std::optional<std::string> plain;
  };
  const std::vector<Case> cases = {
      {"ask cc-abc123 now", "ask builder now"},
      {"cc-zzz999 unknown", "cc-zzz999 unknown"},
      {"see https://example.com/a/b?x=1&y=2", "see example.com/a/b"},
      {"see [the docs](https://example.com/a?x=1)", "see the docs"},
      {"one\n\ntwo", std::nullopt},
      {"- item cc-abc123", std::nullopt},
      {"```\ncc-abc123\n```", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    session::DisplayText shown = session::agent_display_text(chat::render_markdown(c.body), chat);
    EXPECT_EQ(shown.plain, c.plain);
  }
  // Inside a list item the handle is renamed too; a code block is left alone.
  const auto list = session::agent_display_text(chat::render_markdown("- item cc-abc123"), chat);
  EXPECT_NE(chat::debug_string(list.blocks).find("builder"), std::string::npos);
  const auto code = session::agent_display_text(chat::render_markdown("```\ncc-abc123\n```"), chat);
  EXPECT_EQ(code.blocks, chat::render_markdown("```\ncc-abc123\n```"));
}

TEST(TimelineText, MessagePositionByIdentity) {
  chat::Messages messages(4);
  for (auto& m : messages) m.sender = "same";  // equal contents: identity decides
  std::size_t cursor = 0;
  EXPECT_EQ(session::message_position(messages, cursor, messages[1]), 1U);
  EXPECT_EQ(session::message_position(messages, cursor, messages[3]), 3U);
  EXPECT_EQ(cursor, 3U);
  const chat::ChatMessage outside;
  EXPECT_EQ(session::message_position(messages, cursor, outside), std::nullopt);
  // A hit moves the cursor to the index found, and a miss leaves it where the last hit put it.
  EXPECT_EQ(cursor, 3U);
}

}  // namespace
}  // namespace velk::desktop
