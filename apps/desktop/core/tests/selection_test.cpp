#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "session_fixture.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/proto/unicode.hpp"
#include "velk/desktop/selection/selection.hpp"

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

using Cols = std::pair<std::size_t, std::size_t>;

TEST(Selection, ColumnsInRow) {
  const struct {
    TextPoint anchor, head;
    std::size_t row, len;
    std::optional<Cols> columns;
  } cases[] = {
      // A drag up from 7:3 to 5:10.
      {{7, 3}, {5, 10}, 5, 20, Cols{10, 20}},
      {{7, 3}, {5, 10}, 6, 20, Cols{0, 20}},
      {{7, 3}, {5, 10}, 7, 20, Cols{0, 3}},
      {{7, 3}, {5, 10}, 4, 20, std::nullopt},
      {{7, 3}, {5, 10}, 8, 20, std::nullopt},
      {{5, 10}, {5, 10}, 5, 20, std::nullopt},  // equal offsets
      {{5, 12}, {5, 2}, 5, 20, Cols{2, 12}},  // one row, dragged left
      {{5, 2}, {5, 12}, 6, 20, std::nullopt},
      {{5, 2}, {5, 12}, 5, 8, Cols{2, 8}},  // clamped to a shorter row
      {{5, 9}, {5, 12}, 5, 8, std::nullopt},
      {{5, 30}, {6, 4}, 5, 8, std::nullopt},  // nothing left of the first row
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Selection{c.anchor, c.head}.columns_in_row(c.row, c.len)), c.columns)
        << c.anchor.row << ":" << c.anchor.offset << " " << c.head.row << ":" << c.head.offset << " row " << c.row;
  }
  // Over the text itself, offsets inside a character move down to its start.
  const std::string_view text = "a\xc3\xa9\xf0\x9f\x98\x80";  // a é 😀
  EXPECT_EQ((Selection{{0, 2}, {0, 5}}.columns_in_row(0, text)), (Cols{1, 3}));
  EXPECT_EQ((Selection{{0, 2}, {0, 2}}.columns_in_row(0, text)), std::nullopt);
  EXPECT_EQ((Selection{{0, 2}, {1, 0}}.columns_in_row(0, text)), (Cols{1, 7}));
  EXPECT_EQ(floor_to_boundary(text, 99), 7u);
}

// A text laid out as equal cells of 10 px, `per_line` characters a line of
// 20 px; combining marks take no cell.
struct CellLayout final : RowLayout {
  std::string text;
  std::size_t per_line = 100;
  // The start, x and line of each cell, and the text's end.
  struct Cell {
    std::size_t byte;
    float x, y;
  };
  std::vector<Cell> cells;
  Cell end{};

  explicit CellLayout(std::string t, std::size_t line = 100) : text(std::move(t)), per_line(line) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t start = at;
      const char32_t c = *proto::unicode::next_scalar(text, at);
      if (c >= 0x300 && c <= 0x36F) continue;
      cells.push_back({start, static_cast<float>(n % per_line) * 10, static_cast<float>(n / per_line) * 20});
      ++n;
    }
    end = {text.size(), static_cast<float>(n % per_line) * 10, static_cast<float>(n / per_line) * 20};
  }
  std::size_t byte_at(LayoutPoint p) const override {
    for (const Cell& c : cells) {
      if (p.y >= c.y && p.y < c.y + 20 && p.x >= c.x && p.x < c.x + 10) return c.byte;
    }
    return text.size();
  }
  std::optional<LayoutPoint> point_of(std::size_t byte) const override {
    for (const Cell& c : cells) {
      if (c.byte >= byte) return LayoutPoint{c.x, c.y};
    }
    return LayoutPoint{end.x, end.y};
  }
};

// Answers a fixed byte, whatever the text.
struct FixedLayout final : RowLayout {
  std::size_t byte;
  explicit FixedLayout(std::size_t b) : byte(b) {}
  std::size_t byte_at(LayoutPoint) const override { return byte; }
  std::optional<LayoutPoint> point_of(std::size_t) const override { return std::nullopt; }
};

