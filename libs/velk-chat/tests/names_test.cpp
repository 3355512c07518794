/*
 * Checks the helpers that turn names into display text and colours and that recognise names inside
 * a message. Most tests walk a table of inputs and expected results, with empty input among the
 * rows where it has a defined outcome.
 */
#include <gtest/gtest.h>

#include "velk/chat/rich/names.hpp"

using namespace velk::chat;

// Whitespace alone separates words, and the ideographic space counts as such, so "dev.team-bot" is
// one word. At most two words contribute a letter. Uppercasing can lengthen it: the sharp s
// becomes "SS".
TEST(Names, Initials) {
  struct Case { const char* name; const char* want; };
  // The first element names its type so that the list can be deduced; the later braces then
  // convert to Case.
  for (auto [name, want] : {Case{"Ada Lovelace", "AL"}, {"ada", "A"}, {"  grace \t brewster  murray ", "GB"},
                            {"", ""}, {" \u3000 ", ""}, {"\u00e9lodie durand", "\u00c9D"}, {"\u00dfa", "SS"},
                            {"dev.team-bot", "D"}})
    EXPECT_EQ(initials(name), want) << name;
}

// The empty name keeps the 32-bit offset basis 2166136261, which leaves 61 modulo 360. Case
// matters, so "alice" and "Alice" get different hues.
TEST(Names, HueIsFnv1aModulo360) {
  struct Case { const char* name; int hue; };
  for (auto [name, hue] : {Case{"", 61}, {"a", 340}, {"alice", 239}, {"Alice", 143}})
    EXPECT_FLOAT_EQ(name_hue(name), static_cast<float>(hue) / 360.0f) << name;
}

// Up to three people in total are named. Two typing and two thinking make four, which falls back
// to the general sentence.
TEST(Names, TypingText) {
  using L = std::vector<std::string>;
  struct Case { L typers, thinkers; std::optional<std::string> want; };
  const Case cases[] = {
      {{"ana"}, {}, "ana is typing\u2026"},
      {{}, {"bo"}, "bo is thinking\u2026"},
      {{"ana", "bo"}, {"cy"}, "ana and bo are typing, cy is thinking\u2026"},
      {{"a", "b", "c"}, {}, "a, b and c are typing\u2026"},
      {{"a", "b"}, {"c", "d"}, "Several people are typing\u2026"},
      {{}, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(typing_text(c.typers, c.thinkers), c.want);
  EXPECT_EQ(typing_group(L{}, "typing"), std::nullopt);
}

// One leading "@" is allowed, and the id must match in full, so a seventh character after the dash
// fails. Commas and colons directly after it are dropped, then whitespace; in ", : hi" the colon
// follows a space and stays in the text.
TEST(Names, SplitAddressedId) {
  struct Case { const char* text; std::optional<AddressedId> want; };
  const Case cases[] = {
      {"@cc-ab12cd: hi", AddressedId{"cc-ab12cd", "hi"}},
      {"cc-ab12cd,: hi", AddressedId{"cc-ab12cd", "hi"}},
      {"cc-ab12cd, : hi", AddressedId{"cc-ab12cd", ": hi"}},
      {"cc-AB12cd \u00a0 x", AddressedId{"cc-AB12cd", "x"}},
      {"cc-ab12cd", std::nullopt},
      {"cc-ab12cde: hi", std::nullopt},
      {"hi cc-ab12cd: x", std::nullopt},
      {"cc-ab_2cd: x", std::nullopt},
      {"@@cc-ab12cd: x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_addressed_id(c.text), c.want) << c.text;
}

// Just the name that is looked up is folded to lower case, so the list must already hold
// lower-case names: "BOB" in it does not match "Bob".
TEST(Names, LacksName) {
  EXPECT_FALSE(lacks_name({"bob"}, "Bob"));
  EXPECT_TRUE(lacks_name({"BOB"}, "Bob"));
  EXPECT_TRUE(lacks_name({}, "bob"));
}
