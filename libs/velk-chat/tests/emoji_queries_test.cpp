/*
 * Tests the emoji queries against a small hand-made table and then, more loosely, against the
 * built-in one. Row lists the source data, and Fixture turns it into entries whose text refers to
 * strings the fixture owns, so the fixture has to outlive them. The small table has few enough
 * rows that whole results can be compared, including the effects of tone, version and group. The
 * built-in table is checked through lookups and counts instead, and the last two tests cover how a
 * query and a name are split into words.
 */
#include <gtest/gtest.h>

#include "velk/proto/unicode.hpp"

#include <algorithm>
#include <deque>

#include "velk/chat/rich/emoji_queries.hpp"

using namespace velk::chat;

namespace {

using Texts = std::vector<std::string_view>;
using Words = std::vector<std::string>;

// Owns its strings, unlike the table's entries, so rows can be put together at run time.
struct Row {
  std::string text;
  std::string name;
  EmojiVersion version;
  std::vector<std::string> shortcodes;
  std::optional<std::uint8_t> tone;
  std::uint8_t group;
};

// Every separator ends a piece, so neighbouring ones leave an empty piece: "flag: zimbabwe" cut at
// " -:" gives "flag", "" and "zimbabwe". The pieces are stored in the deque, which is what keeps
// the returned views valid.
std::vector<std::string_view> cut(std::deque<std::string>& store, std::string_view s, std::string_view seps) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece is closed too; the end is tested
  // first, before the character is read.
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || seps.find(s[i]) != std::string_view::npos) {
      out.push_back(store.emplace_back(s.substr(start, i - start)));
      start = i + 1;
    }
  return out;
}

// A small table in the built-in table's order (names are ASCII, so
// lower-casing them is ASCII too).
struct Fixture {
  // A deque, because adding at the end leaves existing elements where they are. In a vector,
  // growth would move the strings, and short ones keep their characters inside the string object.
  // A copied Fixture would still refer to the original's strings.
  std::deque<std::string> strings;
  std::deque<std::vector<std::string_view>> lists;
  std::vector<EmojiEntry> rows;

  explicit Fixture(const std::vector<Row>& source) {
    for (const auto& r : source) {
      EmojiEntry e;
      e.text = strings.emplace_back(r.text);
      e.name = strings.emplace_back(r.name);
      e.version = r.version;
      e.tone = r.tone;
      e.group = r.group;
      // These references stay good while the name's list is added below, again because the deque
      // does not move its elements.
      auto& codes = lists.emplace_back();
      auto& code_words = lists.emplace_back();
      for (const auto& c : r.shortcodes) {
        codes.push_back(strings.emplace_back(c));
        for (auto w : cut(strings, c, "_")) code_words.push_back(w);
      }
      const std::string lower = velk::proto::unicode::ascii_lower(r.name);
      // Taken once both lists are complete, since a further push_back could move a list's
      // contents.
      e.shortcodes = codes;
      e.name_words = lists.emplace_back(cut(strings, lower, " -:"));
      e.shortcode_words = code_words;
      rows.push_back(e);
    }
  }
};

constexpr EmojiVersion V1{1, 0}, V15{15, 0}, V151{15, 1}, V16{16, 0};
// Indexed by tone number, with 0 for the untoned base, so TONE[t] goes with a row whose tone is t.
const std::string TONE[] = {"", "\U0001F3FB", "\U0001F3FC", "\U0001F3FD", "\U0001F3FE", "\U0001F3FF"};
const std::string WAVE = "\U0001F44B", UP = "\U0001F44D", DOWN = "\U0001F44E";

