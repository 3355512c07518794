/*
 * Tests the built-in emoji table and what a picker builds from it: lookup, word matching, sections
 * and the rows they are laid out in. The first tests check properties of the table that the others
 * lean on, such as groups in order and one findable row per text. A query then gives either a
 * single results section or, when blank, the recently used emoji followed by the groups. Those
 * sections are finally cut into header and cell rows for a given number of columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "velk/chat/rich/emoji.hpp"

using namespace velk::chat;

namespace {

// The newest version the picker tests allow, so 15.0 emoji are in and the 16.0 fingerprint is out.
constexpr EmojiVersion V15{15, 0};
const std::string GRINNING = "\U0001F600";
const std::string BEAMING = "\U0001F601";
const std::string FINGERPRINT = "\U0001FAC6";  // Emoji 16.0
const std::string RELAXED = "\u263A\uFE0F";
const std::string WORKER_TONED = "\U0001F469\U0001F3FE\u200D\U0001F3ED";

// Uses EXPECT because ASSERT needs a function returning void. A query without a match has no
// sections at all, so that case returns before the first one is read.
std::vector<std::string_view> results(std::string_view query) {
  auto sections = emoji_sections(query, {}, V15);
  if (sections.empty()) return {};
  EXPECT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].section, EmojiSection(EmojiSection::Results{}));
  return sections[0].emoji;
}

bool has(const std::vector<std::string_view>& list, std::string_view e) {
  return std::ranges::find(list, e) != list.end();
}

}  // namespace

TEST(Emoji, TableInvariants) {
  auto rows = emoji_table();
  ASSERT_FALSE(rows.empty());
  // The highest group met so far; a row below it would mean that a group is split or out of order.
  std::uint8_t group = 0;
  std::set<std::uint8_t> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_LT(r.group, EMOJI_GROUPS);
    ASSERT_GE(r.group, group) << r.name;  // contiguous, in order
    group = r.group;
    seen.insert(r.group);
    if (r.is_tone_variant()) {
      // A variant follows its family's base row or a sibling variant.
      ASSERT_GT(i, 0u);
      // A base has tone 0, which counts as a value, while an emoji without variants has none. So
      // the row before a variant is a base or another variant.
      ASSERT_TRUE(rows[i - 1].tone.has_value()) << r.name;
    }
    // Comparing addresses also shows that no two rows share a text, or the lookup would give the
    // other one.
    ASSERT_EQ(find_emoji(r.text), &r) << r.name;
    ASSERT_FALSE(r.name_words.empty());
  }
  // Together with the range check in the loop, this means that no group is empty.
  EXPECT_EQ(seen.size(), EMOJI_GROUPS);
}

TEST(Emoji, RowFields) {
  const EmojiEntry* g = find_emoji(GRINNING);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "grinning face");
  EXPECT_EQ(g->group, 0);
  EXPECT_EQ(g->version, (EmojiVersion{1, 0}));
  // No tone at all, against 0 for the waving hand below, which is a base with variants.
  EXPECT_FALSE(g->tone.has_value());
  EXPECT_EQ(std::vector<std::string_view>(g->shortcodes.begin(), g->shortcodes.end()),
            std::vector<std::string_view>{"grinning"});
  const EmojiEntry* wave = find_emoji("\U0001F44B");
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->tone, 0);
  EXPECT_EQ(wave->version, (EmojiVersion{0, 6}));
  EXPECT_EQ(find_emoji("\U0001F44B\U0001F3FF")->tone, 5);
  auto handshake = find_emoji("\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FC");
  ASSERT_TRUE(handshake);
  // Its two hands have different tones, so none of the single tones 1 to 5 fits.
  EXPECT_GE(*handshake->tone, 6);
  EXPECT_EQ(find_emoji(FINGERPRINT)->version, (EmojiVersion{16, 0}));
  EXPECT_EQ(find_emoji("\U0001F642\u200D\u2194\uFE0F")->version, (EmojiVersion{15, 1}));
}

TEST(Emoji, LookupWithAndWithoutSelectors) {
  // A missing variation selector and a superfluous one both lead to the same row.
  EXPECT_EQ(find_emoji("\u263A"), find_emoji(RELAXED));
  EXPECT_EQ(find_emoji(GRINNING + "\uFE0F"), find_emoji(GRINNING));
  EXPECT_EQ(find_emoji("x"), nullptr);
  EXPECT_EQ(find_emoji(""), nullptr);
  EXPECT_EQ(emoji_name(GRINNING), "grinning face");
  EXPECT_EQ(emoji_name("x"), std::nullopt);
}

TEST(Emoji, Queries) {
  // The capital is lowered before matching, and results come in table order, so the grinning face
  // is first.
  auto grin = results("Grin");
  ASSERT_GE(grin.size(), 2u);
  EXPECT_EQ(grin[0], GRINNING);
  EXPECT_TRUE(has(grin, BEAMING));  // through its shortcode "grin"
  // Both words have to match, but their order is free: "face" comes last in the name.
  auto smil = results("face smil");
  EXPECT_TRUE(has(smil, "\U0001F642"));    // slightly smiling face
  EXPECT_FALSE(has(smil, GRINNING));  // "grinning face" has no piece beginning "smil"
  EXPECT_TRUE(has(results("sweat smile"), "\U0001F605"));
  auto wales = results("wales");
  ASSERT_EQ(wales.size(), 1u);
  EXPECT_EQ(emoji_name(wales[0]), "flag: Wales");
  EXPECT_TRUE(results("zzzqqq").empty());
  // Not even a header row is left when nothing matches.
  EXPECT_TRUE(search_emoji("zzzqqq", {}, V15, 9).empty());
  EXPECT_FALSE(has(results("factory worker"), WORKER_TONED));
  EXPECT_FALSE(has(results("fingerprint"), FINGERPRINT));
  // The same word finds it once the version allows 16.0, so the version alone kept it out above.
  std::vector<std::string> words = {"fingerprint"};
  EXPECT_TRUE(has(emojis_matching(words, {16, 0}), FINGERPRINT));
}

TEST(Emoji, Matching) {
  const EmojiEntry& g = *find_emoji(GRINNING);
  using W = std::vector<std::string>;
  // With no words there is nothing that could fail, so every entry matches.
  EXPECT_TRUE(emoji_matches(g, W{}));
  // Each word need only begin a piece of the name: "gri" begins "grinning" and "fa" begins "face".
  EXPECT_TRUE(emoji_matches(g, W{"gri", "fa"}));
  EXPECT_TRUE(emoji_matches(g, W{"grinning"}));
  EXPECT_FALSE(emoji_matches(g, W{"Grin"}));  // words come lower-cased
  EXPECT_FALSE(emoji_matches(g, W{"grin", "cat"}));
  // A sigma standing alone becomes the ordinary small form, not the final one, as no letter comes
  // before it.
  EXPECT_EQ(emoji_query_words("  Face\u3000SMIL\u00a0 \u03a3 "), (W{"face", "smil", "\u03c3"}));
  EXPECT_TRUE(emoji_query_words(" \t ").empty());
}

TEST(Emoji, BrowsingSections) {
  std::vector<std::string> recent = {WORKER_TONED, "\u263A", "nope", FINGERPRINT, GRINNING};
  // A query of blanks alone browses just like an empty one.
  for (const char* query : {"", "  \t"}) {
    auto sections = emoji_sections(query, recent, V15);
    ASSERT_EQ(sections.size(), 1u + EMOJI_GROUPS);
    EXPECT_EQ(sections[0].section, EmojiSection(EmojiSection::RecentlyUsed{}));
    // Three of the five survive, in their order. The worker keeps its tone, although variants are
    // left out of the groups below, and the bare U+263A takes the table's form.
    EXPECT_EQ(sections[0].emoji, (std::vector<std::string_view>{WORKER_TONED, RELAXED, GRINNING}));
    for (std::uint8_t g = 0; g < EMOJI_GROUPS; ++g) {
      // Shifted by one because the recently used section comes first.
      const auto& s = sections[1 + g];
      EXPECT_EQ(s.section.id(), g);
      for (auto e : s.emoji) {
        const EmojiEntry* row = find_emoji(e);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->is_tone_variant());
        EXPECT_LE(row->version, V15);
        EXPECT_EQ(row->group, g);
      }
    }
    EXPECT_TRUE(has(sections[1].emoji, GRINNING));
    EXPECT_FALSE(has(sections[1].emoji, FINGERPRINT));
  }
  // No recent entry known: the section is left out and its header not found.
  auto sections = emoji_sections("", {}, V15);
  // With nothing recent the groups start at index 0, so a section's index is not fixed and has to
  // be looked up.
  EXPECT_EQ(sections.front().section, EmojiSection(EmojiSection::Group{0}));
  auto rows = search_emoji("", {}, V15, 9);
  EXPECT_EQ(emoji_section_row(rows, EmojiSection::RecentlyUsed{}), std::nullopt);
  EXPECT_EQ(emoji_section_row(rows, EmojiSection::Group{0}), 0u);
  // These ids follow the group numbers, so no two sections share one.
  EXPECT_EQ(EmojiSection(EmojiSection::RecentlyUsed{}).id(), 9);
  EXPECT_EQ(EmojiSection(EmojiSection::Results{}).id(), 10);
}

TEST(Emoji, Rows) {
  std::vector<std::string_view> twenty(20, "x");
  // One header and three rows of cells, 9, 9 and 2, then the header of the empty section, which is
  // kept: five rows. The cells are not looked up, so "x" will do.
  auto rows = emoji_rows({{EmojiSection::Results{}, twenty}, {EmojiSection::Group{3}, {}}}, 9);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], EmojiRow(EmojiRow::Header{EmojiSection::Results{}}));
  EXPECT_EQ(std::get<EmojiRow::Cells>(rows[1].value).emoji.size(), 9u);
  EXPECT_EQ(std::get<EmojiRow::Cells>(rows[2].value).emoji.size(), 9u);
  EXPECT_EQ(std::get<EmojiRow::Cells>(rows[3].value).emoji.size(), 2u);
  EXPECT_EQ(rows[4], EmojiRow(EmojiRow::Header{EmojiSection::Group{3}}));
  EXPECT_EQ(emoji_section_row(rows, EmojiSection::Group{3}), 4u);
  EXPECT_EQ(emoji_section_row(rows, EmojiSection::Group{4}), std::nullopt);
  // One header and two rows of one cell each; dividing by the 0 as given would fail.
  EXPECT_EQ(emoji_rows({{EmojiSection::Results{}, {"a", "b"}}}, 0).size(), 3u);  // 0 columns count as 1
}
