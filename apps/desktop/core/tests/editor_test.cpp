/*
 * Checks the text editor model in two ways: a table of small scenarios with exact results, and a
 * random run that checks rules holding after each step. A table row builds a fresh editor, applies
 * one operation and compares text, selection and direction. Separate tests cover taking text into
 * the history, masked display and UTF-16 mapping. Unless a test says otherwise, offsets are UTF-8
 * byte offsets, so an emoji moves a position by several units. The random test also compares the
 * editor's local grapheme steps with a full ICU segmentation of the same text.
 */
#include <gtest/gtest.h>

#include <unicode/brkiter.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "velk/desktop/edit/editor.hpp"

namespace velk::desktop {
namespace {

// Two code points of four bytes each, so "x" + THUMBS is nine bytes long and a caret at 9 stands
// at its end.
const std::string THUMBS = "\U0001F44D\U0001F3FD";  // thumbs up, medium skin tone
// Three emoji of four bytes held together by two joiners of three bytes: 18 bytes, yet one
// grapheme.
const std::string FAMILY = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::string GRIN = "\U0001F600";

// The text goes in through replace, so line breaks are already adapted to the line mode when the
// cursor is placed. The cursor must therefore be counted in the resulting text, not in the
// argument.
Editor with(std::string text, std::size_t cursor, bool multiline = false) {
  Editor e = multiline ? Editor::make() : Editor{};
  e.replace(std::nullopt, text);
  e.move_to(cursor);
  return e;
}

// One table row. The editor comes from a function rather than a stored value, so each run starts
// from a new one. The selection is given as start and end in order, whichever end is active; the
// direction is compared separately through reversed. A plain caret is an empty range such as {4,
// 4}.
struct Case {
  const char* name;
  std::function<Editor()> start;
  std::function<void(Editor&)> op;
  std::string text;
  TextRange selection;
  bool reversed = false;
};

class EditorOps : public ::testing::TestWithParam<Case> {};

TEST_P(EditorOps, LeaveTextAndSelection) {
  const Case& c = GetParam();
  Editor e = c.start();
  c.op(e);
  EXPECT_EQ(e.text(), c.text);
  EXPECT_EQ(e.selected_range(), c.selection);
  EXPECT_EQ(e.reversed(), c.reversed);
}

// Returns a factory, not an editor: the editor is built when the test calls it. The same holds for
// start, which copies its arguments into the closure.
auto empty(bool multiline) {
  return [multiline] { return multiline ? Editor::make() : Editor{}; };
}
auto start(std::string text, std::size_t cursor, bool multiline = false) {
  return [=] { return with(text, cursor, multiline); };
}
auto paste(std::string text) {
  return [=](Editor& e) { e.replace(std::nullopt, text); };
}

const Case CASES[] = {
    // Line breaks by line mode.
    {"single_crlf", empty(false), paste("a\r\nb"), "a  b", {4, 4}},
    {"single_cr", empty(false), paste("a\rb"), "a b", {3, 3}},
    {"single_lf", empty(false), paste("a\nb"), "a b", {3, 3}},
    {"multi_crlf", empty(true), paste("a\r\nb"), "a\nb", {3, 3}},
    {"multi_cr", empty(true), paste("a\rb\r\r\n"), "a\nb\n\n", {5, 5}},
    // Graphemes of several characters move and delete as one.
    {"left_over_skin_tone", start("x" + THUMBS, 9), [](Editor& e) { e.left(); }, "x" + THUMBS, {1, 1}},
    {"right_over_family", start(FAMILY + "y", 0), [](Editor& e) { e.right(); }, FAMILY + "y",
     {FAMILY.size(), FAMILY.size()}},
    {"backspace_skin_tone", start("x" + THUMBS, 9), [](Editor& e) { EXPECT_TRUE(e.backspace()); }, "x", {1, 1}},
    {"delete_family", start("x" + FAMILY, 1), [](Editor& e) { EXPECT_TRUE(e.delete_forward()); }, "x", {1, 1}},
    {"backspace_at_start", start("ab", 0), [](Editor& e) { EXPECT_FALSE(e.backspace()); }, "ab", {0, 0}},
    {"delete_at_end", start("ab", 2), [](Editor& e) { EXPECT_FALSE(e.delete_forward()); }, "ab", {2, 2}},
    // Words: the underscore separates them.
    {"backspace_word_underscore", start("foo_bar", 7), [](Editor& e) { e.backspace_word(); }, "foo_", {4, 4}},
    {"word_right_over_space_word_comma", start(" foo,", 0), [](Editor& e) { e.word_right(); }, " foo,", {4, 4}},
    {"word_left_ignores_selection", start("one two three", 9),
     [](Editor& e) {
       // The active end is now 13. The word step starts there and stops at 8, where "three"
       // begins; collapsing to the selection's start would have given 9.
       e.select_to(13);
       e.word_left();
     },
     "one two three", {8, 8}},
    {"left_collapses_selection_to_start", start("abcdef", 5),
     [](Editor& e) {
       // Selects 2 to 5 with the active end at 2. Left only drops the selection and stays at 2; it
       // doesn't go one further to 1.
       e.select_to(2);
       e.left();
     },
     "abcdef", {2, 2}},
    {"backspace_line_whole_text", start("one\ntwo", 6, true), [](Editor& e) { e.backspace_line(); }, "o", {0, 0}},
    // The anchor stays put while the active end crosses it.
    {"select_to_crosses_anchor", start("abcdef", 3),
     [](Editor& e) {
       // The anchor is 3. Going to 1 selects {1, 3} reversed, and going on to 5 must give {3, 5}
       // forward, not {1, 5}.
       e.select_to(1);
       EXPECT_TRUE(e.reversed());
       e.select_to(5);
     },
     "abcdef", {3, 5}, false},
    {"select_to_left", start("abcdef", 3), [](Editor& e) { e.select_to(1); }, "abcdef", {1, 3}, true},
    // Vertical moves by logical lines.
    {"down_to_shorter_line", start("0123456789\nabc", 5, true),
     [](Editor& e) { EXPECT_TRUE(e.move_vertically(1)); }, "0123456789\nabc", {14, 14}},
    {"down_past_last_line", start("0123456789\nabc", 12, true),
     [](Editor& e) { EXPECT_FALSE(e.move_vertically(1)); }, "0123456789\nabc", {12, 12}},
    {"up_keeps_column_by_characters", start("\u00e9\u00e9\u00e9\nabc", 9, true),
     [](Editor& e) { EXPECT_TRUE(e.move_vertically(-1)); }, "\u00e9\u00e9\u00e9\nabc", {4, 4}},
    // Compositions.
    {"mark_over_selection", start("abcd", 1),
     [](Editor& e) {
       e.select_to(3);
       // With no range given and no composition open, the selected "bc" is replaced. The inner
       // range {1, 2} counts from the start of the inserted text, which sits at 1, so the
       // selection ends up at {2, 3}.
       e.replace_and_mark(std::nullopt, "XY", TextRange{1, 2});
       EXPECT_EQ(e.marked_range(), (TextRange{1, 3}));
     },
     "aXYd", {2, 3}},
    {"mark_keeps_line_feed_in_single_line", start("ab", 1),
     [](Editor& e) {
       // Composition text is kept as it is given, even in single line mode, so the marked range
       // covers all three bytes. Without an inner range the caret goes to its end, 4.
       e.replace_and_mark(std::nullopt, "x\ny");
       EXPECT_EQ(e.marked_range(), (TextRange{1, 4}));
     },
     "ax\nyb", {4, 4}},
    {"commit_normalises_composition", start("ab", 1),
     [](Editor& e) {
       e.replace_and_mark(std::nullopt, "x\ny");
       // While a composition is open, a replace without a range takes the marked text as its
       // target. The composed "x\ny" is therefore swapped for its normalised form "x y" instead of
       // being followed by it.
       e.replace(std::nullopt, "x\ny");
       EXPECT_EQ(e.marked_range(), std::nullopt);
     },
     "ax yb", {4, 4}},
    {"empty_mark_ends_composition", start("ab", 1),
     [](Editor& e) {
       e.replace_and_mark(std::nullopt, "zz");
       // An empty composition removes "zz" and leaves no marked range at all, rather than an empty
       // one at 1.
       e.replace_and_mark(std::nullopt, "");
       EXPECT_EQ(e.marked_range(), std::nullopt);
     },
     "ab", {1, 1}},
    // Offsets from outside are clamped and floored; a reversed range swaps.
    {"move_into_character_floors", start("a\u00e9b", 0), [](Editor& e) { e.move_to(2); }, "a\u00e9b", {1, 1}},
    {"move_past_end_clamps", start("ab", 0), [](Editor& e) { e.move_to(99); }, "ab", {2, 2}},
    {"reversed_range_swapped", start("abcd", 0), [](Editor& e) { e.replace(TextRange{3, 1}, "-"); }, "a-d",
     {2, 2}},
    // History, and the draft kept while browsing.
    {"history_older_older_older_newer_newer", empty(true),
     [](Editor& e) {
       e.replace(std::nullopt, "a");
       e.take();
       e.replace(std::nullopt, "b");
       e.take();
       e.history_older();
       EXPECT_EQ(e.text(), "b");
       e.history_older();
       EXPECT_EQ(e.text(), "a");
       // Already at the oldest entry, so the text stays "a" and the next step to newer must reach
       // "b" at once.
       e.history_older();
       EXPECT_EQ(e.text(), "a");
       e.history_newer();
       EXPECT_EQ(e.text(), "b");
       // One step past the newest entry brings back the draft, which was empty when browsing
       // began.
       e.history_newer();
     },
     "", {0, 0}},
    {"draft_back_after_up_down", empty(true),
     [](Editor& e) {
       e.replace(std::nullopt, "sent");
       e.take();
       e.replace(std::nullopt, "foo");
       // The draft is put aside with the caret at 1 but comes back with the caret at its end, 3:
       // only the text is restored.
       e.move_to(1);
       e.history_older();
       EXPECT_EQ(e.text(), "sent");
       e.history_newer();
     },
     "foo", {3, 3}},
    {"draft_of_two_lines_back_after_two_ups", empty(true),
     [](Editor& e) {
       e.replace(std::nullopt, "old");
       e.take();
       e.replace(std::nullopt, "one\ntwo");
       // The caret goes from 7 to 3 on the first line. The second call finds no line above and
       // returns false, which is the signal for a caller to turn to the history.
       EXPECT_TRUE(e.move_vertically(-1));
       EXPECT_FALSE(e.move_vertically(-1));
       e.history_older();
       // "old" has a single line, so there is no line below either and the step to newer entries
       // follows.
       EXPECT_FALSE(e.move_vertically(1));
       e.history_newer();
     },
     "one\ntwo", {7, 7}},
    {"take_while_browsing_forgets_draft", empty(true),
     [](Editor& e) {
       e.replace(std::nullopt, "sent");
       e.take();
       e.replace(std::nullopt, "draft");
       e.history_older();
       // Takes the entry on display. The history then holds "sent" twice and browsing is over, so
       // the next older step starts from the newest entry, index 1. Leaving it again gives an
       // empty text, as the earlier "draft" went with the take.
       EXPECT_EQ(e.take(), "sent");
       e.history_older();
       EXPECT_EQ(e.history_cursor(), 1u);
       e.history_newer();
     },
     "", {0, 0}},
    {"older_without_history", start("x", 1, true), [](Editor& e) { e.history_older(); }, "x", {1, 1}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(Table, EditorOps, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Taking a blank text still returns it and empties the editor; it just leaves no history entry.
// Equal texts taken in a row are both stored.
TEST(Editor, TakeSkipsBlankTextsAndKeepsRepeats) {
  Editor e = Editor::make();
  e.replace(std::nullopt, "  ");
  EXPECT_EQ(e.take(), "  ");
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.history().empty());
  for (int i = 0; i < 2; ++i) {
    e.replace(std::nullopt, "hi");
    e.take();
  }
  EXPECT_EQ(e.history(), (std::vector<std::string>{"hi", "hi"}));
}

TEST(Editor, MaskedDisplayMapsBulletsToCharacters) {
  Editor e = with("a\u00e9", 3);
  EXPECT_EQ(e.display_text(true), "\u2022\u2022");
  EXPECT_EQ(e.display_text(false), "a\u00e9");
  EXPECT_EQ(e.display_offset(1, true), 3u);
  EXPECT_EQ(e.display_offset(3, true), 6u);
  // Display offset 4 lies inside the second bullet and floors to that bullet's start, which is
  // text offset 1. An offset past the display, such as 60, ends at the text's end.
  EXPECT_EQ(edit_offset_for_display(e, 4, true), 1u);
  EXPECT_EQ(edit_offset_for_display(e, 6, true), 3u);
  EXPECT_EQ(edit_offset_for_display(e, 60, true), 3u);
}

// The emoji takes four bytes in UTF-8 and two units in UTF-16. Unit 1 falls between the surrogates
// and moves forward to byte 4, so {1, 2} becomes an empty range; unit 99 is clamped to the end, 5.
TEST(Editor, Utf16MappingLandsAfterSurrogatePairs) {
  Editor e = with(GRIN + "x", 0);
  EXPECT_EQ(e.range_from_utf16({1, 2}), (TextRange{4, 4}));
  EXPECT_EQ(e.range_from_utf16({0, 3}), (TextRange{0, 5}));
  EXPECT_EQ(e.range_from_utf16({2, 99}), (TextRange{4, 5}));
  EXPECT_EQ(e.range_to_utf16({4, 5}), (TextRange{2, 3}));
  EXPECT_EQ(e.offset_to_utf16(2), 0u);  // floored into the emoji's start
}

// Full segmentation of the text, for comparison with the local steps.
std::vector<std::size_t> all_boundaries(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText ut = UTEXT_INITIALIZER;
  // The UText reads the string in place, so the string must stay unchanged until the loop ends.
  // Its native indexes are bytes, which makes the boundaries comparable with the editor's offsets
  // without conversion.
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&ut, status);
  std::vector<std::size_t> out;
  // The first boundary is 0, even for an empty text, so the list is never empty for a text that
  // opens properly.
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<std::size_t>(b));
  utext_close(&ut);
  return out;
}

bool on_boundary(const std::string& s, std::size_t p) {
  return p <= s.size() && (p == s.size() || (static_cast<unsigned char>(s[p]) & 0xC0) != 0x80);
}

TEST(EditorProperty, RandomOperationsKeepInvariantsAndGraphemesMatchFullSegmentation) {
  // Mixes word separators with graphemes of several code points, a flag made of two halves, and
  // bare line break characters that can join when pieces land side by side.
  const std::vector<std::string> pieces = {"a", "Z", "7", " ", "_", ",", "e\u0301", "\u0915\u094D\u0937",
                                           GRIN, THUMBS, FAMILY, "\u6F22\u5B57", "\n", "\r\n", "\r",
                                           "\U0001F1EB\U0001F1F7", "\u00e9"};
  // A fixed seed lets a failing run be repeated with the same standard library.
  std::mt19937 rng(18);
  // The distribution includes both bounds, hence n - 1. n must be at least 1, as 0 would wrap to
  // the largest value.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto random_text = [&] {
    std::string t;
    for (std::size_t n = pick(12); n > 0; --n) t += pieces[pick(pieces.size())];
    return t;
  };
  for (int round = 0; round < 300; ++round) {
    Editor e = pick(2) ? Editor::make() : Editor{};
    for (int step = 0; step < 40; ++step) {
      // Picks below this reach two bytes past the end and may fall inside a character, and the two
      // ends of a range may come out reversed. The editor has to clamp, floor and swap them.
      std::size_t big = e.text().size() + 3;
      switch (pick(20)) {
        case 0: e.replace(std::nullopt, random_text()); break;
        case 1: e.replace(TextRange{pick(big), pick(big)}, random_text()); break;
        case 2: e.replace_and_mark(std::nullopt, random_text(), TextRange{pick(8), pick(8)}); break;
        case 3: e.move_to(pick(big)); break;
        case 4: e.select_to(pick(big)); break;
        case 5: e.select_all(); break;
        case 6: e.left(); break;
        case 7: e.right(); break;
        case 8: e.word_left(); break;
        case 9: e.word_right(); break;
        case 10: e.backspace(); break;
        case 11: e.delete_forward(); break;
        case 12: e.backspace_word(); break;
        case 13: e.backspace_line(); break;
        case 14: e.new_line(); break;
        // Gives -2 to 2 lines, zero included. The cast comes before the subtraction, since an
        // unsigned 0 - 2 would wrap.
        case 15: e.move_vertically(static_cast<long>(pick(5)) - 2); break;
        case 16: e.history_older(); break;
        case 17: e.history_newer(); break;
        case 18: e.take(); break;
        default: e.replace_and_mark(TextRange{pick(big), pick(big)}, random_text()); break;
      }
      // These rules are checked after each step, so a failure points at the operation that broke
      // them and not at a later one.
      const std::string& s = e.text();
      auto [a, b] = e.selected_range();
      ASSERT_LE(a, b);
      ASSERT_TRUE(on_boundary(s, a) && on_boundary(s, b)) << s << " " << a << " " << b;
      // A composition is optional, but when there is one it must lie within the text and start and
      // end between characters, even after edits elsewhere.
      if (auto m = e.marked_range()) {
        ASSERT_LE(m->start, m->end);
        ASSERT_LE(m->end, s.size());
        ASSERT_TRUE(on_boundary(s, m->start) && on_boundary(s, m->end));
      }
    }
    const std::string& s = e.text();
    auto bounds = all_boundaries(s);
    std::set<std::size_t> set(bounds.begin(), bounds.end());
    for (std::size_t p = 0; p <= s.size(); ++p) {
      // The boundary functions are compared only at offsets between characters. Those include
      // positions inside a grapheme, such as between an emoji and its skin tone.
      if (!on_boundary(s, p)) continue;
      // The next boundary must lie strictly after p, and the previous one strictly before it. For
      // "x" + THUMBS the set is {0, 1, 9}: from p = 5 upper_bound gives 9, while lower_bound also
      // gives 9 and the element before it is 1. At the ends the results stay at the text's size
      // and at 0.
      auto next = set.upper_bound(p);
      ASSERT_EQ(next_grapheme_boundary(s, p), next == set.end() ? s.size() : *next) << p;
      auto prev = set.lower_bound(p);
      ASSERT_EQ(prev_grapheme_boundary(s, p), prev == set.begin() ? 0 : *std::prev(prev)) << p;
    }
  }
}

}  // namespace
}  // namespace velk::desktop