const Fixture& fixture() {
  // Built in place on first use and kept for the whole run, so the tests can hold views into it.
  static const Fixture f([] {
    std::vector<Row> rows = {
        {"\U0001F600", "grinning face", V1, {"grinning"}, {}, 0},
        {"\U0001F601", "beaming face with smiling eyes", V1, {"grin"}, {}, 0},
        {"\U0001F602", "face with tears of joy", V1, {"joy"}, {}, 0},
        {"\u263A\uFE0F", "smiling face", V1, {"relaxed"}, {}, 0},
        {"\U0001FAE8", "shaking face", V15, {"shaking_face"}, {}, 0},
        {"\U0001F642\u200D\u2194\uFE0F", "head shaking horizontally", V151, {}, {}, 0},
        {"\U0001F642\u200D\u2195\uFE0F", "head shaking vertically", V151, {}, {}, 0},
    };
    for (const auto& base : {std::pair{WAVE, "waving hand"}, {UP, "thumbs up"}, {DOWN, "thumbs down"}}) {
      // Tone 0 marks a base that has variants, unlike the empty tone of an emoji that takes none.
      // The five variants follow their base directly.
      rows.push_back({base.first, base.second, V1, {}, 0, 1});
      for (std::uint8_t t = 1; t <= 5; ++t)
        rows.push_back({base.first + TONE[t], std::string(base.second) + ": tone", V1, {}, t, 1});
    }
    rows.push_back({"\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1", "people holding hands", {12, 0}, {}, 0, 1});
    // Two different tones in one emoji, so its tone is a number above the single tones 1 to 5.
    rows.push_back({"\U0001F9D1\U0001F3FB\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FF", "people holding hands: tones",
                    {12, 1}, {}, 9, 1});
    rows.push_back({"\U0001FAC6", "fingerprint", V16, {"fingerprint"}, {}, 1});
    rows.push_back({"\U0001F436", "dog face", V1, {"dog"}, {}, 2});
    rows.push_back({"\U0001F1E6\U0001F1E8", "flag: Ascension Island", {2, 0}, {"ascension_island"}, {}, 8});
    rows.push_back({"\U0001F1FF\U0001F1FC", "flag: Zimbabwe", {2, 0}, {"zimbabwe"}, {}, 8});
    return rows;
  }());
  return f;
}

}  // namespace

TEST(EmojiQueries, MatchingSkipsTonesAndLaterVersions) {
  auto t = std::span<const EmojiEntry>(fixture().rows);
  // The first matches by its name, "grinning", the second by its shortcode "grin".
  EXPECT_EQ(emojis_matching(t, Words{"grin"}, V15), (Texts{"\U0001F600", "\U0001F601"}));
  EXPECT_TRUE(emojis_matching(t, Words{"head", "shaking"}, V15).empty());
  EXPECT_EQ(emojis_matching(t, Words{"head", "shaking"}, V151).size(), 2u);
  // The toned rows carry the same name words and would match too, but variants are left out.
  EXPECT_EQ(emojis_matching(t, Words{"thumbs"}, V15), (Texts{UP, DOWN}));
  // One piece of the name may serve several query words; "u" then begins "up" but nothing in
  // "thumbs down".
  EXPECT_EQ(emojis_matching(t, Words{"thumbs", "thumbs", "u"}, V15), (Texts{UP}));  // repeated words
  EXPECT_EQ(emojis_matching(t, Words{"holding"}, V15).size(), 1u);  // the two-tone row stays out
  EXPECT_EQ(emojis_matching(t, Words{"ascension", "isl"}, V15).size(), 1u);
  EXPECT_EQ(emojis_matching(t, Words{"shaking", "fa"}, V15), (Texts{"\U0001FAE8"}));  // from the shortcode
  EXPECT_TRUE(emojis_matching(t, Words{"fingerprint"}, V15).empty());
  // Four faces, three hand bases and the dog; the flags are 2.0 and the people holding hands 12.0.
  EXPECT_EQ(emojis_matching(t, Words{}, V1).size(), 8u);  // no words: every untoned row up to 1.0
}

TEST(EmojiQueries, UpToVersionGivesTheTablesForm) {
  auto t = std::span<const EmojiEntry>(fixture().rows);
  Words recent = {"\U0001F600", "no emoji", "\U0001FAC6", WAVE + TONE[3], "\u263A", "\U0001F600"};
  // Order and repeats are kept, toned forms too. The unknown text is dropped, the 16.0 emoji is
  // too new, and the bare U+263A comes back with its selector.
  EXPECT_EQ(emojis_up_to_version(t, recent, V15),
            (Texts{"\U0001F600", WAVE + TONE[3], "\u263A\uFE0F", "\U0001F600"}));
  auto out = emojis_up_to_version(t, Words{"\u263A"}, V15);
  ASSERT_EQ(out.size(), 1u);
  // The Words passed in is gone by now, so a view of the caller's string would dangle; comparing
  // the pointers proves the view is of the table.
  EXPECT_EQ(out[0].data(), fixture().rows[3].text.data());  // the table's own text
  // Only the unknown text is dropped now.
  EXPECT_EQ(emojis_up_to_version(t, recent, V16).size(), 5u);
}

