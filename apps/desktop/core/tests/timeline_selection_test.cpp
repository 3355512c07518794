#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/timeline/selection.hpp"

namespace velk::desktop {
namespace {

using testing::feed;

// #dev's rows: 0 the day, 1 "one", 2 "two", 3 the membership note,
// 4 "héllo wörld", 5 an action.
struct Rows {
  chat::Chat chat = testing::fixture_chat();
  std::vector<TimelineRow> rows;
  Rows() {
    for (const char* raw : {":bob!u@h PRIVMSG #dev :one", ":bob!u@h PRIVMSG #dev :two", ":cat!u@h JOIN #dev",
                            ":cat!u@h PRIVMSG #dev :h\xc3\xa9llo w\xc3\xb6rld",
                            ":cat!u@h PRIVMSG #dev :\x01" "ACTION waves\x01"})
      feed(chat, raw);
    testing::make_current(chat, "#dev");
    rows = conversation_rows(chat, *chat.conversation("#dev"), {}, std::nullopt, chat::utc_day);
  }
};

TEST(TimelineSelection, RowTextsAndTheSelectedText) {
  Rows f;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i <= f.rows.size(); ++i) texts.push_back(std::string(row_text(f.chat, f.rows, i).value_or("-")));
  ASSERT_EQ(texts, (std::vector<std::string>{"-", "one", "two", "-", "h\xc3\xa9llo w\xc3\xb6rld", "waves", "-"}));

  const struct {
    TextPoint anchor, head;
    const char* text;
  } cases[] = {
      {{1, 1}, {1, 1}, ""},  // a press without a drag
      {{1, 1}, {1, 3}, "ne"},
      {{2, 2}, {1, 1}, "ne\ntw"},  // upward: the points keep their roles
      {{4, 3}, {1, 1}, "ne\ntwo\nh\xc3\xa9"},  // the note between adds no line
      {{0, 0}, {0, 5}, ""},  // a row without text
      {{1, 99}, {2, 99}, "two"},  // offsets beyond a rebuilt row are clamped
      {{5, 0}, {9, 0}, "waves"},  // rows past the end count for nothing
  };
  for (const auto& c : cases) {
    const Selection s{c.anchor, c.head};
    EXPECT_EQ(selected_text(s, f.chat, f.rows), c.text) << c.anchor.row << ":" << c.anchor.offset;
  }
}

TEST(TimelineSelection, CopySelectionPutsTheSelectedTextOnTheClipboard) {
  testing::AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  view.open("#dev");
  f.feed(0, {testing::line_event(":bob!u@h PRIVMSG #dev :first"), testing::line_event(":bob!u@h PRIVMSG #dev :second")});
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < view.rows().size() && !first; ++i) {
    if (row_text(view.chat, view.rows(), i) == "first") first = i;
  }
  ASSERT_TRUE(first);
  const MessageMenuAction copy{MessageMenuAction::CopySelection{}};
  view.on_message_menu(copy);  // no selection
  view.selection = Selection{{*first, 2}, {*first, 2}};
  view.on_message_menu(copy);  // an empty one
  EXPECT_TRUE(f.clipboard.written.empty());
  view.selection = Selection{{*first + 1, 3}, {*first, 2}};
  view.on_message_menu(copy);
  EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"rst\nsec"}));
}

}  // namespace
}  // namespace velk::desktop
