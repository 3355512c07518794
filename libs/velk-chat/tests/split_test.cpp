/*
 * Checks how text too long for one multiline batch is cut into parts. fits_multiline decides
 * whether cutting is needed, split_blocks finds the places where a cut does least harm, and
 * split_message packs the blocks into parts within the byte and line limits. The real batch
 * builder, line::send_multiline, serves as the reference, so both sides must count bytes and lines
 * alike.
 */
#include "velk/chat/split.hpp"

#include <gtest/gtest.h>

#include "velk/line/multiline.hpp"

namespace velk::chat {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += s;
  return out;
}

// The lines are numbered from 0 with no newline at the end, so a lost, doubled or swapped line
// shows up in a comparison.
std::string lines(std::string_view prefix, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    if (k) out += '\n';
    out += std::string(prefix) + std::to_string(k);
  }
  return out;
}

TEST(SplitFit, CountsAnswerAsTheBatchBuilderDoes) {
  const std::string e = "\xC3\xA9";  // two bytes
  // Lengths lie at 400 bytes and just past it, in one-byte and two-byte characters. With 399
  // letters and a two-byte character, a cut at 400 would fall inside the character. The text with
  // a NUL needs its explicit length of 8, or the string would end at the NUL.
  const std::vector<std::string> texts = {
      "",
      "\n",
      "a\n\nb",
      std::string(400, 'a'),
      std::string(401, 'a'),
      std::string(399, 'a') + e,         // the cut backs off to the character
      repeat(e, 200) + "\n" + repeat(e, 201),
      std::string(1000, 'x'),
      "one\rtwo",
      std::string("nul\0here", 8),
      lines("line ", 12),
      "\n\n\nabc\n\n",
  };
  // Pairs of byte limit and line limit. 11 and 12 lie on either side of the twelve-line text; zero
  // bytes is the lower edge.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> limits = {
      {4096, 100}, {400, 2}, {800, 3}, {10, 100}, {1000, 1}, {0, 5}, {20000, 11}, {20000, 12}};
  for (const std::string& text : texts) {
    for (auto [bytes, count] : limits) {
      bool batch = line::send_multiline("x", "#x", text, bytes, count).has_value();
      EXPECT_EQ(fits_multiline(text, bytes, count), batch)
          << "text of " << text.size() << " bytes, limits " << bytes << "/" << count;
    }
  }
}

// Blocks joined with a newline give the text back, so a paragraph keeps one of the two newlines
// that follow it.
TEST(SplitBlocks, ListItemsFencesAndParagraphs) {
  struct Case {
    std::string text;
    std::vector<SplitBlock> blocks;
  };
  // A numbered item needs a space after its "." or ")", so "1.first" and "12" stay in the item
  // before them. Inside a fence neither a blank line nor "- x" starts a block, and text right
  // after the closing fence stays with it. The fence is recorded without its indent.
  const std::vector<Case> cases = {
      {"- one\n- two\n- three", {{"- one", {}}, {"- two", {}}, {"- three", {}}}},
      {"1. first\n2) second\n1.first\n12", {{"1. first", {}}, {"2) second\n1.first\n12", {}}}},
      {"intro\n  * indented\n+ plus", {{"intro", {}}, {"  * indented", {}}, {"+ plus", {}}}},
      {"para one\n\npara two", {{"para one\n", {}}, {"para two", {}}}},
      {"a\n  ```diff\n- x\n\n+ y\n```\nafter\n\nnew",
       {{"a", {}}, {"  ```diff\n- x\n\n+ y\n```\nafter\n", "```diff"}, {"new", {}}}},
      {"~~~~\ncode\n- not an item", {{"~~~~\ncode\n- not an item", "~~~~"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_blocks(c.text), c.blocks) << c.text;
}

TEST(SplitMessage, FittingTextComesBackUnchanged) {
  EXPECT_EQ(split_message("a\n\nb\n\n", 4096, 100), (std::vector<std::string>{"a\n\nb\n\n"}));
}

TEST(SplitMessage, PacksBlocksAndBreaksBetweenThem) {
  // Each paragraph is 300 bytes; two fit in 700 bytes, three do not.
  const std::string p(300, 'p');
  const std::string text = p + "\n\n" + p + "\n\n" + p;
  // Two paragraphs with their blank line take 602 bytes; all three would take 904. The blank line
  // at the cut is dropped.
  EXPECT_EQ(split_message(text, 700, 100), (std::vector<std::string>{p + "\n\n" + p, p}));
  // By lines: items of one line each, four lines per batch.
  EXPECT_EQ(split_message("- a\n- b\n- c\n- d\n- e\n- f", 4096, 4),
            (std::vector<std::string>{"- a\n- b\n- c\n- d", "- e\n- f"}));
}

TEST(SplitMessage, OversizedFencedBlockRepeatsItsFence) {
  struct Case {
    std::string open, close;
  };
  for (const Case& c : {Case{"```diff", "```"}, Case{"~~~~", "~~~~"}, Case{"~~~", "~~~"}}) {
    const std::string code = lines("code line ", 50);
    const std::string text = c.open + "\n" + code + "\n" + c.close;
    std::vector<std::string> parts = split_message(text, 4096, 20);
    // Two of the 20 lines go to the repeated fences, which leaves 18 for code: 18 + 18 + 14 = 50.
    ASSERT_EQ(parts.size(), 3u) << c.open;
    std::string joined;
    for (const std::string& part : parts) {
      EXPECT_TRUE(part.starts_with(c.open + "\n")) << part;
      EXPECT_TRUE(part.ends_with("\n" + c.close)) << part;
      EXPECT_TRUE(line::send_multiline("x", "#x", part, 4096, 20)) << part;
      // Takes off the opening and closing fence; the 2 stands for the newline next to each.
      std::string inner = part.substr(c.open.size() + 1, part.size() - c.open.size() - c.close.size() - 2);
      joined += (joined.empty() ? "" : "\n") + inner;
    }
    EXPECT_EQ(joined, code);
  }
}

TEST(SplitMessage, UnclosedFenceAndOversizedLine) {
  // An unclosed fence keeps every later line; its last line is no closing fence.
  std::vector<std::string> parts = split_message("```\n" + lines("l", 5), 4096, 4);
  // Four lines per part leave two for code. The added closing fence completes the parts although
  // the input had none.
  EXPECT_EQ(parts, (std::vector<std::string>{"```\nl0\nl1\n```", "```\nl2\nl3\n```", "```\nl4\n```"}));

  const std::string big(1000, 'x');
  // A single line over the byte limit is not cut but returned whole, as a part of its own, even
  // though it exceeds the limit.
  EXPECT_EQ(split_message(big, 500, 100), (std::vector<std::string>{big}));
  EXPECT_EQ(split_message("a\n" + big + "\nb", 500, 100), (std::vector<std::string>{"a", big, "b"}));
}

TEST(SplitMessage, BlankTextGivesNoParts) {
  // Ten newlines make 11 lines, over the limit of 3, so the text is split, and parts with nothing
  // but white space are left out.
  EXPECT_TRUE(split_message(std::string(10, '\n'), 4096, 3).empty());
  EXPECT_TRUE(split_message(" \n\t\n \n \n", 4096, 3).empty());
}

}  // namespace
}  // namespace velk::chat