TEST(EmojiQueries, GroupRows) {
  auto t = std::span<const EmojiEntry>(fixture().rows);
  auto people = emoji_group_rows(t, 1, V15);
  EXPECT_EQ(people, (Texts{WAVE, UP, DOWN, "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"}));
  EXPECT_EQ(emoji_group_rows(t, 1, V16).back(), "\U0001FAC6");
  // The last group has no following group to end it, so its final row must not be lost.
  EXPECT_EQ(emoji_group_rows(t, 8, V15).back(), "\U0001F1FF\U0001F1FC");
  EXPECT_TRUE(emoji_group_rows(t, 5, V15).empty());
  // Seven rows less the two of 15.1; the one of exactly 15.0 is included.
  EXPECT_EQ(emoji_group_rows(t, 0, V15).size(), 5u);
}

TEST(EmojiQueries, BuiltInTable) {
  auto grin = emojis_matching(Words{"grin"}, V15);
  ASSERT_FALSE(grin.empty());
  EXPECT_EQ(emoji_name(grin[0]), "grinning face");
  EXPECT_TRUE(emojis_matching(Words{"head", "shaking"}, V15).empty());
  auto shaking = emojis_matching(Words{"head", "shaking"}, V151);
  ASSERT_EQ(shaking.size(), 2u);
  EXPECT_EQ(emoji_name(shaking[0]), "head shaking horizontally");
  EXPECT_EQ(emoji_name(shaking[1]), "head shaking vertically");
  auto thumbs = emojis_matching(Words{"thumbs"}, V15);
  // The table writes these with a U+FE0F selector.
  auto is = [](std::string_view emoji) { return [=](std::string_view e) { return find_emoji(e) == find_emoji(emoji); }; };
  EXPECT_EQ(std::ranges::count_if(thumbs, is(UP)), 1);
  EXPECT_EQ(std::ranges::count_if(thumbs, is(DOWN)), 1);
  auto people = emoji_group_rows(1, V15);
  EXPECT_EQ(std::ranges::count_if(people, is(WAVE)), 1);
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(std::ranges::count_if(people, is(WAVE + TONE[t])), 0);
  auto table = emoji_table();
  // Searched from the back: the last untoned row within the version must also be the last one
  // listed for group 8.
  auto last_untoned = std::ranges::find_if(table.rbegin(), table.rend(), [](const auto& r) {
    return !r.is_tone_variant() && r.version <= V15;
  });
  EXPECT_EQ(emoji_group_rows(8, V15).back(), last_untoned->text);
}

TEST(EmojiQueries, QueryWordsLowerCaseFully) {
  EXPECT_EQ(emoji_query_words("  Thumbs   UP "), (Words{"thumbs", "up"}));
  // Lower-casing looks at the whole word: the sigma at the end becomes the final form, the first
  // one does not.
  EXPECT_EQ(emoji_query_words("\u03a3\u0391\u03a3"), (Words{"\u03c3\u03b1\u03c2"}));
  // No-break space, line separator and next line all split words, not just ASCII blanks.
  EXPECT_EQ(emoji_query_words("a\u00a0b\u2028c\u0085d"), (Words{"a", "b", "c", "d"}));
  EXPECT_EQ(emoji_query_words("x x"), (Words{"x", "x"}));
  EXPECT_TRUE(emoji_query_words("\u3000 \t\n").empty());
}

TEST(EmojiQueries, InitialsWords) {
  struct Case {
    std::string_view name;
    Texts words;
  };
  // Unlike query words, these keep their case. Runs of separators give no empty words, and "+"
  // does not separate.
  for (const auto& c : std::vector<Case>{
           {"dev.team-bot", {"dev", "team", "bot"}},
           {"a|b_c/d e", {"a", "b", "c", "d", "e"}},
           {"--", {}},
           {"", {}},
           {"Mary Ann", {"Mary", "Ann"}},
           {"\u00a0 Zoë\u3000Ünal.", {"Zoë", "Ünal"}},
           {"a+b", {"a+b"}},
       })
    EXPECT_EQ(initials_words(c.name), c.words) << c.name;
}
