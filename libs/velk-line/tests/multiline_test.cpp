/*
 * Checks both directions of multiline batches through their text form. The sending tests compare
 * whole batches or single pieces and probe each limit on both sides. The assembling tests push raw
 * lines through feed into one assembler, where an empty result means the line was absorbed and a
 * returned line is either the input unchanged or a finished message. The order of the feed calls
 * is therefore part of each case, since every call may change the open batches.
 */
#include "velk/line/multiline.hpp"

#include <gtest/gtest.h>

namespace velk::line {
namespace {

// Passed as the line limit where a test is about something else.
constexpr auto kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A batch that was refused holds no value, so value() throws and the test fails there rather than
// on a comparison.
std::vector<std::string> texts(const std::optional<std::vector<Line>>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines.value()) out.push_back(l.to_text());
  return out;
}

TEST(SendMultiline, BuildsTheBatch) {
  using T = std::vector<std::string>;
  EXPECT_EQ(texts(send_multiline("r1", "#c", "a", 4096, kNoLimit)),
            (T{"BATCH +r1 draft/multiline #c", "@batch=r1 PRIVMSG #c a", "BATCH -r1"}));
  // "b c" is written with a leading colon because it contains a space; "a" needs none.
  EXPECT_EQ(texts(send_multiline("r1", "#c", "a\nb c", 4096, kNoLimit)),
            (T{"BATCH +r1 draft/multiline #c", "@batch=r1 PRIVMSG #c a", "@batch=r1 PRIVMSG #c :b c", "BATCH -r1"}));
  EXPECT_EQ(texts(send_multiline("r1", "#c", "a\n\n", 4096, kNoLimit)),
            (T{"BATCH +r1 draft/multiline #c", "@batch=r1 PRIVMSG #c a", "@batch=r1 PRIVMSG #c :",
               "@batch=r1 PRIVMSG #c :", "BATCH -r1"}));
  // Empty text fits limits of 0 bytes and 1 line: its single empty piece adds nothing to the bytes
  // and one to the lines.
  EXPECT_EQ(texts(send_multiline("r1", "#c", "", 0, 1)),
            (T{"BATCH +r1 draft/multiline #c", "@batch=r1 PRIVMSG #c :", "BATCH -r1"}));
}

TEST(SendMultiline, CutsLongLinesOnCharacterBoundaries) {
  auto lines = send_multiline("r1", "#c", std::string(1000, 'x'), 4096, kNoLimit).value();
  // 1000 bytes make pieces of 400, 400 and 200, plus the opening and closing BATCH.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].params[1].size(), 400u);
  EXPECT_EQ(lines[2].params[1].size(), 400u);
  EXPECT_EQ(lines[3].params[1].size(), 200u);
  // The first piece carries the batch tag alone; the concat tag starts with the second.
  EXPECT_EQ(lines[1].tags.size(), 1u);
  EXPECT_TRUE(lines[2].to_text().starts_with("@batch=r1;draft/multiline-concat PRIVMSG #c "));
  EXPECT_TRUE(lines[3].to_text().starts_with("@batch=r1;draft/multiline-concat PRIVMSG #c "));

  // The two-byte character takes up bytes 399 and 400, so a cut at 400 would split it. It moves
  // whole into the second piece.
  std::string text = std::string(399, 'x') + "\xC3\xA9" + "tail";
  lines = send_multiline("r1", "#c", text, 4096, kNoLimit).value();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].params[1], std::string(399, 'x'));
  EXPECT_EQ(lines[2].params[1], "\xC3\xA9tail");
}

TEST(SendMultiline, GivesNothingBeyondALimit) {
  EXPECT_TRUE(send_multiline("r", "#x", "0123456789", 10, kNoLimit));
  EXPECT_FALSE(send_multiline("r", "#x", "0123456789a", 10, kNoLimit));
  // 5 and 6 bytes make 11, one over the limit; the next case has 5 and 5, which just fits.
  EXPECT_FALSE(send_multiline("r", "#x", "01234\n56789a", 10, kNoLimit));  // line feeds don't count
  EXPECT_TRUE(send_multiline("r", "#x", "01234\n56789", 10, kNoLimit));
  EXPECT_TRUE(send_multiline("r", "#x", "a\nb", 4096, 2));
  EXPECT_FALSE(send_multiline("r", "#x", "a\nb\nc", 4096, 2));
  // The bytes would fit, but 900 is cut into 400, 400 and 100, and the third piece passes the
  // limit of 2 lines.
  EXPECT_FALSE(send_multiline("r", "#x", std::string(900, 'a'), 4096, 2));
}

