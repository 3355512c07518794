/*
 * Pins the JSON form, the one-line readable form and the debug form of Event and its variants.
 * JSON text goes through from_json, which picks the variant by the type member and yields an event
 * or an error with its position; to_json writes the event back in a fixed member order. The
 * readable and debug forms are checked on events built in code, so those tables need no parsing.
 * File is also read by itself, outside an event.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "velk/proto/event.hpp"

namespace json = velk::proto::json;

using velk::proto::Event;
using velk::proto::File;
using velk::proto::paths_summary;

namespace {

struct RoundTrip {
  std::string in;
  // What is written back; empty when reading must fail with `error`.
  std::string out;
  // The default lets a row that succeeds stop after its two texts.
  std::string error = {};
};

// Repeated keys are treated by level. A repeated record field is an error, a repeated key in lines
// keeps its last value, so z ends as [[9,9]], and custom data keeps both of its z members as well
// as number spellings such as 1.50. The keys of lines come out in byte order: B, a, z.
TEST(Event, RoundTripsEveryVariant) {
  // An error's column is the end of the offending value: in the row with part [1] the closing
  // bracket is byte 39. A missing field has no value of its own, so it is reported at the closing
  // brace of the object.
  const std::vector<RoundTrip> rows = {
      {R"({"summary":"fix","paths":["a","b"],"type":"intent"})", R"({"type":"intent","summary":"fix","paths":["a","b"]})"},
      {R"({"type":"intent","summary":"s","paths":[],"expires":18446744073709551615,"lasts":0})",
       R"({"type":"intent","summary":"s","paths":[],"expires":18446744073709551615,"lasts":0})"},
      {R"({"type":"working","paths":[]})", R"({"type":"working","paths":[]})"},
      {R"({"type":"working","paths":["p"],"continued":false,"worktree":null,"part":[1,4294967295]})",
       R"({"type":"working","paths":["p"],"part":[1,4294967295]})"},
      {R"({"type":"working","paths":[],"continued":true,"worktree":"w","branch":"b","part":[2,3]})",
       R"({"type":"working","paths":[],"continued":true,"worktree":"w","branch":"b","part":[2,3]})"},
      {R"({"type":"working","paths":[],"part":[1]})", "", "invalid length 1, expected a tuple of size 2 at line 1 column 39"},
      {R"({"type":"working","paths":[],"part":[1,2,3]})", "", "invalid length 3, expected a tuple of size 2 at line 1 column 43"},
      {R"({"type":"working","paths":[],"part":[1,4294967296]})", "",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 49"},
      {R"({"type":"commit","branch":"main","sha":"abc","subject":"s"})",
       R"({"type":"commit","branch":"main","sha":"abc","subject":"s"})"},
      {R"({"type":"commit","branch":"main","sha":"abc","subject":"s","paths":["x"]})",
       R"({"type":"commit","branch":"main","sha":"abc","subject":"s","paths":["x"]})"},
      {R"({"type":"push","branch":"b","head":"h"})", "", "missing field `forced` at line 1 column 39"},
      {R"({"type":"push","branch":"b","head":"h","forced":false,"base":"o",)"
       R"("lines":{"z":[[1,2]],"B":[[3,3]],"a":[[5,6],[7,8]],"z":[[9,9]]},"subjects":["one"]})",
       R"({"type":"push","branch":"b","head":"h","forced":false,"subjects":["one"],"base":"o",)"
       R"("lines":{"B":[[3,3]],"a":[[5,6],[7,8]],"z":[[9,9]]}})"},
      {R"({"type":"text","body":"hi","extra":{"x":[1]}})", R"({"type":"text","body":"hi"})"},
      {R"({"type":"text","body":"a","body":"a"})", "", "duplicate field `body` at line 1 column 36"},
      {R"({"type":"text","type":"text","body":"a"})", "", "duplicate field `type` at line 1 column 28"},
      {R"({"type":"Intent","summary":"s","paths":[]})", "",
       "unknown variant \"Intent\", expected one of `intent`, `working`, `commit`, `push`, `text`, `query`, "
       "`answer`, `file`, `custom` at line 1 column 16"},
      {R"({"type":"nope"})", "",
       "unknown variant \"nope\", expected one of `intent`, `working`, `commit`, `push`, `text`, `query`, "
       "`answer`, `file`, `custom` at line 1 column 14"},
      {R"({"body":"a"})", "", "missing field `type` at line 1 column 12"},
      {R"("text")", "", "invalid type: string, expected internally tagged enum Event at line 1 column 6"},
      {R"({"type":"query","id":"q1","to":null,"text":"why?"})", R"({"type":"query","id":"q1","text":"why?"})"},
      {R"({"type":"answer","query":"q1","to":"bob","text":"because"})",
       R"({"type":"answer","query":"q1","to":"bob","text":"because"})"},
      {R"({"type":"file","url":"https://x/f","name":"f.png","mime":"image/png","size":0})",
       R"({"type":"file","url":"https://x/f","name":"f.png","mime":"image/png","size":0})"},
      {R"({"type":"file","url":"u","name":"n","mime":"m","size":5,"width":4294967295,"height":1,"duration_ms":18446744073709551615})",
       R"({"type":"file","url":"u","name":"n","mime":"m","size":5,"width":4294967295,"height":1,"duration_ms":18446744073709551615})"},
      {R"({"type":"file","url":"u","name":"n","mime":"m","size":5,"width":4294967296})", "",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 74"},
      {R"({"type":"file","url":"u","name":"n","mime":"m","size":-1})", "",
       "invalid value: integer `-1`, expected u64 at line 1 column 56"},
      {R"({"type":"file","url":"u","name":"n","mime":"m","size":1.0})", "",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 57"},
      {R"({"type":"file","url":"u","name":"n","mime":"m","size":1e2})", "",
       "invalid type: floating point `1e2`, expected u64 at line 1 column 57"},
      {R"({"type":"custom","kind":"k","text":"t","data":{"z":1,"a":[1.50,-2,1e2,{"z":null,"z":true}]}})",
       R"({"type":"custom","kind":"k","data":{"z":1,"a":[1.50,-2,1e2,{"z":null,"z":true}]},"text":"t"})"},
      {R"({"type":"custom","kind":"k","data":null,"text":"t"})", R"({"type":"custom","kind":"k","text":"t"})"},
      {R"({"type":"custom","kind":"k","text":"t"})", R"({"type":"custom","kind":"k","text":"t"})"},
  };
  for (const RoundTrip& row : rows) {
    auto e = Event::from_json(row.in);
    if (row.out.empty()) {
      // The assertion must come before error() is used, which has a meaning only when reading
      // failed. It ends the whole test, so the rows after a failing one are not run.
      ASSERT_FALSE(e) << row.in;
      EXPECT_EQ(e.error().display(), row.error) << row.in;
      continue;
    }
    ASSERT_TRUE(e) << row.in << ": " << e.error().display();
    // Compared as text, so member order counts too. The output may differ from the input: type
    // moves to the front, unknown members and null optionals are dropped, and continued is left
    // out when false.
    EXPECT_EQ(e->to_json(), row.out) << row.in;
    // What was written reads back as the same event.
    EXPECT_EQ(Event::from_json(e->to_json()), e) << row.in;
  }
}

TEST(Event, ReadsFieldsIntoTheirVariant) {
  auto w = Event::from_json(R"({"type":"working","paths":[]})");
  ASSERT_TRUE(w);
  // get yields a pointer to the requested variant; it is checked first because the next line
  // dereferences it.
  ASSERT_NE(w->get<Event::Working>(), nullptr);
  // A default Working has no paths, continued false and its optionals unset, which is what a text
  // with nothing but an empty paths list must give.
  EXPECT_EQ(*w->get<Event::Working>(), Event::Working{});

  // The second a replaces the first instead of adding its range to it, so only {3, 4} is left.
  auto p = Event::from_json(R"({"type":"push","branch":"b","head":"h","forced":true,"lines":{"a":[[1,2]],"a":[[3,4]]}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->get<Event::Push>()->lines, (velk::proto::LineRanges{{"a", {{3, 4}}}}));
}

// Here type is just another unknown key, so a value that Event would refuse as an unknown variant
// does no harm.
TEST(File, ReadsAloneIgnoringType) {
  auto f = File::from_json(R"({"type":"whatever","url":"u","name":"n","mime":"m","size":3,"height":null})");
  ASSERT_TRUE(f) << f.error().display();
  // The three empty braces are width, height and duration_ms. The null height reads as unset, just
  // like the two absent members.
  EXPECT_EQ(*f, (File{"u", "n", "m", 3, {}, {}, {}}));
  EXPECT_EQ(File::from_json(R"({"url":"u","name":"n","mime":"m"})").error().display(),
            "missing field `size` at line 1 column 33");
  // message is the bare text, while display also gives the line and column, as in the check above.
  EXPECT_EQ(File::from_json("[]").error().message, "invalid type: sequence, expected struct File");
}

TEST(Event, ReadableLines) {
  // Three paths are the most that get listed by name. With four the last one turns into "and 1
  // more", with five the last two into "and 2 more".
  const std::vector<std::string> one = {"a"}, three = {"a", "b", "c"}, four = {"a", "b", "c", "d"},
                                 five = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(paths_summary(one), "a");
  EXPECT_EQ(paths_summary(three), "a, b, c");
  EXPECT_EQ(paths_summary(four), "a, b, c and 1 more");
  EXPECT_EQ(paths_summary(five), "a, b, c and 2 more");

  struct Row {
    Event event;
    std::string line;
  };
  // A push names its last subject and counts the others, so a, b, c gives "c and 2 more"; without
  // subjects the colon goes too. An intent without paths changes its wording to "intends", and a
  // Working without paths says there are no uncommitted changes. The body of a Text is passed on
  // unchanged, with its blanks and line break.
  const std::vector<Row> rows = {
      {Event::Intent{"tidy", five, {}, {}}, "about to change a, b, c and 2 more: tidy"},
      {Event::Intent{"tidy", {}, {}, {}}, "intends: tidy"},
      {Event::Working{one, false, {}, {}, {}}, "working on a"},
      {Event::Working{}, "has no uncommitted changes"},
      {Event::Commit{"main", "abc", "fix it", {}}, "committed on main: fix it"},
      {Event::Push{"main", "h", false, {}, {}, {}, {}}, "pushed main"},
      {Event::Push{"main", "h", true, {}, {}, {}, {}}, "force-pushed main"},
      {Event::Push{"main", "h", false, {"only"}, {}, {}, {}}, "pushed main: only"},
      {Event::Push{"main", "h", true, {"a", "b", "c"}, {}, {}, {}}, "force-pushed main: c and 2 more"},
      {Event::Text{" as\r\nis "}, " as\r\nis "},
      {Event::Query{"q", "bob", "why?"}, "asks: why?"},
      {Event::Answer{"q", {}, "because"}, "answers: because"},
      {File{"https://x/f", "f.png", "image/png", 1, {}, {}, {}}, "shared f.png: https://x/f"},
      {Event::Custom{"k", nullptr, "custom line"}, "custom line"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.event.text(), row.line) << row.line;
}

}  // namespace

namespace {

TEST(Event, DebugForms) {
  // Ranges hold a first and a last number; a range of one line has equal ends, here {5, 5}.
  velk::proto::LineRanges lines{{"a.c", {{1, 2}, {5, 5}}}};
  struct Row {
    Event event;
    std::string debug;
  };
  // The vector is a temporary that the range-based for keeps alive until the loop ends, so binding
  // each row by reference is fine.
  for (const Row& row : std::vector<Row>{
           {Event::Text{"say \"hi\"\n"}, R"(Text { body: "say \"hi\"\n" })"},
           {Event::Text{"zw\u200b c1\xc2\x85 bad\xff"}, R"(Text { body: "zw\u{200b} c1\u{85} bad\u{fffd}" })"},
           {Event::Intent{"s", {"a", "b"}, {}, 30}, R"(Intent { summary: "s", paths: ["a", "b"], expires: None, lasts: Some(30) })"},
           {Event::Working{{}, true, "w", {}, std::pair(1u, 2u)},
            R"(Working { paths: [], continued: true, worktree: Some("w"), branch: None, part: Some([1, 2]) })"},
           {Event::Push{"b", "h", false, {}, {}, {}, lines},
            R"(Push { branch: "b", head: "h", forced: false, subjects: [], paths: [], base: None, lines: {"a.c": [[1, 2], [5, 5]]} })"},
           {File{"u", "n", "m", 3, 4, {}, {}},
            R"(File(File { url: "u", name: "n", mime: "m", size: 3, width: Some(4), height: None, duration_ms: None }))"},
           {Event::Custom{"k", json::Object{{"x", json::Value(std::uint64_t{1})}}, "t"},
            R"(Custom { kind: "k", data: {"x":1}, text: "t" })"},
       }) {
    EXPECT_EQ(velk::proto::to_debug(row.event), row.debug);
    // Formatting through fmt must give the same text as to_debug, so both are held to one expected
    // string.
    EXPECT_EQ(fmt::format("{}", row.event), row.debug);
  }
}

}  // namespace