TEST(Selection, TextPositionOverALayout) {
  const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80" "e\xcc\x81" "z";  // a é 😀 e◌́ z
  const CellLayout cells(text);
  const struct {
    const char* what;
    LayoutPoint at;
    std::size_t offset;
  } cases[] = {
      {"left half of a", {3, 5}, 0},
      {"right half of a", {7, 5}, 1},
      {"left half of \u00e9", {12, 5}, 1},
      {"right half of \u00e9", {17, 5}, 3},
      {"right half of the emoji", {27, 5}, 7},
      {"left half of the emoji", {22, 5}, 3},
      {"right half of the base of a combining sequence", {37, 5}, 8},
      {"past the line's end", {300, 5}, text.size()},
  };
  for (const auto& c : cases) EXPECT_EQ(text_position(4, c.at, &cells, text), (TextPoint{4, c.offset})) << c.what;

  // The right half of a line's last character stays before it: the next
  // position is on the next line.
  const CellLayout wrapped("abcd", 2);
  EXPECT_EQ(text_position(0, {17, 5}, &wrapped, "abcd"), (TextPoint{0, 1}));
  EXPECT_EQ(text_position(0, {7, 25}, &wrapped, "abcd"), (TextPoint{0, 3}));

  // No layout; a layout answering inside a character; a row without text.
  EXPECT_EQ(text_position(4, {17, 5}, nullptr, text), (TextPoint{4, 0}));
  const FixedLayout inside(5);
  EXPECT_EQ(text_position(4, {0, 0}, &inside, text), (TextPoint{4, 3}));
  EXPECT_EQ(text_position(4, {0, 0}, &inside, std::nullopt), (TextPoint{4, 5}));
}

TEST(Selection, RowTextsAndTheSelectedText) {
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

TEST(Selection, CopySelectionPutsTheSelectedTextOnTheClipboard) {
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

// #dev with a leave and three messages of known ids; the selection runs from "one"
// (from byte 1) to "three" (to byte 2), pressed and dragged over a layout.
struct Selected : testing::AppFixture {
  AppView& view;
  std::size_t one = 0;
  Selected() : view(start(server_settings())) {
    register_in_dev();
    view.open("#dev");
    // cy's leave shows as a note before "one" until cy comes back.
    feed(0, {testing::line_event("@time=2026-03-01T08:00:00.000Z :cy!u@h JOIN #dev"),
             testing::line_event("@time=2026-03-01T09:00:05.000Z :cy!u@h PART #dev")});
    say("m1", 10, "one");
    say("m2", 20, "two");
    say("m3", 30, "three");
    one = row_of("one");
    const CellLayout first("one"), last("three");
    view.press_text(one, {7, 5}, &first);
    view.move_text(one + 2, {17, 5}, &last, true);
  }
  void say(std::string_view id, int seconds, std::string_view text, std::string_view who = "bob") {
    feed(0, testing::line_event(fmt::format("@msgid={};time=2026-03-01T09:00:{:02}.000Z :{}!u@h PRIVMSG #dev :{}", id,
                                            seconds, who, text)));
  }
  std::size_t row_of(std::string_view text) const {
    for (std::size_t i = 0; i < view.rows().size(); ++i) {
      if (row_text(view.chat, view.rows(), i) == text) return i;
    }
    ADD_FAILURE() << "no row " << text;
    return 0;
  }
};

TEST(Selection, KeptOnlyWhileItsRowsShowWhatWasSelected) {
  {
    Selected f;
    ASSERT_TRUE(f.view.selection);
    EXPECT_EQ(selected_text(*f.view.selection, f.view.chat, f.view.rows()), "ne\ntwo\nth");
    f.say("m4", 40, "four");  // appended after it
    ASSERT_TRUE(f.view.selection);
    EXPECT_TRUE(f.view.copy_selection());
    EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"ne\ntwo\nth"}));
    f.feed(0, testing::line_event("@+draft/react=+1;+draft/reply=m2 :ana!u@h TAGMSG #dev"));
    EXPECT_TRUE(f.view.selection) << "a reaction leaves the text as it was";
  }
  const struct {
    const char* what;
    std::function<void(Selected&)> change;
  } cases[] = {
      {"a history batch before it",
       [](Selected& f) {
         f.feed(0, {testing::line_event(":irc BATCH +h1 chathistory #dev"),
                    testing::line_event("@batch=h1;msgid=h0;time=2026-03-01T08:00:00.000Z :bob!u@h PRIVMSG #dev :old"),
                    testing::line_event(":irc BATCH -h1")});
       }},
      {"a leave and join hidden as a pair",
       [](Selected& f) { f.feed(0, testing::line_event("@time=2026-03-01T09:00:50.000Z :cy!u@h JOIN #dev")); }},
      {"another conversation", [](Selected& f) { f.view.open("bob"); }},
      {"the same conversation opened again", [](Selected& f) { f.view.open("#dev"); }},
      {"the text of a selected row redacted",
       [](Selected& f) { f.feed(0, testing::line_event(":bob!u@h REDACT #dev m2")); }},
  };
  for (const auto& c : cases) {
    Selected f;
    ASSERT_TRUE(f.view.selection) << c.what;
    c.change(f);
    EXPECT_FALSE(f.view.selection) << c.what;
    EXPECT_FALSE(f.view.copy_selection()) << c.what;
  }
}

}  // namespace
}  // namespace velk::desktop
