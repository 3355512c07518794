/*
 * Exercises TextInput through the Field fixture: layout and hit tests, events, the clipboard and
 * input methods. The usual path is an edit, then drain to run the queued deliveries and compare
 * the events, or paint to lay the text out and compare rectangles. Hit tests and bounds answer
 * from the last paint, so a paint has to come before them. Editor offsets count UTF-8 bytes, while
 * input-method positions count UTF-16 units, and several tests use characters whose two lengths
 * differ to keep the conversion honest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "log_capture.hpp"
#include "text_input_fixture.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop {
namespace {

using namespace test;  // NOLINT

// Joins n lines with breaks and adds none at the end, so the field shows exactly n rows.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string("line");
  return s;
}

TEST(TextInputLayout, HeightGrowsToFortyPercentOfTheWindow) {
  Field f(true);
  EXPECT_EQ(f.input.layout_height(), 20);
  f.input.set_text(lines(3));
  EXPECT_EQ(f.input.layout_height(), 60);
  f.input.set_text(lines(30));
  // 30 lines need 600 px, but the cap is 40% of the 760 px window, which is 304.
  EXPECT_EQ(f.input.layout_height(), 304);
}

TEST(TextInputLayout, CursorOnTheLastLineScrollsAndTheWheelMovesOnlyTheView) {
  Field f(true);
  f.input.set_text(lines(30));
  f.input.home();
  f.paint(304);
  EXPECT_EQ(f.input.scroll(), 0);
  f.input.end();
  auto frame = f.paint(304);
  // The scroll is the text height less the view: 600 - 304 = 296. The last line then starts at 100
  // + 580 - 296 = 384 and its caret ends at 404, the lower edge of the bounds.
  EXPECT_EQ(f.input.scroll(), 30 * 20 - 304);
  ASSERT_TRUE(frame.caret);
  EXPECT_EQ(frame.caret->y + frame.caret->height, 100 + 304);
  EXPECT_EQ(frame.lines.back().index, 29u);

  std::size_t cursor = f.input.editor().cursor();
  // A positive delta moves the view towards the top, from 296 to 196, and leaves the cursor
  // behind. Painting must not pull the view back to the cursor, or the wheel would have no lasting
  // effect.
  EXPECT_TRUE(f.input.on_scroll_wheel(100));
  f.paint(304);
  EXPECT_EQ(f.input.scroll(), 30 * 20 - 304 - 100);
  EXPECT_EQ(f.input.editor().cursor(), cursor);
  f.paint(304);
  EXPECT_EQ(f.input.scroll(), 30 * 20 - 304 - 100);  // stays put until the cursor moves
  EXPECT_TRUE(f.input.on_scroll_wheel(-10000));
  f.paint(304);
  EXPECT_EQ(f.input.scroll(), 30 * 20 - 304);  // clamped
}

TEST(TextInputLayout, WheelIsLeftToTheViewsWhenEveryLineFits) {
  Field f(true);
  // False hands the wheel event on. Without a paint there is no layout to scroll yet.
  EXPECT_FALSE(f.input.on_scroll_wheel(10));  // before any paint
  f.input.set_text("one\ntwo");
  f.paint(40);
  EXPECT_FALSE(f.input.on_scroll_wheel(10));
  EXPECT_EQ(f.input.scroll(), 0);
}

TEST(TextInputLayout, OnlyLinesInsideTheBoundsArePainted) {
  Field f(true);
  f.input.set_text(lines(30));
  f.input.home();
  auto frame = f.paint(50);
  ASSERT_EQ(frame.lines.size(), 3u);  // 0..20, 20..40, 40..60 meets 0..50
  EXPECT_EQ(frame.lines[2].y, 140);
  testing::LogCapture log("velk_desktop::text_input");
  int drawn = 0;
  TextInput::paint(frame, [&](const TextFrame::Line& l) -> proto::Status {
    if (l.index == 1) return proto::fail("no glyphs");
    ++drawn;
    return {};
  });
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(log.count("WARN couldn't draw a text field: no glyphs"), 1u);
}

TEST(TextInputLayout, HitTestsFollowTheLastPaint) {
  Field f(true);
  f.input.set_text("abc\nde");
  EXPECT_EQ(f.input.index_for_point({15, 105}), std::nullopt);  // nothing painted yet
  // Without a layout a click can't be placed, so the cursor stays where it was.
  f.input.on_mouse_down({15, 105}, false);
  EXPECT_EQ(f.input.editor().cursor(), 0u);
  f.paint();
  // Points outside the text are pulled to the nearest row and column. Here x is 14 inside the
  // field, past the first midpoint at 5 but short of 15, which gives offset 1.
  EXPECT_EQ(f.input.index_for_point({24, 0}), 1u);      // above the first row: row 0
  EXPECT_EQ(f.input.index_for_point({30, 900}), 6u);    // below the last row: last row
  EXPECT_EQ(f.input.index_for_point({400, 105}), 3u);   // right of a line's end
  // The second row starts at offset 4, after abc and its line break, and x falls one character in:
  // 4 + 1 = 5.
  EXPECT_EQ(f.input.index_for_point({24, 125}), 5u);    // "d|e"
}

TEST(TextInputLayout, ClickAndShiftClickSelect) {
  Field f(true);
  f.input.set_text("abcdef");
  f.paint();
  // Inside the field x is 20, the boundary before c, so the anchor is 2. The shift-click at 50
  // moves only the active end to 5, and the plain click after it drops the selection.
  f.input.on_mouse_down({30, 105}, false);
  EXPECT_TRUE(f.focus.focused);
  f.input.on_mouse_down({60, 105}, true);
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{2, 5}));
  f.input.on_mouse_down({40, 105}, false);
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{3, 3}));
  // Moving the cursor or the selection changes no text and so emits nothing.
  EXPECT_TRUE(f.drain().empty());
}

TEST(TextInputLayout, SelectionQuadsCaretAndPlaceholder) {
  Field f(true);
  auto empty = f.paint();
  EXPECT_TRUE(empty.placeholder);
  EXPECT_EQ(empty.text, "Write a message");
  EXPECT_EQ(empty.caret, (Rect{10, 100, 2, 20}));

  f.input.set_text("ab\ncdef\ngh");
  // In UTF-16 units, 1 to 9 runs from before b to after g.
  f.input.select_utf16_range({1, 9});
  auto frame = f.paint();
  EXPECT_FALSE(frame.placeholder);
  EXPECT_EQ(frame.caret, std::nullopt);
  // A row whose line break is selected gets 4 px more: b gives 10 + 4 and cdef gives 40 + 4. The
  // last row ends inside the text and gets only the 10 px of g.
  EXPECT_EQ(frame.selection,
            (std::vector<Rect>{{20, 100, 14, 20}, {10, 120, 44, 20}, {10, 140, 10, 20}}));
}

TEST(TextInputLayout, CompositionIsUnderlinedOnItsLine) {
  Field f(true);
  f.type("ab\ncd");
  f.input.replace_and_mark_text_in_range(std::nullopt, "xyz", std::nullopt);
  auto frame = f.paint();
  ASSERT_EQ(frame.lines.size(), 2u);
  EXPECT_EQ(frame.lines[0].underline, std::nullopt);
  // The composition covers bytes 5 to 8 of the whole text. The underline counts from the start of
  // its line at byte 3, so it is 2 to 5.
  EXPECT_EQ(frame.lines[1].underline, (TextRange{2, 5}));
}

// Events arrive after the call, in order, and never for a gone subscriber.
TEST(TextInputEvents, ChatSubmitEmptiesTheFieldBeforeTheSubmission) {
  Field f(true);
  f.type("  ");
  f.drain();
  f.input.submit();
  EXPECT_TRUE(f.owner->events.empty());  // delivered later, through the executor
  // The change to an empty text comes first, so a handler of the submission sees a field that is
  // already empty. Blank text is submitted as it is, without trimming.
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{""}, InputSubmitted{"  "}}));
  EXPECT_EQ(f.input.text(), "");
  EXPECT_TRUE(f.input.editor().history().empty());
}

TEST(TextInputEvents, SubmitOutsideChatKeepsTheText) {
  Field f;
  f.type("gen");
  f.drain();
  f.input.submit();
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputSubmitted{"gen"}}));
  EXPECT_EQ(f.input.text(), "gen");
}

TEST(TextInputEvents, OnlyChangingOperationsEmitAndSetTextNever) {
  Field f(true);
  f.input.set_text("abc");
  f.input.left();
  f.input.select_all();
  // home drops the selection made by select_all. Without it the backspace would delete all of abc
  // and emit a change.
  f.input.home();
  f.input.backspace();  // nothing before the cursor
  EXPECT_TRUE(f.drain().empty());
  f.input.end();
  f.input.backspace();
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"ab"}}));
  EXPECT_GT(f.redraws, 0);
}

TEST(TextInputEvents, DroppedSubscriberGetsNothing) {
  Field f;
  f.type("x");
  // The event is already queued when the owner goes, so the weak pointer has to be tested on
  // delivery, not only when the event is emitted.
  f.owner.reset();
  EXPECT_EQ(f.ex.run_ready(), 1u);  // the delivery runs and finds nobody
}

// Two subscribers and two events make four deliveries. The first one destroys the input, so the
// remaining three must notice that before they touch it or call a handler.
TEST(TextInputEvents, HandlerMayDropTheFieldThatEmitted) {
  ManualExecutor ex;
  struct Holder {
    std::unique_ptr<TextInput> input;
    int seen = 0;
  };
  auto holder = std::make_shared<Holder>();
  holder->input = std::make_unique<TextInput>(ex, "switcher-search", "Jump to", "Jump to");
  for (int i = 0; i < 2; ++i) {
    // The holder owns the input, and the subscription holds the holder weakly, so the two form no
    // ownership cycle.
    holder->input->subscribe(std::weak_ptr<Holder>(holder), [](Holder& h, const InputEvent&) {
      ++h.seen;
      h.input.reset();
    });
  }
  holder->input->replace_text_in_range(std::nullopt, "a");
  holder->input->submit();
  ex.run_ready();
  EXPECT_EQ(holder->seen, 1);  // the second subscriber and the second event find the emitter gone
}

// One row of the paste table. The field already holds q before the paste, so text and events show
// whether the paste was added to it or left it alone.
struct PasteCase {
  const char* name;
  bool chat;
  ClipboardContents clipboard;
  std::vector<InputEvent> events;
  std::string text;
};

ClipboardImage image(std::string format, std::vector<std::uint8_t> bytes) { return {std::move(format), std::move(bytes)}; }

class TextInputPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(TextInputPaste, GivesAttachmentsTextOrNothing) {
  const PasteCase& c = GetParam();
  Field f(c.chat);
  f.type("q");
  f.drain();
  f.clipboard.contents = c.clipboard;
  f.input.paste();
  EXPECT_EQ(f.drain(), c.events);
  EXPECT_EQ(f.input.text(), c.text);
}

const std::vector<std::uint8_t> PNG{0x89, 'P', 'N', 'G'};
// Attachments carry a hash of the image's bytes as their id. PNG must be defined above this line,
// since globals in one file are initialised in order of definition.
const std::uint64_t PNG_ID = fnv1a_64(PNG.data(), PNG.size());

// In a chat field an image wins over text, and a local file wins over both the text and any http
// address beside it; http addresses alone are pasted as text. Other fields take text only and
// ignore images and files. Line breaks differ too: chat turns a\r\nb into a\nb, while a
// single-line field puts a space for each of the two characters and gets a, two spaces, b.
INSTANTIATE_TEST_SUITE_P(
    Table, TextInputPaste,
    ::testing::Values(
        PasteCase{"chat_image", true, {std::nullopt, {image("png", PNG)}, {}},
                  {InputAttachments{{}, {{"png", PNG, PNG_ID}}}}, "q"},
        PasteCase{"chat_image_and_text", true, {"hi", {image("png", PNG)}, {}},
                  {InputAttachments{{}, {{"png", PNG, PNG_ID}}}}, "q"},
        PasteCase{"chat_local_path_not_http", true,
                  {"file:///tmp/a%20b.txt\nhttps://x.test/", {}, {"file:///tmp/a%20b.txt", "https://x.test/"}},
                  {InputAttachments{{"/tmp/a b.txt"}, {}}}, "q"},
        PasteCase{"chat_http_only_is_text", true, {"https://x.test/", {}, {"https://x.test/"}},
                  {InputChanged{"qhttps://x.test/"}}, "qhttps://x.test/"},
        PasteCase{"chat_text", true, {"a\r\nb", {}, {}}, {InputChanged{"qa\nb"}}, "qa\nb"},
        PasteCase{"field_image_and_text", false, {"hi", {image("png", PNG)}, {"file:///tmp/x"}},
                  {InputChanged{"qhi"}}, "qhi"},
        PasteCase{"field_image_only", false, {std::nullopt, {image("png", PNG)}, {}}, {}, "q"},
        PasteCase{"field_text_line_breaks", false, {"a\r\nb", {}, {}}, {InputChanged{"qa  b"}}, "qa  b"},
        PasteCase{"empty", true, {}, {}, "q"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextInputClipboard, MaskedFieldCopiesAndCutsNothing) {
  Field f(false, true);
  f.type("abc");
  f.input.select_all();
  EXPECT_FALSE(f.input.copy());  // goes on to the window's Copy
  EXPECT_TRUE(f.input.cut());    // stops here and does nothing
  EXPECT_TRUE(f.clipboard.written.empty());
  EXPECT_EQ(f.input.text(), "abc");
  // One bullet stands for each character, so the length shows but not the text.
  EXPECT_EQ(f.input.display_text(), "\u2022\u2022\u2022");
}

TEST(TextInputClipboard, CopyAndCutWriteTheStoredText) {
  Field f;
  f.type("abc");
  EXPECT_FALSE(f.input.copy());  // nothing selected: the window's Copy runs
  f.input.select_utf16_range({1, 3});
  EXPECT_TRUE(f.input.copy());
  EXPECT_TRUE(f.input.cut());
  // Both calls wrote bc: copying leaves the selection in place, and cut then takes it out of the
  // text.
  EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"bc", "bc"}));
  EXPECT_EQ(f.input.text(), "a");
}

TEST(ClipboardUris, OnlyLocalFilesArePaths) {
  // The two escapes are the bytes of one UTF-8 character, so decoding works on bytes and the
  // result is read as UTF-8 afterwards.
  EXPECT_EQ(local_path_from_uri("file:///home/a/b%C3%A9.png"), "/home/a/b\u00e9.png");
  // The scheme matches in either case, and localhost counts as this machine; another host name
  // gives no path.
  EXPECT_EQ(local_path_from_uri("FILE://localhost/x"), "/x");
  EXPECT_EQ(local_path_from_uri("file://server/x"), std::nullopt);
  EXPECT_EQ(local_path_from_uri("https://x.test/a"), std::nullopt);
  // An escape cut short rejects the whole address, and so does one that decodes to a NUL, which
  // can't be part of a path.
  EXPECT_EQ(local_path_from_uri("file:///bad%2"), std::nullopt);
  EXPECT_EQ(local_path_from_uri("file:///nul%00"), std::nullopt);
}

// Input-method requests, in UTF-16.
TEST(TextInputIme, SelectedRangeReportsTheActiveEnd) {
  Field f;
  f.type("abcdef");
  // Selecting leftwards from 6 puts the active end at 5, the lower one, which is what reversed
  // reports.
  f.input.select_left();
  EXPECT_EQ(f.input.selected_text_range().range, (TextRange{5, 6}));
  EXPECT_TRUE(f.input.selected_text_range().reversed);
  f.input.end();
  f.input.left();
  f.input.select_right();
  EXPECT_FALSE(f.input.selected_text_range().reversed);
  f.input.end();
  EXPECT_FALSE(f.input.selected_text_range().reversed);
}

TEST(TextInputIme, TextForRangeInsideASurrogatePairMovesToTheNextBoundary) {
  Field f;
  f.type("a\U0001F600b");
  TextRange adjusted;
  // The emoji takes units 1 and 2, so 2 lies inside the pair and the start moves on to 3. The
  // caller learns the range really used through adjusted.
  EXPECT_EQ(f.input.text_for_range({2, 4}, &adjusted), "b");
  EXPECT_EQ(adjusted, (TextRange{3, 4}));
  // An end past the text is cut back to its length: 1 + 2 + 1 = 4 units.
  EXPECT_EQ(f.input.text_for_range({0, 99}, &adjusted), "a\U0001F600b");
  EXPECT_EQ(adjusted, (TextRange{0, 4}));
  EXPECT_EQ(f.input.text_len_utf16(), 4u);
}

TEST(TextInputIme, JapaneseCompositionInThreeStepsAndACommit) {
  Field f;
  f.type("x");
  f.drain();
  const char* steps[] = {"\u304b", "\u304b\u3093", "\u304b\u3093\u3058"};
  for (const char* step : steps) {
    f.input.replace_and_mark_text_in_range(std::nullopt, step, std::nullopt);
    // Each of these kana is three bytes in UTF-8 but one unit in UTF-16. The marked range starts
    // at 1, after x.
    std::size_t units = std::string_view(step).size() / 3;
    EXPECT_EQ(f.input.marked_text_range(), (TextRange{1, 1 + units}));
    EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{std::string("x") + step}}));
  }
  f.input.replace_and_mark_text_in_range(std::nullopt, steps[2], TextRange{0, 1});  // same text, cursor moved
  // The range passed in counts units inside the composition. Its first kana lies after x and is
  // three bytes long, so the editor selects bytes 1 to 4.
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{1, 4}));
  EXPECT_TRUE(f.drain().empty());
  // With no range given, the text replaces the marked composition and ends it.
  f.input.replace_text_in_range(std::nullopt, "\u6F22\u5B57");
  EXPECT_EQ(f.input.marked_text_range(), std::nullopt);
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"x\u6F22\u5B57"}}));
  f.input.replace_and_mark_text_in_range(std::nullopt, "a", std::nullopt);
  // Unmarking keeps the composed text and only drops the mark.
  f.input.unmark_text();
  EXPECT_EQ(f.input.text(), "x\u6F22\u5B57a");
  EXPECT_EQ(f.input.marked_text_range(), std::nullopt);
}

TEST(TextInputIme, ReplaceInRangeAndSelectUtf16) {
  Field f;
  f.type("\U0001F600abc");
  // The emoji takes units 0 and 1, so units 2 to 3 are the a.
  f.input.replace_text_in_range(TextRange{2, 3}, "Z");
  EXPECT_EQ(f.input.text(), "\U0001F600Zbc");
  f.input.select_utf16_range({4, 1});  // reversed: swapped
  // Swapped, the range is 1 to 4. Unit 1 is inside the emoji and moves on to 2, which is byte 4,
  // and unit 4 is byte 6, so Z and b are selected.
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{4, 6}));
  ClipboardContents item;
  f.input.insert_clipboard_item(item);  // no text: nothing
  EXPECT_EQ(f.input.text(), "\U0001F600Zbc");
  item.text = "1\n2";
  f.input.insert_clipboard_item(item);  // replaces the selection, single-line
  EXPECT_EQ(f.input.text(), "\U0001F6001 2c");
}

TEST(TextInputIme, BoundsAndPointsUseTheLastPaint) {
  Field f(false, true);
  f.type("pass");
  // Nothing has been painted, so there are no positions to give.
  EXPECT_EQ(f.input.bounds_for_range({0, 2}, {10, 100, 500, 20}), std::nullopt);
  EXPECT_EQ(f.input.character_index_for_point({15, 105}), std::nullopt);
  f.paint(20);
  // Two bullets at 10 px each. The range counts characters of the stored text, not the bytes of
  // the bullets.
  EXPECT_EQ(f.input.bounds_for_range({0, 2}, {10, 100, 500, 20}), (Rect{10, 100, 20, 20}));
  EXPECT_EQ(f.input.character_index_for_point({34, 105}), 2u);  // under the third bullet's left half
  // The bounds run from x 10 to 510 and start at y 100. Unlike index_for_point, this call gives
  // nothing for a point outside them.
  EXPECT_EQ(f.input.character_index_for_point({511, 105}), std::nullopt);
  EXPECT_EQ(f.input.character_index_for_point({25, 99}), std::nullopt);

  Field c(true);
  c.type("abc\nd");
  c.paint(100);
  EXPECT_EQ(c.input.character_index_for_point({400, 190}), 5u);  // below the last line: on it
}

TEST(TextInputIme, MaskedFieldGivesTheInputMethodNoText) {
  Field f(false, true);
  f.type("s3cret");
  TextRange adjusted;
  // The text is withheld, but the range and the length are still the true ones.
  EXPECT_EQ(f.input.text_for_range({0, 6}, &adjusted), "");
  EXPECT_EQ(adjusted, (TextRange{0, 6}));
  EXPECT_EQ(f.input.text_len_utf16(), 6u);
  // The accent is a composition, and the final letter takes its place instead of following it.
  f.input.replace_and_mark_text_in_range(std::nullopt, "\u00b4", std::nullopt);  // dead key
  f.input.replace_text_in_range(std::nullopt, "\u00e9");
  EXPECT_EQ(f.input.text(), "s3cret\u00e9");
  EXPECT_EQ(f.input.accessible_role(), AccessibleRole::PasswordInput);
}

// Input-method events of one part each.
InputMethodEdit commit(std::string text, std::optional<InputMethodEdit::Replacement> replacement = std::nullopt) {
  InputMethodEdit e;
  e.commit = std::move(text);
  e.replacement = replacement;
  return e;
}
InputMethodEdit preedit(std::string text) {
  InputMethodEdit e;
  e.preedit = std::move(text);
  return e;
}
InputMethodEdit selection(std::size_t anchor, std::size_t cursor) {
  InputMethodEdit e;
  e.selection = InputMethodEdit::Selection{anchor, cursor};
  return e;
}

// Toolkit input-method events: each is one edit, and positions count in the
// text without the composition.
TEST(TextInputIme, EventsApplyAsOneEditEach) {
  Field f;
  f.type("x");
  f.drain();
  InputMethodEdit step;
  for (const char* preedit : {"\u304b", "\u304b\u3093", "\u304b\u3093\u3058"}) {
    // The same edit is reused, and each preedit replaces the last one whole instead of adding to
    // it.
    step.preedit = preedit;
    f.input.apply_input_method(step);
    EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{std::string("x") + preedit}}));
    // Both positions stay at 1, because the composition and the cursor inside it are left out of
    // the surrounding text.
    EXPECT_EQ(f.input.surrounding_text(), (SurroundingText{"x", 1, 1}));
  }
  // The same preedit with its cursor moved changes no text.
  step.preedit_selection = TextRange{1, 1};
  f.input.apply_input_method(step);
  EXPECT_TRUE(f.drain().empty());
  // The cursor stands after the first kana: one byte for x and three for the kana.
  EXPECT_EQ(f.input.editor().cursor(), 4u);

  // The commit takes the composition's place: one change.
  f.input.apply_input_method(commit("\u6F22\u5B57"));
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"x\u6F22\u5B57"}}));
  EXPECT_EQ(f.input.marked_text_range(), std::nullopt);
  EXPECT_EQ(f.input.surrounding_text(), (SurroundingText{"x\u6F22\u5B57", 3, 3}));

  // An empty event while composing removes the composition.
  f.input.apply_input_method(preedit("n"));
  f.drain();
  // This edit has neither a commit nor a preedit, and that is what clears the composition. Text
  // committed earlier stays.
  f.input.apply_input_method({});
  EXPECT_EQ(f.input.text(), "x\u6F22\u5B57");
  EXPECT_EQ(f.input.marked_text_range(), std::nullopt);
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"x\u6F22\u5B57"}}));
}

TEST(TextInputIme, CommitReplacesARangeAroundTheCursorAndSelects) {
  Field f;
  f.type("\U0001F600 teh cat");
  // The emoji takes two units and the space one, so teh covers units 3 to 5 and 6 is just after
  // it.
  f.input.apply_input_method(selection(6, 6));  // after "teh"
  EXPECT_EQ(f.input.surrounding_text().cursor, 6u);
  f.drain();
  // A correction: the three units before the cursor become "the".
  f.input.apply_input_method(commit("the", InputMethodEdit::Replacement{-3, 3}));
  EXPECT_EQ(f.input.text(), "\U0001F600 the cat");
  EXPECT_EQ(f.drain(), (std::vector<InputEvent>{InputChanged{"\U0001F600 the cat"}}));
  // A selection whose cursor stands before its anchor.
  f.input.apply_input_method(selection(10, 7));
  // Units 7 to 10 are cat. The emoji is two bytes longer in UTF-8 than in UTF-16, so in bytes that
  // is 9 to 12.
  EXPECT_EQ(f.input.editor().selected_range(), (TextRange{9, 12}));
  // The cursor comes before the anchor here, 7 and then 10, so the direction of the selection is
  // kept.
  EXPECT_EQ(f.input.surrounding_text(), (SurroundingText{"\U0001F600 the cat", 7, 10}));
  // A preedit over a selection replaces it; the surrounding text leaves it out.
  f.input.apply_input_method(preedit("d"));
  EXPECT_EQ(f.input.text(), "\U0001F600 the d");
  EXPECT_EQ(f.input.surrounding_text(), (SurroundingText{"\U0001F600 the ", 7, 7}));
}

TEST(TextInputIme, MaskedFieldTakesTextsButShowsNothing) {
  Field f(false, true);
  f.type("pw");
  // An empty value hides even the cursor position, so nothing about the stored text gets out this
  // way.
  EXPECT_EQ(f.input.surrounding_text(), SurroundingText{});
  f.input.apply_input_method(preedit("\u00b4"));
  EXPECT_EQ(f.input.surrounding_text(), SurroundingText{});
  // The replacement range isn't applied in a masked field: pw stays, and the letter takes only the
  // place of the accent being composed.
  f.input.apply_input_method(commit("\u00e9", InputMethodEdit::Replacement{-2, 2}));
  EXPECT_EQ(f.input.text(), "pw\u00e9");
}

}  // namespace
}  // namespace velk::desktop