TEST(SendMultiline, GivesNothingForTextThatCantBeSent) {
  // Only the LF splits the text, so the CR stays at the end of the first piece and fails its
  // validation.
  EXPECT_FALSE(send_multiline("r", "#x", "a\r\nb", 4096, kNoLimit));
  // The length of 3 is needed to get the NUL into the string; without it the text would end after
  // "a".
  EXPECT_FALSE(send_multiline("r", "#x", std::string("a\0b", 3), 4096, kNoLimit));
}

// A test line that doesn't parse throws here, so a typing error can't pass for an absorbed line.
std::optional<Line> feed(MultilineAssembler& a, std::string_view text) {
  return assemble_multiline(a, irc::parse_line(text).value());
}

TEST(AssembleMultiline, FoldsABatchIntoOneMessage) {
  MultilineAssembler a;
  EXPECT_FALSE(feed(a, "@time=t1 :srv BATCH +x draft/multiline #c"));
  EXPECT_FALSE(feed(a, "@batch=x :a!u@h PRIVMSG #c hello"));
  // The two spaces belong to the text and must survive the join, which adds nothing of its own.
  EXPECT_FALSE(feed(a, "@batch=x;draft/multiline-concat :a!u@h PRIVMSG #c :  world"));
  EXPECT_FALSE(feed(a, "@batch=x :a!u@h PRIVMSG #c next"));
  auto merged = feed(a, "BATCH -x");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->command, "PRIVMSG");
  EXPECT_EQ(merged->params, (std::vector<std::string>{"#c", "hello  world\nnext"}));
  // The opener names srv as its source, but the first member's wins, while the time tag comes from
  // the opener.
  EXPECT_EQ(merged->source, "a!u@h");
  EXPECT_EQ(merged->tag("time"), "t1");
  EXPECT_TRUE(a.open.empty());
}

TEST(AssembleMultiline, KeepsTheCommandOfTheFirstMember) {
  MultilineAssembler a;
  EXPECT_FALSE(feed(a, ":srv BATCH +n draft/multiline #c"));
  EXPECT_FALSE(feed(a, "@batch=n :a!u@h NOTICE #c one"));
  // Absorbed without effect: the text below has a single line feed between "one" and "two", so
  // dropped lines leave no gap.
  EXPECT_FALSE(feed(a, "@batch=n :a!u@h PRIVMSG #c dropped"));
  EXPECT_FALSE(feed(a, "@batch=n :a!u@h TAGMSG #c"));
  EXPECT_FALSE(feed(a, "@batch=n :a!u@h NOTICE #c two"));
  auto merged = feed(a, "BATCH -n");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->command, "NOTICE");
  EXPECT_EQ(merged->params[1], "one\ntwo");

  // No member at all: an empty PRIVMSG with the opener's source.
  EXPECT_FALSE(feed(a, ":srv BATCH +e draft/multiline #c"));
  merged = feed(a, "BATCH -e");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->to_text(), ":srv PRIVMSG #c :");
}

TEST(AssembleMultiline, PassesOtherLinesThrough) {
  MultilineAssembler a;
  // No batch is open yet, so tagged members, closers and openers of another type must all come
  // back unchanged.
  for (std::string_view text : {"@batch=x PRIVMSG #c hi", "BATCH -x", "BATCH +h chathistory #c", "BATCH",
                                "PRIVMSG #c :no batch"})
    EXPECT_EQ(feed(a, text), irc::parse_line(text)) << text;
  EXPECT_FALSE(feed(a, "BATCH +x draft/multiline #c"));
  // Now x is open, and lines for an unknown reference, with a bare batch tag or with no tag still
  // pass.
  for (std::string_view text : {"@batch=y PRIVMSG #c other", "@batch PRIVMSG #c bare", "PING x"})
    EXPECT_EQ(feed(a, text), irc::parse_line(text)) << text;
  // A batch left open stays in the assembler; reopening delivers it and
  // starts anew.
  EXPECT_FALSE(feed(a, "@batch=x PRIVMSG #c old"));
  // One call does two things: it gives back the old message for #c and leaves a fresh, empty batch
  // for #d under the same reference.
  auto replaced = feed(a, "BATCH +x draft/multiline #d");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->to_text(), "PRIVMSG #c old");
  EXPECT_EQ(a.open.size(), 1u);
  EXPECT_EQ(a.open.at("x").target, "#d");
  EXPECT_EQ(a.open.at("x").text, "");
}

