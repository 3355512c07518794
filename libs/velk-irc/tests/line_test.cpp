/*
 * Checks how IRC lines are parsed, written, validated and shown in logs. Tables of small cases pin
 * down single rules of parse_line(), to_text(), validate() and log_text(). The round trips then
 * tie these together: a line that validates is written with to_text(), parsed again and must equal
 * the original, first for generated lines and then for stored inputs. The conformance tests at the
 * end compare parsing and writing with public test vectors read from YAML files.
 */
#include "velk/irc/line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>

#include "yaml_data.hpp"

namespace velk::irc {
namespace {

using Params = std::vector<std::string>;

TEST(LineParse, GivesNothingWithoutCommand) {
  // A tag block or source alone is no line, and a leading space leaves the command empty. A word
  // starting with '@' in the command's place is refused too: written back without tags, it would
  // read as a tag block.
  for (std::string_view text : {"", "\r\n\n\r", "@", "@a=b", ":", ":src", " PING", "@a :src   ", "@ @", "@ @x y",
                                 "@a=1  @b=2 CMD"})
    EXPECT_EQ(parse_line(text), std::nullopt) << text;
}

TEST(LineParse, SplitsTagsSourceCommandAndParams) {
  // The empty tag between the two semicolons is dropped, "c" has no value while "d=" has an empty
  // one, and runs of spaces separate parameters just once. After the colon everything is kept,
  // including the trailing space.
  auto line = parse_line("@a=b;c;;d= :nick!u@h privmsg #chan  first   :two words ");
  ASSERT_TRUE(line);
  std::vector<LineTag> tags{{"a", "b"}, {"c", std::nullopt}, {"d", ""}};
  EXPECT_EQ(line->tags, tags);
  EXPECT_EQ(line->source, "nick!u@h");
  EXPECT_EQ(line->command, "PRIVMSG");
  EXPECT_EQ(line->params, (Params{"#chan", "first", "two words "}));

  struct Case {
    std::string_view text;
    std::string command;
    Params params;
    std::optional<std::string> source = std::nullopt;
  };
  // Trailing spaces add no parameter, but a lone colon adds an empty one. ": PING" has an empty
  // source, which differs from having none. Upper-casing leaves the non-ASCII bytes of the command
  // as they are.
  for (const Case& c : {
           Case{"ping x\r\n\n", "PING", {"x"}},
           Case{"PRIVMSG #a :", "PRIVMSG", {"#a", ""}},
           Case{"PRIVMSG #a ::)", "PRIVMSG", {"#a", ":)"}},
           Case{": PING", "PING", {}, ""},
           Case{"cmd\xC3\xA9 a", "CMD\xC3\xA9", {"a"}},
           Case{"PING   ", "PING", {}},
       }) {
    auto l = parse_line(c.text);
    ASSERT_TRUE(l) << c.text;
    EXPECT_EQ(l->command, c.command) << c.text;
    EXPECT_EQ(l->params, c.params) << c.text;
    EXPECT_EQ(l->source, c.source) << c.text;
  }
}

TEST(LineParse, UnescapesTagValues) {
  auto line = parse_line("@k=a\\sb\\:c\\\\d\\;x=\\x;e=\\r\\n CMD");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->tag("k"), "a b;c\\d");
  EXPECT_EQ(line->tag("x"), "x");
  EXPECT_EQ(line->tag("e"), "\r\n");
}

TEST(LineTagLookup, FirstTagWithKeyDecides) {
  Line line = Line::make("CMD");
  // The first "k" has no value, so the lookup gives nothing although a later one holds "1". A
  // missing key gives the same result, so tag() can't tell a bare tag from an absent one. Keys are
  // case-sensitive, as "K" shows.
  line.tags = {{"k", std::nullopt}, {"k", "1"}, {"j", "2"}};
  EXPECT_EQ(line.tag("k"), std::nullopt);
  EXPECT_EQ(line.tag("K"), std::nullopt);
  EXPECT_EQ(line.tag("j"), "2");
}

TEST(LineText, ColonOnlyWhereTheLastParameterNeedsIt) {
  struct Case {
    Params params;
    std::string_view text;
  };
  // In "::)" the first colon marks the last parameter and the second belongs to its text. Without
  // the marker, parsing would take the text's own colon away.
  for (const Case& c : {Case{{"#a", "hello world"}, "PRIVMSG #a :hello world"},
                        Case{{"#a", "hi"}, "PRIVMSG #a hi"},
                        Case{{"#a", ""}, "PRIVMSG #a :"},
                        Case{{"#a", ":)"}, "PRIVMSG #a ::)"},
                        Case{{}, "PRIVMSG"}})
    EXPECT_EQ(Line::make("PRIVMSG", c.params).to_text(), c.text);

  Line line = Line::make("TAGMSG", "#a");
  // The empty value keeps its '=' and the bare tag gets none, which lets a parser tell them apart
  // again. Escaping turns the space into \s, the semicolon into \: and the line breaks into \r and
  // \n, so no value can end the tag or the line early.
  line.tags = {{"+draft/reply", "x y;z"}, {"empty", ""}, {"bare", std::nullopt}, {"e", "\\\r\n"}};
  line.source = "me!u@h";
  EXPECT_EQ(line.to_text(), "@+draft/reply=x\\sy\\:z;empty=;bare;e=\\\\\\r\\n :me!u@h TAGMSG #a");
}

TEST(LineText, AViewWritesTheTextOfTheEqualLine) {
  const TagView tags[] = {{"+draft/reply", "x y;z"}, {"empty", ""}, {"bare", std::nullopt}};
  const std::string_view params[] = {"#a", ":) and more"};
  const LineView view{tags, "me!u@h", "PRIVMSG", params};
  Line line = Line::make("PRIVMSG", "#a", ":) and more");
  line.tags = {{"+draft/reply", "x y;z"}, {"empty", ""}, {"bare", std::nullopt}};
  line.source = "me!u@h";
  EXPECT_EQ(view.to_text(), line.to_text());
  // Compared with a literal as well, since a mistake shared by both writers would pass the
  // comparison above.
  EXPECT_EQ(view.to_text(), "@+draft/reply=x\\sy\\:z;empty=;bare :me!u@h PRIVMSG #a ::) and more");
  const std::string_view last[] = {"#a", "hi"};
  // No tags and no source leave out both prefixes, so the text starts with the command.
  EXPECT_EQ((LineView{{}, std::nullopt, "PRIVMSG", last}).to_text(), "PRIVMSG #a hi");
}

TEST(LineMake, AcceptsBorrowedOwnedAndListParameters) {
  std::string owned = "two";
  std::string_view borrowed = "one";
  Line a = Line::make("CMD", borrowed, owned);
  Line b = Line::make("CMD", Params{"one", "two"});
  EXPECT_EQ(a, b);
  // make() keeps the letter case while parse_line() upper-cases, so a line made with "cmd"
  // wouldn't equal its own parsed text.
  EXPECT_EQ(Line::make("cmd").command, "cmd");  // as given
}

TEST(LineValidate, ChecksInOrder) {
  struct Case {
    Line line;
    std::string_view error;  // empty: passes
  };
  // Starts from a line that is valid otherwise, so the tag alone decides the result; the next
  // helper does the same for the source.
  auto tagged = [](std::string key, std::optional<std::string> value) {
    Line l = Line::make("CMD", "x");
    l.tags.push_back({std::move(key), std::move(value)});
    return l;
  };
  auto sourced = [](std::string s) {
    Line l = Line::make("CMD", "x");
    l.source = std::move(s);
    return l;
  };
  constexpr std::string_view word = "command must be one word";
  constexpr std::string_view breaks = "parameters can't contain line breaks or NUL";
  constexpr std::string_view last = "only the last parameter may be empty, start with ':' or contain spaces";
  constexpr std::string_view key = "tag keys must be one word without '=' or ';'";
  constexpr std::string_view nul = "tag values can't contain NUL";
  constexpr std::string_view src = "the source must be one word";
  // A command is either ASCII letters or exactly three digits, so "12", "0012" and "PRIVMSG2"
  // fail. "PRIV MSG" with a broken parameter reports the command, which is checked first. Strings
  // with a NUL are built with an explicit length, as a plain literal would end at that byte.
  // ":only one" passes because a sole parameter is also the last.
  std::vector<Case> cases{
      {Line::make(""), word},
      {Line::make("PRIV MSG"), word},
      {Line::make("PRIV\nMSG"), word},
      {Line::make("PRIV MSG", "a\nb"), word},
      {Line::make("@"), word},
      {Line::make("PRIVMSG2"), word},
      {Line::make("CMD\xC3\xA9"), word},
      {Line::make("12"), word},
      {Line::make("0012"), word},
      {Line::make("001", "ana"), ""},
      {Line::make("privmsg", "#a", "x"), ""},
      {Line::make("PRIVMSG", "#a", "x\ry"), breaks},
      {Line::make("PRIVMSG", std::string("x\0y", 3)), breaks},
      {Line::make("PRIVMSG", "#a b", "x"), last},
      {Line::make("PRIVMSG", "", "x"), last},
      {Line::make("PRIVMSG", ":x", "y"), last},
      {Line::make("PRIVMSG", "#a", ""), ""},
      {Line::make("PRIVMSG", "#a", "two words"), ""},
      {Line::make("PRIVMSG", ":only one"), ""},
      {Line::make("QUIT"), ""},
      {tagged("", "v"), key},
      {tagged("a b", "v"), key},
      {tagged("a=b", std::nullopt), key},
      {tagged("a;b", std::nullopt), key},
      {tagged("a\rb", std::nullopt), key},
      {tagged("+draft/reply", "x y;z\r\n\\"), ""},
      {tagged("k", std::string("a\0b", 3)), nul},
      {sourced("a b"), src},
      {sourced("a\nb"), src},
      {sourced("nick!u@h"), ""},
  };
  // Carries a bad key, a NUL in the value and a line break in a parameter. The expected error
  // shows that parameters are checked before tags.
  Line mixed = tagged("a b", std::string("\0", 1));
  mixed.params.push_back("x\n");
  cases.push_back({mixed, breaks});
  for (const Case& c : cases) {
    auto r = c.line.validate();
    // error() may be read only when validation failed. If a bad line passes, an empty text is
    // compared with the expected error and the case fails.
    if (c.error.empty())
      EXPECT_TRUE(r) << c.line.to_text();
    else
      EXPECT_EQ(r ? std::string_view() : r.error(), c.error) << c.line.to_text();
  }
}

TEST(LineLogText, HidesSecrets) {
  struct Case {
    Line line;
    std::string_view text;
  };
  // Parsed from text so that the case carries tags and a source, which must stay readable while
  // the message is hidden.
  auto echoed = parse_line("@time=x :me!u@h PRIVMSG nickserv :IDENTIFY hunter2");
  // For AUTHENTICATE a lone "+", "*" or "PLAIN" is shown and other data is hidden, even "+" when a
  // second parameter follows. For messages the end of the target decides, whatever its letter
  // case: "CHANSERV" and even "#observ" end in "serv" and lose their text, while "#serv-chat"
  // keeps it.
  for (const Case& c : {
           Case{Line::make("PASS", "hunter2"), "PASS …"},
           Case{Line::make("AUTHENTICATE", "+"), "AUTHENTICATE +"},
           Case{Line::make("AUTHENTICATE", "PLAIN"), "AUTHENTICATE PLAIN"},
           Case{Line::make("AUTHENTICATE", "*"), "AUTHENTICATE *"},
           Case{Line::make("AUTHENTICATE", "YW5hAGFuYQBodW50ZXIy"), "AUTHENTICATE …"},
           Case{Line::make("AUTHENTICATE", "+", "x"), "AUTHENTICATE …"},
           Case{Line::make("PRIVMSG", "NickServ", "IDENTIFY hunter2"), "PRIVMSG NickServ …"},
           Case{Line::make("NOTICE", "CHANSERV", "x"), "NOTICE CHANSERV …"},
           Case{*echoed, "@time=x :me!u@h PRIVMSG nickserv …"},
           Case{Line::make("PRIVMSG", "#serv-chat", "hello there"), "PRIVMSG #serv-chat :hello there"},
           Case{Line::make("PRIVMSG", "#observ", "hi"), "PRIVMSG #observ …"},
           Case{Line::make("JOIN", "#a"), "JOIN #a"},
       })
    EXPECT_EQ(c.line.log_text(), c.text);
}

// Any line that validates and whose tag keys and source are plain survives
// its text form.
TEST(LineRoundTrip, ParseOfTextGivesTheLineBack) {
  // The fixed seed produces the same lines on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Takes the maximum length before the minimum: pick(value, 8, 0) gives 0 to 8 bytes, and 3, 3
  // gives exactly three. It draws bytes, not characters, so the two bytes of a UTF-8 letter can
  // come apart and the parser has to cope with that.
  auto pick = [&](std::string_view alphabet, std::size_t max_len, std::size_t min_len) {
    std::size_t n = min_len + rng() % (max_len - min_len + 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  // Has no space and no colon, so its strings can stand as a source or a middle parameter.
  constexpr std::string_view word = "abcXYZ09#&!@./+-_\xC3\xA9";
  // For the last parameter: spaces, colons and control bytes are fine there, but CR, LF and NUL
  // are left out because validate() rejects them.
  constexpr std::string_view any = "ab :;=\\\t\xC3\xA9\x01";
  // Tag values may hold CR and LF, since escaping carries them through the text form.
  constexpr std::string_view value = "ab :;=\\\r\n\xC3\xA9";
  for (int round = 0; round < 2000; ++round) {
    Line line;
    std::size_t ntags = rng() % 4;
    for (std::size_t t = 0; t < ntags; ++t) {
      std::optional<std::string> v;
      // About one tag in three stays without a value. The others get one that may be empty, so
      // both forms are exercised.
      if (rng() % 3) v = pick(value, 8, 0);
      line.tags.push_back({pick("ab+/-.", 5, 1), v});
    }
    if (rng() % 2) line.source = pick(word, 8, 0);
    // Upper-case letters or three digits, the two forms that validate. Lower case would come back
    // changed from parse_line().
    line.command = rng() % 4 ? pick("ABCPRIVMSG", 8, 1) : pick("0123456789", 3, 3);
    std::size_t nparams = rng() % 5;
    // Fills all parameters but the last. Written as p + 1 < nparams because nparams - 1 would wrap
    // around at zero.
    for (std::size_t p = 0; p + 1 < nparams; ++p) {
      std::string s = pick(word, 6, 1);
      if (s[0] == ':') s[0] = 'x';
      line.params.push_back(s);
    }
    if (nparams) line.params.push_back(pick(any, 10, 0));
    // Guards the generator itself: a line outside the rules would make the comparison below
    // meaningless.
    ASSERT_TRUE(line.validate()) << line.to_text();
    auto back = parse_line(line.to_text());
    ASSERT_TRUE(back) << line.to_text();
    EXPECT_EQ(*back, line) << line.to_text();
  }
}

// Inputs that have broken parsing before: the parser-test vectors, the
// fuzzing seeds and, when present, the corpus a fuzzing run left behind.
std::vector<std::string> parser_inputs() {
  std::vector<std::string> inputs;
  std::string vectors = velk::test::conformance_file("irc-parser-tests/msg-split.yaml");
  if (std::filesystem::exists(vectors)) {
    auto data = velk::test::load_yaml(vectors);
    for (const auto& t : data.find("tests")->items) inputs.push_back(t.find("input")->scalar);
  } else if (std::getenv("CI")) {
    // On CI missing vectors count as a failure, elsewhere they are just noted. Either way the
    // function goes on to collect the other inputs.
    ADD_FAILURE() << "no parser-test vectors at " << vectors;
  } else {
    std::cerr << "skipping the parser-test vectors: none at " << vectors << "\n";
  }
  // A directory that doesn't exist is skipped, so the set of inputs can differ between machines.
  for (const char* dir : {VELK_SOURCE_DIR "/fuzz/seeds/irc_line", VELK_BINARY_DIR "/../fuzz/corpus/fuzz_irc_line"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      // Each file is one input, read in binary mode so that its line breaks reach the parser
      // unchanged.
      std::ifstream in(entry.path(), std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return inputs;
}

TEST(LineRoundTrip, EveryValidParsedLineSurvivesItsText) {
  auto inputs = parser_inputs();
  // With no inputs the loop would check nothing and still pass.
  ASSERT_FALSE(inputs.empty());
  for (const std::string& input : inputs) {
    auto line = parse_line(input);
    // Parsing accepts more than validate() does, for instance a command with non-ASCII bytes, and
    // the round trip is promised for valid lines alone.
    if (!line || !line->validate()) continue;
    auto back = parse_line(line->to_text());
    ASSERT_TRUE(back) << input << " -> " << line->to_text();
    EXPECT_EQ(*back, *line) << input << " -> " << line->to_text();
  }
}

// The public parser-test vectors, where they agree with this parser: the
// command is upper-cased and tags without a value have none.
TEST(LineConformance, SplitVectors) {
  VELK_REQUIRE_CONFORMANCE_DATA();
  auto data = velk::test::load_yaml(velk::test::conformance_file("irc-parser-tests/msg-split.yaml"));
  const auto* tests = data.find("tests");
  ASSERT_TRUE(tests);
  // Keeps a cut-off or wrongly read file from passing with hardly any cases.
  ASSERT_GT(tests->items.size(), 20u);
  for (const auto& t : tests->items) {
    const std::string& input = t.find("input")->scalar;
    const auto& atoms = *t.find("atoms");
    auto line = parse_line(input);
    ASSERT_TRUE(line) << input;
    std::string verb = atoms.find("verb")->scalar;
    // toupper() is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    for (char& c : verb) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(line->command, verb) << input;
    const auto* source = atoms.find("source");
    EXPECT_EQ(line->source, source ? std::optional(source->scalar) : std::nullopt) << input;
    Params params;
    if (const auto* p = atoms.find("params"))
      for (const auto& i : p->items) params.push_back(i.scalar);
    EXPECT_EQ(line->params, params) << input;
    // The vectors keep the last of duplicate tags; the line keeps them all.
    std::map<std::string, std::string> want, got;
    if (const auto* tags = atoms.find("tags"))
      for (const auto& [k, v] : tags->members) want[k] = v.scalar;
    // Assigning by key lets a later duplicate overwrite an earlier one, as the vectors expect. A
    // tag without a value counts as empty here because the vectors don't separate the two.
    for (const auto& tag : line->tags) got[tag.key] = tag.value.value_or("");
    EXPECT_EQ(got, want) << input;
  }
}

TEST(LineConformance, JoinVectors) {
  VELK_REQUIRE_CONFORMANCE_DATA();
  auto data = velk::test::load_yaml(velk::test::conformance_file("irc-parser-tests/msg-join.yaml"));
  const auto* tests = data.find("tests");
  ASSERT_TRUE(tests);
  ASSERT_GT(tests->items.size(), 5u);
  for (const auto& t : tests->items) {
    const auto& atoms = *t.find("atoms");
    // Filled field by field and written without validate(), so the test concerns to_text() alone.
    Line line;
    line.command = atoms.find("verb")->scalar;
    if (const auto* s = atoms.find("source")) line.source = s->scalar;
    if (const auto* p = atoms.find("params"))
      for (const auto& i : p->items) line.params.push_back(i.scalar);
    // An empty value in the vectors becomes a tag without one, which is written without '='.
    if (const auto* tags = atoms.find("tags"))
      for (const auto& [k, v] : tags->members)
        line.tags.push_back({k, v.scalar.empty() ? std::nullopt : std::optional(v.scalar)});
    std::string text = line.to_text();
    bool matched = false;
    // A vector lists the texts it accepts, and equality with one of them is enough.
    for (const auto& m : t.find("matches")->items) matched = matched || m.scalar == text;
    EXPECT_TRUE(matched) << t.find("desc")->scalar << ": " << text;
  }
}

}  // namespace
}  // namespace velk::irc
