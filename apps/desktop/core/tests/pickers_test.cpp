/*
 * Drives the switcher, the compose picker and the emoji picker through their text input and checks
 * their matches, highlight and results. Each fixture builds its picker on a manual executor and
 * subscribes a Sink that collects what the picker reports. The helpers run the executor after
 * typing or submitting, so that the effects have landed before a test looks. In the switcher and
 * compose tests, matches are indices into the offered list, while the highlight is a position
 * among the matches.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/pickers/compose.hpp"
#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/desktop/pickers/switcher.hpp"

namespace velk::desktop {
namespace {

// Pickers get it through a weak pointer, so the fixture's shared pointer is what keeps the results
// coming.
template <class Result>
struct Sink {
  std::vector<Result> results;
};

// For n = 3 this gives #c0 "chan 0" to #c2 "chan 2": "chan" matches each entry, and a digit picks
// out some.
std::vector<SwitcherEntry> numbered(int n, const std::string& prefix = "#c") {
  std::vector<SwitcherEntry> out;
  for (int i = 0; i < n; ++i) out.push_back({prefix + std::to_string(i), "chan " + std::to_string(i), std::nullopt});
  return out;
}

struct MatchCase {
  const char* query;
  SwitcherEntry entry;
  bool matches;
};

TEST(SwitcherMatches, WordsAreSubstringsOfKeyLabelAndDetail) {
  const SwitcherEntry general{"#general", "general", std::nullopt};
  const SwitcherEntry random{"#random", "random", std::nullopt};
  const SwitcherEntry dev{"#dev", "ops", std::nullopt};
  const SwitcherEntry detailed{"@ann", "Ann", "Platform team"};
  // A query is split at blanks and each word must occur somewhere in the entry, in no set order.
  // "ra ge" fits "general", which holds both, but "random" has no "ge". In "e e" both words may
  // use the one e of #dev, and "team ann" draws on two fields. A query of blanks, the wide U+3000
  // included, matches. The sigma row needs lower-casing that knows the word-final form; letter by
  // letter the last one would differ.
  const MatchCase cases[] = {
      {" Gen ", general, true},
      {"ra ge", general, true},
      {"ra ge", random, false},
      {"ops dev", dev, true},
      {"e e", dev, true},
      {"platform team", detailed, true},
      {"team ann", detailed, true},
      {"", random, true},
      {" \u3000 ", random, true},
      {"i\u0307", {"x", "\u0130stanbul", std::nullopt}, true},  // İ lower-cases to i + U+0307
      {"\u03c3\u03b1\u03c2", {"x", "\u03a3\u0391\u03a3", std::nullopt}, true},
      {"xyz", general, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(switcher::matches(c.entry, c.query), c.matches) << c.query << " / " << c.entry.label;
  }
}

TEST(SwitcherFilter, StopsAtTheTwelfthMatch) {
  auto entries = numbered(40);
  std::size_t examined = 0;
  auto words = switcher::query_words("chan");
  auto found = switcher::filter_indices(
      entries.size(),
      [&](std::size_t i) {
        // Records how far the filter has read. Each entry matches "chan", so it must stop after
        // index 11 and never build the text of the other 28.
        examined = i + 1;
        return switcher::searched_text(entries[i]);
      },
      words, switcher::LIMIT);
  EXPECT_EQ(found.size(), 12u);
  EXPECT_EQ(found.back(), 11u);
  EXPECT_EQ(examined, 12u);
  // The twelfth hit is 38, so 39 is cut off although it matches as well.
  EXPECT_EQ(Switcher::filter(entries, "3", 12), (std::vector<std::size_t>{3, 13, 23, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
}

// The order of the members matters: view is built from ex, which must exist by then.
struct SwitcherFixture {
  ManualExecutor ex;
  std::shared_ptr<Sink<SwitcherResult>> sink = std::make_shared<Sink<SwitcherResult>>();
  std::shared_ptr<Switcher> view;

  explicit SwitcherFixture(std::vector<SwitcherEntry> entries) : view(Switcher::make(ex, std::move(entries))) {
    view->subscribe(std::weak_ptr(sink), [](Sink<SwitcherResult>& s, const SwitcherResult& r) { s.results.push_back(r); });
  }
  void type(std::string_view s) {
    view->input().replace_text_in_range(std::nullopt, s);
    ex.run_ready();
  }
  // Takes the results out, so each call returns only what came since the last one.
  std::vector<SwitcherResult> results() {
    ex.run_ready();
    return std::exchange(sink->results, {});
  }
};

TEST(SwitcherView, HighlightIsClampedAndResetByAQuery) {
  SwitcherFixture f(numbered(3));
  EXPECT_EQ(f.view->matches().size(), 3u);
  // Highlight traced through the test: up at 0 stays at 0, three downs over three rows stop at 2,
  // a query sets it back to 0 even though the same rows match, and one more down makes it 1, hence
  // #c1.
  f.view->up();
  EXPECT_EQ(f.view->selected(), 0u);
  f.view->down();
  f.view->down();
  f.view->down();
  EXPECT_EQ(f.view->selected(), 2u);
  f.type("chan");
  EXPECT_EQ(f.view->selected(), 0u);
  f.view->down();
  f.view->input().submit();
  EXPECT_EQ(f.results(), (std::vector<SwitcherResult>{{"#c1"}}));
  // Submitting leaves the query in place; closing the switcher is left to whoever receives the
  // result.
  EXPECT_EQ(f.view->input().text(), "chan");
  // A click goes by the row it is given and ignores the highlight, which is still at 1.
  f.view->click(2);
  EXPECT_EQ(f.results(), (std::vector<SwitcherResult>{{"#c2"}}));
}

TEST(SwitcherView, NoMatchIgnoresEnterAndKeysAndEscapeDismisses) {
  SwitcherFixture f(numbered(3));
  f.type("zzz");
  EXPECT_TRUE(f.view->matches().empty());
  f.view->down();
  f.view->input().submit();
  EXPECT_TRUE(f.results().empty());
  f.view->dismiss();
  // A dismissal is reported too, as a result without a key, so a listener can tell it from a
  // choice.
  EXPECT_EQ(f.results(), (std::vector<SwitcherResult>{{std::nullopt}}));
}

struct ComposeFixture {
  ManualExecutor ex;
  std::shared_ptr<Sink<ComposeResult>> sink = std::make_shared<Sink<ComposeResult>>();
  std::shared_ptr<Compose> view;

  explicit ComposeFixture(std::vector<SwitcherEntry> offered) : view(Compose::make(ex, std::move(offered))) {
    view->subscribe(std::weak_ptr(sink), [](Sink<ComposeResult>& s, const ComposeResult& r) { s.results.push_back(r); });
  }
  void type(std::string_view s) {
    view->input().replace_text_in_range(std::nullopt, s);
    ex.run_ready();
  }
  // Enter has two meanings in this picker: with a query it adds the highlighted person, and with
  // an empty one it submits those already chosen.
  void enter() {
    view->input().submit();
    ex.run_ready();
  }
  // Keys in the order in which the people were chosen, which is the order the result carries.
  std::vector<std::string> chosen() const {
    std::vector<std::string> keys;
    for (const auto& c : view->chosen()) keys.push_back(c.key);
    return keys;
  }
};

std::vector<SwitcherEntry> people() {
  return {{"ann", "Ann", std::nullopt}, {"bob", "Bob", "builds"}, {"cy", "Cy", std::nullopt}, {"dan", "Dan", std::nullopt}};
}

// Unlike in the switcher, a blank query matches nobody here. With nobody chosen, Enter then has
// nothing to add and nothing to submit.
TEST(ComposeView, BlankQueriesSuggestNobodyAndEnterDoesNothing) {
  ComposeFixture f(people());
  EXPECT_TRUE(f.view->matches().empty());
  EXPECT_EQ(f.view->hint(), "Type a name, then Enter to add them.");
  f.enter();
  f.type("   ");
  EXPECT_TRUE(f.view->matches().empty());
  f.enter();
  EXPECT_TRUE(f.sink->results.empty());
  EXPECT_TRUE(f.view->chosen().empty());
}

TEST(ComposeView, EnterAddsTheHighlightedOneAndTheHintFollows) {
  ComposeFixture f(people());
  // Indexed by the number of people chosen: none, one, two, three. From two on the wording stays
  // the same.
  const char* hints[] = {"Type a name, then Enter to add them.", "Enter opens the conversation; add more for a group.",
                         "Enter makes a group with them.", "Enter makes a group with them."};
  // "n" fits ann and dan, and the highlight starts on ann; the other two queries fit one person
  // each. The result is therefore ann, bob, cy.
  const char* queries[] = {"n", "b", "cy"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.view->hint(), hints[i]);
    f.type(queries[i]);
    ASSERT_FALSE(f.view->matches().empty());
    f.enter();
    // Adding someone empties the query, which is why the next Enter, with nothing typed, submits.
    EXPECT_EQ(f.view->input().text(), "");
    EXPECT_TRUE(f.view->matches().empty());
  }
  EXPECT_EQ(f.view->hint(), hints[3]);
  f.enter();
  EXPECT_EQ(f.sink->results, (std::vector<ComposeResult>{{std::vector<std::string>{"ann", "bob", "cy"}}}));
}

TEST(ComposeView, ChosenPeopleAreNotSuggestedUntilRemovedAndRequeried) {
  ComposeFixture f(people());
  f.type("a");  // ann, dan
  f.enter();
  EXPECT_EQ(f.chosen(), (std::vector<std::string>{"ann"}));
  f.type("a");
  // 3 is dan's index in the offered list, not a position among the suggestions; ann is left out
  // because she is chosen.
  ASSERT_EQ(f.view->matches(), (std::vector<std::size_t>{3}));
  f.view->remove_chip(0);
  EXPECT_EQ(f.view->matches(), (std::vector<std::size_t>{3}));  // not recomputed yet
  f.type("n");
  EXPECT_EQ(f.view->matches(), (std::vector<std::size_t>{0, 3}));
  // This takes a position among the suggestions: position 1 of {0, 3} is offered index 3, dan.
  // pick(), used further down, takes the offered index itself.
  f.view->click_suggestion(1);
  EXPECT_EQ(f.chosen(), (std::vector<std::string>{"dan"}));
  f.type("nomatch");
  // With a query that fits nobody, Enter neither adds anyone nor clears the text, so a typo can be
  // corrected.
  f.enter();
  EXPECT_EQ(f.view->input().text(), "nomatch");
  EXPECT_EQ(f.chosen(), (std::vector<std::string>{"dan"}));
}

TEST(ComposeView, RemovingTheMiddleChipKeepsTheOrder) {
  ComposeFixture f(people());
  for (auto i : {0u, 1u, 2u}) f.view->pick(i);
  // Picking bob again must change nothing. If it moved or repeated him, the list after the removal
  // would not be ann, cy.
  f.view->pick(1);  // already chosen
  f.view->remove_chip(1);
  EXPECT_EQ(f.chosen(), (std::vector<std::string>{"ann", "cy"}));
  f.view->dismiss();
  f.ex.run_ready();
  // Dismissing reports no people, even though two were still chosen.
  EXPECT_EQ(f.sink->results, (std::vector<ComposeResult>{{std::nullopt}}));
}

TEST(ComposeView, AtMostEightSuggestionsAndTheHighlightStopsAtBothEnds) {
  ComposeFixture f(numbered(20, "p"));
  f.type("chan");
  EXPECT_EQ(f.view->matches(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  f.view->up();
  EXPECT_EQ(f.view->selected(), 0u);
  // Ten steps over eight suggestions end on the last one, position 7, instead of wrapping round to
  // the first.
  for (int i = 0; i < 10; ++i) f.view->down();
  EXPECT_EQ(f.view->selected(), 7u);
  f.enter();
  EXPECT_EQ(f.chosen(), (std::vector<std::string>{"p7"}));
}

struct EmojiFixture {
  ManualExecutor ex;
  std::shared_ptr<Sink<EmojiPickerResult>> sink = std::make_shared<Sink<EmojiPickerResult>>();
  std::shared_ptr<EmojiPicker> view;

  explicit EmojiFixture(std::vector<std::string> recent = {}) : view(EmojiPicker::make(ex, std::move(recent))) {
    view->subscribe(std::weak_ptr(sink),
                    [](Sink<EmojiPickerResult>& s, const EmojiPickerResult& r) { s.results.push_back(r); });
  }
  void type(std::string_view s) {
    // Cleared first, so each call replaces the query instead of adding to it.
    view->input().set_text("");
    view->input().replace_text_in_range(std::nullopt, s);
    ex.run_ready();
  }
  // Submits and takes the results out, so each call shows just what that Enter gave.
  std::vector<EmojiPickerResult> enter() {
    view->input().submit();
    ex.run_ready();
    return std::exchange(sink->results, {});
  }
};

// Gives 0 for a row that holds no cells, such as a header.
std::size_t cells(const chat::EmojiRow& row) {
  const auto* c = std::get_if<chat::EmojiRow::Cells>(&row.value);
  return c ? c->emoji.size() : 0;
}

TEST(EmojiPickerView, FirstTabIsSmileysWithoutRecentEmoji) {
  EmojiFixture f;
  ASSERT_FALSE(f.view->tabs().empty());
  EXPECT_EQ(f.view->tabs().front().name, "Smileys");
  EXPECT_EQ(f.view->tabs().front().glyph, "\U0001F600");
  EXPECT_EQ(f.view->tabs().size(), 9u);
  // With no query and no move, the highlight is on the first emoji, the same one the first tab
  // shows.
  EXPECT_EQ(f.enter(), (std::vector<EmojiPickerResult>{{"\U0001F600"}}));
}

TEST(EmojiPickerView, RecentEmojiComeFirstNinePerRow) {
  std::vector<std::string> recent = {"\U0001F44D", "\u2764\uFE0F", "\U0001F602", "\U0001F389", "\U0001F525",
                                     "\U0001F64F", "\U0001F440", "\U0001F680", "\u2705",      "\U0001F914",
                                     "\U0001F60D", "\U0001F44B"};
  // Fifteen go in and thirteen stay: the twelve known ones and the 15.0 emoji. The plain text and
  // the 16.0 emoji are dropped.
  auto with_unknown = recent;
  with_unknown.push_back("not an emoji");
  with_unknown.push_back("\U0001FAE8");  // shaking face, Emoji 15.0: kept
  with_unknown.push_back("\U0001FA89");  // harp, Emoji 16.0: left out
  EmojiFixture f(with_unknown);
  const auto& rows = f.view->rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(f.view->tabs().front().glyph, "\U0001F558");
  EXPECT_EQ(f.view->tabs().front().name, "Recently used");
  // Row 0 is the section's header. The thirteen emoji then fill a row of nine and a row of four,
  // and row 3 opens the next section.
  EXPECT_EQ(cells(rows[1]), 9u);
  EXPECT_EQ(cells(rows[2]), 4u);  // three more and the 15.0 emoji
  EXPECT_TRUE(std::holds_alternative<chat::EmojiRow::Header>(rows[3].value));
  auto picked = f.enter();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_TRUE(picked[0].emoji->starts_with("\U0001F44D"));  // in the table's form
}

TEST(EmojiPickerView, SearchGivesOneResultsTabOrNothing) {
  EmojiFixture f;
  f.type("  ");
  // A query of blanks must give the same rows as browsing without a query and without recent
  // emoji.
  auto browse = search_emoji_short("", {});
  EXPECT_EQ(f.view->rows(), browse);
  f.type("thumbs");
  ASSERT_EQ(f.view->tabs().size(), 1u);
  EXPECT_EQ(f.view->tabs().front().name, "Results");
  // Kept before Enter: the results tab shows the first hit, which is also what Enter picks.
  auto first = f.view->tabs().front().glyph;
  EXPECT_EQ(f.enter(), (std::vector<EmojiPickerResult>{{first}}));
  f.type("qqqzzz");
  EXPECT_TRUE(f.view->rows().empty());
  EXPECT_TRUE(f.view->tabs().empty());
  // With no rows there is nothing highlighted, so Enter reports nothing.
  EXPECT_TRUE(f.enter().empty());
}

TEST(EmojiPickerView, TabsScrollToTheirHeaderAndAQueryBackToTheTop) {
  EmojiFixture f;
  // The serial grows with each scroll request, which makes a request visible even when the target
  // row stays the same.
  auto serial = f.view->scroll_serial();
  // Group 8 is the last of the nine tabs; the header found at the target row confirms that it is
  // the flags.
  f.view->click_tab(chat::EmojiSection(chat::EmojiSection::Group{8}));
  std::size_t row = f.view->scroll_row();
  ASSERT_LT(row, f.view->rows().size());
  const auto* header = std::get_if<chat::EmojiRow::Header>(&f.view->rows()[row].value);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(emoji_section_name(header->section), "Flags");
  EXPECT_GT(f.view->scroll_serial(), serial);
  f.type("cat");
  EXPECT_EQ(f.view->scroll_row(), 0u);
  // Read again because typing may have asked for a scroll of its own.
  serial = f.view->scroll_serial();
  f.view->click_tab(chat::EmojiSection(chat::EmojiSection::Group{8}));  // gone while searching
  EXPECT_EQ(f.view->scroll_serial(), serial);
  f.view->click("\U0001F431");
  f.view->dismiss();
  f.ex.run_ready();
  // A click and a dismissal are reported separately and in order: first the emoji, then a result
  // without one.
  EXPECT_EQ(f.sink->results, (std::vector<EmojiPickerResult>{{"\U0001F431"}, {std::nullopt}}));
  EXPECT_EQ(emoji_cell_name("\U0001F600"), "grinning face");
  // Text that is no known emoji is given back as its own name.
  EXPECT_EQ(emoji_cell_name("zz"), "zz");
}

}  // namespace
}  // namespace velk::desktop