// The texts of the lines given back, in order.
std::vector<std::string> member_texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.params.at(1));
  return out;
}

TEST(AssembleMultiline, EndsABatchThatPassesALimit) {
  struct Case {
    std::string name;
    std::optional<MultilineLimits> server;
    std::string member;  // one member text, sent until a line comes back
    std::size_t held;    // member lines in the delivered message
  };
  // `held` counts the member that passes the limit too. At 300 bytes a member, three make 900 and
  // the fourth 1200, over 1000; at 400 bytes, ten make 4000 and the eleventh 4400, over 4096. For
  // the held bytes, 131 members of 8000 make 1,048,000, still within 1,048,576, and the 132nd
  // passes it.
  const Case cases[] = {
      {"the server's bytes", MultilineLimits{.max_bytes = 1000, .max_lines = 50}, std::string(300, 'a'), 4},
      {"the server's lines", MultilineLimits{.max_bytes = 1000, .max_lines = 3}, "a", 4},
      {"assumed bytes", std::nullopt, std::string(400, 'b'), 11},
      {"assumed lines", std::nullopt, "", 101},
      {"held bytes", MultilineLimits{.max_bytes = ~0ull, .max_lines = ~0ull}, std::string(8000, 'c'), 132},
      {"held lines", MultilineLimits{.max_bytes = ~0ull, .max_lines = ~0ull}, "", 10001},
  };
  for (const Case& c : cases) {
    MultilineAssembler a(c.server);
    ASSERT_FALSE(feed(a, "@msgid=m1 :srv BATCH +x draft/multiline #c")) << c.name;
    std::string member = "@batch=x :a!u@h PRIVMSG #c :" + c.member;
    std::optional<Line> out;
    std::size_t sent = 0;
    // The cap lies above the largest expected count, 10001, so a limit that never takes effect
    // fails the assertion below instead of looping forever.
    while (!out && sent < 20000) {
      out = feed(a, member);
      ++sent;
    }
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(sent, c.held) << c.name;
    EXPECT_EQ(out->tag("msgid"), "m1") << c.name;
    EXPECT_EQ(out->source, "a!u@h") << c.name;
    // Rebuilds the expected text with a line feed before each member but the first, the one that
    // passed the limit included.
    std::string whole = c.member;
    for (std::size_t i = 1; i < c.held; ++i) whole += "\n" + c.member;
    EXPECT_EQ(out->params.at(1), whole) << c.name;
    EXPECT_TRUE(a.open.empty()) << c.name;
    // What follows is no longer taken: members pass on, the closer too.
    EXPECT_EQ(feed(a, member), irc::parse_line(member)) << c.name;
    EXPECT_EQ(feed(a, "BATCH -x"), irc::parse_line("BATCH -x")) << c.name;
  }
}

TEST(AssembleMultiline, AnOpenerBeyondTheCapDeliversTheOldest) {
  MultilineAssembler a;
  std::vector<Line> out;
  for (int i = 0; i < 5000; ++i) {
    std::string ref = std::to_string(i);
    // The first eight openers return nothing. Number 8 is the ninth and pushes out batch 0; from
    // there each opener delivers the batch eight before it, up to 4991 at the last one.
    if (auto l = feed(a, "BATCH +" + ref + " draft/multiline #c")) out.push_back(*l);
    if (auto l = feed(a, "@batch=" + ref + " :a!u@h PRIVMSG #c :m" + ref)) out.push_back(*l);
    ASSERT_LE(a.open.size(), kMaxOpenBatches);
  }
  // The last eight batches, 4992 to 4999, are still open and are delivered by their closers.
  // Earlier closers find no batch and come back as BATCH lines, which the command check leaves
  // out.
  for (int i = 0; i < 5000; ++i)
    if (auto l = feed(a, "BATCH -" + std::to_string(i)); l && l->command == "PRIVMSG") out.push_back(*l);
  std::vector<std::string> want;
  for (int i = 0; i < 5000; ++i) want.push_back("m" + std::to_string(i));
  // Equality shows that no message was lost, repeated or delivered out of order.
  EXPECT_EQ(member_texts(out), want);
  EXPECT_TRUE(a.open.empty());
}

}  // namespace
}  // namespace velk::line
