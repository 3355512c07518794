/*
 * Checks how the JSON theme document becomes Tokens, and what is reported when it is refused.
 * parse_tokens() returns a result or an error that names the place; tokens() reads the document
 * once, shares the result and ends the process if the document is broken. Most refusal cases edit
 * one fragment of the built-in document's text, so they depend on its exact spacing and member
 * order. Tests of the first use of tokens() run in a child process, where it hasn't been read yet.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fresh_process.hpp"
#include "test_hooks.hpp"
#include "velk/theme/tokens.hpp"

using namespace velk::theme;

TEST(ParseRgb, ReadsEitherCase) {
  for (std::string_view text : {"#0E1116", "#0e1116"}) {
    auto rgb = parse_rgb(text);
    ASSERT_TRUE(rgb) << text;
    EXPECT_EQ(*rgb, (Rgb{14, 17, 22})) << text;
  }
  EXPECT_EQ(parse_rgb("#FFffFF"), (Rgb{255, 255, 255}));
  EXPECT_EQ(parse_rgb("#000000"), (Rgb{0, 0, 0}));
}

TEST(ParseRgb, RefusesAnythingElse) {
  // Length is counted in bytes, so the entry with a two-byte character has the right length and
  // must fail on its digits. The signed entry rules out number parsing that accepts a leading
  // plus.
  for (std::string_view text : {
           "#0E111",     // 6 bytes
           "#0E11160",   // 8 bytes
           "00E1116",    // no "#"
           "#0E111G",    // not a hex digit
           "#0E11\xC3\xA9",  // 7 bytes with a non-ASCII character
           "#+E1116",    // a sign is no digit
           "",
       }) {
    auto rgb = parse_rgb(text);
    ASSERT_FALSE(rgb) << text;
    // The refused text is quoted unchanged, so the empty string gives a message that begins with a
    // space.
    EXPECT_EQ(rgb.error().display(), std::string(text) + " isn't #RRGGBB");
  }
}

TEST(ParseTokens, BuiltInDocument) {
  auto t = parse_tokens();
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->colors.ground.dark, (Rgb{14, 17, 22}));
  EXPECT_EQ(t->colors.syntax_removed.light, (Rgb{0xB3, 0x26, 0x1E}));
  EXPECT_EQ(t->type.family, "JetBrains Mono");
  EXPECT_EQ(t->type.fallback, "ui-monospace, Menlo, Consolas, monospace");
  EXPECT_EQ(t->type.ui, "system-ui");
  EXPECT_EQ(t->type.ui_fallback,
            R"(-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", sans-serif)");
  EXPECT_EQ(t->type.label_case, "uppercase");
  // Floats are compared exactly, so parsing must give the same 32-bit value as the literal.
  EXPECT_EQ(t->type.label_tracking_em, 0.12f);
  EXPECT_EQ(t->type.radius_px, 0);
  EXPECT_EQ(t->type.button, "[ {} ]");
  // The wordmark is kept in parts, each with a palette token's name as its role; joined, they read
  // #velk_.
  EXPECT_EQ(t->logo.wordmark,
            (std::vector<WordmarkPart>{{"#", "signal"}, {"velk", "text"}, {"_", "signal"}}));
  EXPECT_EQ(t->logo.icon, (std::vector<WordmarkPart>{{"#", "signal"}, {"_", "text"}}));
  EXPECT_EQ(t->logo.wordmark_weight, 700);
  EXPECT_EQ(t->logo.wordmark_tracking_em, -0.02f);
  EXPECT_EQ(t->logo.icon_mark_side, 0.66f);
  EXPECT_EQ(t->logo.favicon_mark_side, 0.86f);
}

TEST(ParseTokens, MembersInDeclaredOrder) {
  std::string_view doc = builtin_document();
  // Each search begins at the last match, so a member out of order isn't found and the test fails.
  // The closing quote in the pattern keeps "rule" from matching "rule-strong".
  std::size_t at = 0;
  for (std::string_view name : TOKEN_NAMES) {
    std::size_t next = doc.find("\"" + std::string(name) + "\": {", at);
    ASSERT_NE(next, std::string_view::npos) << name;
    at = next;
  }
  // The search goes on from the last colour, so these members must come after it.
  for (std::string_view name : {"\"type\"", "\"family\"", "\"fallback\"", "\"ui\"", "\"ui-fallback\"",
                                "\"label-case\"", "\"label-tracking-em\"", "\"radius-px\"", "\"button\"",
                                "\"logo\"", "\"wordmark\"", "\"icon\"", "\"wordmark-weight\"",
                                "\"wordmark-tracking-em\"", "\"icon-mark-side\"", "\"favicon-mark-side\""}) {
    std::size_t next = doc.find(name, at);
    ASSERT_NE(next, std::string_view::npos) << name;
    at = next;
  }
}

namespace {

// The built-in document with the first `from` replaced by `to`.
std::string mutated(std::string_view from, std::string_view to) {
  std::string doc(builtin_document());
  std::size_t at = doc.find(from);
  // ASSERT can't be used in a function that returns a value, so a missing fragment is recorded as
  // a failure and the document goes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  // Just the first match changes. Both ground and on-signal have #0E1116 as their dark colour, so
  // a case that edits it reaches ground, which comes first.
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

std::string without_logo() {
  std::string doc(builtin_document());
  // The cut runs from the comma before logo up to the brace that closes the document, which leaves
  // valid JSON. It relies on logo being the last member; anything after it would be removed too.
  std::size_t at = doc.find(",\n  \"logo\"");
  doc.erase(at, doc.rfind("\n}") - at);
  return doc;
}

struct Mutation {
  std::string doc;
  std::string error;
};

}  // namespace

TEST(ParseTokens, RefusesBrokenDocuments) {
  // Ends with its comma, so a case can append another member and the object stays well formed.
  const std::string ground = R"("ground": { "dark": "#0E1116", "light": "#F6F7F9" },)";
  // A message gives the file name, the path with array positions counted from 0, then the problem.
  // Several undeclared or repeated members also have a value of the wrong kind, such as 0 for
  // type, yet the name is what gets reported, so the name check must come before the value is
  // judged. Ranges are tried past their ends: 256 for a limit of 255, 65536 for 65535, and 1e39
  // against a float maximum of about 3.4e38. An integer written as 0.0 is refused as well.
  const Mutation cases[] = {
      // An undeclared member in each kind of object.
      {mutated(R"("colors": {)", R"("extra": 1, "colors": {)"),
       R"(tokens.json: undeclared member "extra"; expected "colors", "type", "logo")"},
      {mutated(ground, ground + R"( "grund": 0,)"),
       "tokens.json: colors: undeclared member \"grund\"; expected \"ground\", \"panel\", \"text\", \"body\", "
       "\"muted\", \"rule\", \"rule-strong\", \"signal\", \"on-signal\", \"channel\", \"ok\", \"warning\", "
       "\"error\", \"code-ground\", \"mention-ground\", \"pill-ground\", \"syntax-keyword\", "
       "\"syntax-string\", \"syntax-comment\", \"syntax-number\", \"syntax-type\", \"syntax-function\", "
       "\"syntax-added\", \"syntax-removed\""},
      {mutated(R"("light": "#F6F7F9")", R"("light": "#F6F7F9", "mid": "#000000")"),
       R"(tokens.json: colors.ground: undeclared member "mid"; expected "dark", "light")"},
      {mutated(R"("ui": "system-ui",)", R"("ui": "system-ui", "size": 1,)"),
       "tokens.json: type: undeclared member \"size\"; expected \"family\", \"fallback\", \"ui\", "
       "\"ui-fallback\", \"label-case\", \"label-tracking-em\", \"radius-px\", \"button\""},
      {mutated(R"("wordmark-weight": 700,)", R"("wordmark-weight": 700, "colour": 0,)"),
       "tokens.json: logo: undeclared member \"colour\"; expected \"wordmark\", \"icon\", \"wordmark-weight\", "
       "\"wordmark-tracking-em\", \"icon-mark-side\", \"favicon-mark-side\""},
      {mutated(R"({ "text": "velk", "role": "text" })", R"({ "text": "velk", "role": "text", "x": "" })"),
       R"(tokens.json: logo.wordmark[1]: undeclared member "x"; expected "text", "role")"},
      // A missing member in each kind of object.
      {without_logo(), R"(tokens.json: missing member "logo")"},
      {mutated(R"("panel": { "dark": "#141922", "light": "#FFFFFF" },)", ""),
       R"(tokens.json: colors: missing member "panel")"},
      {mutated(R"("dark": "#141922", )", ""), R"(tokens.json: colors.panel: missing member "dark")"},
      {mutated(R"("ui": "system-ui",)", ""), R"(tokens.json: type: missing member "ui")"},
      {mutated(R"("icon-mark-side": 0.66,)", ""), R"(tokens.json: logo: missing member "icon-mark-side")"},
      {mutated(R"(, "role": "text" })", " }"), R"(tokens.json: logo.wordmark[1]: missing member "role")"},
      // A member given twice in each kind of object.
      {mutated("\n}\n", ", \"type\": 0\n}\n"), R"(tokens.json: member "type" given twice)"},
      {mutated(ground, ground + R"( "ground": 0,)"), R"(tokens.json: colors: member "ground" given twice)"},
      {mutated(R"("light": "#F6F7F9")", R"("light": "#F6F7F9", "dark": 0)"),
       R"(tokens.json: colors.ground: member "dark" given twice)"},
      {mutated(R"("button": "[ {} ]")", R"("button": "[ {} ]", "ui": 0)"),
       R"(tokens.json: type: member "ui" given twice)"},
      {mutated(R"("favicon-mark-side": 0.86)", R"("favicon-mark-side": 0.86, "icon": 0)"),
       R"(tokens.json: logo: member "icon" given twice)"},
      {mutated(R"({ "text": "velk", "role": "text" })", R"({ "text": "velk", "role": "text", "text": 0 })"),
       R"(tokens.json: logo.wordmark[1]: member "text" given twice)"},
      // Values of the wrong kind or out of range.
      {mutated(R"("radius-px": 0)", R"("radius-px": 256)"),
       "tokens.json: type.radius-px: expected an integer from 0 to 255"},
      {mutated(R"("radius-px": 0)", R"("radius-px": -1)"),
       "tokens.json: type.radius-px: expected an integer from 0 to 255"},
      {mutated(R"("radius-px": 0)", R"("radius-px": 0.0)"),
       "tokens.json: type.radius-px: expected an integer from 0 to 255"},
      {mutated(R"("wordmark-weight": 700)", R"("wordmark-weight": 65536)"),
       "tokens.json: logo.wordmark-weight: expected an integer from 0 to 65535"},
      {mutated(R"("label-tracking-em": 0.12)", R"("label-tracking-em": "0.12")"),
       "tokens.json: type.label-tracking-em: expected a number"},
      {mutated(R"("label-tracking-em": 0.12)", R"("label-tracking-em": 1e39)"),
       "tokens.json: type.label-tracking-em: beyond the range of a 32-bit float"},
      {mutated(R"("family": "JetBrains Mono")", R"("family": null)"), "tokens.json: type.family: expected a string"},
      {mutated(R"("dark": "#0E1116")", R"("dark": 920854)"), "tokens.json: colors.ground.dark: expected a string"},
      {mutated(R"("dark": "#0E1116")", R"("dark": "#0E111G")"),
       "tokens.json: colors.ground.dark: #0E111G isn't #RRGGBB"},
      {mutated(R"("icon": [)", R"("icon": {)"), "tokens.json: logo.icon: expected an array"},
      {mutated(R"({ "text": "#", "role": "signal" })", R"("#")"), "tokens.json: logo.wordmark[0]: expected an object"},
      {"[]", "tokens.json: expected an object"},
  };
  for (const auto& c : cases) {
    auto t = parse_tokens(c.doc);
    // Stops at a document that was accepted, since there would be no error to read.
    ASSERT_FALSE(t) << c.error;
    EXPECT_EQ(t.error().display(), c.error);
  }
}

TEST(ParseTokens, RefusesTextAfterTheDocument) {
  std::string doc(builtin_document());
  EXPECT_TRUE(parse_tokens(" \n\t" + doc + " \r\n"));
  // A second complete value such as {} is refused just like stray text, while the whitespace above
  // is accepted.
  for (std::string_view tail : {"x", "{}", "0", "/"}) {
    auto t = parse_tokens(doc + std::string(tail));
    ASSERT_FALSE(t) << tail;
    EXPECT_TRUE(t.error().display().starts_with("tokens.json: ")) << t.error().display();
    EXPECT_NE(t.error().display().find("expected end of input"), std::string::npos) << t.error().display();
  }
  // Empty input is an error, not an empty set of tokens.
  auto empty = parse_tokens("");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().display().starts_with("tokens.json: "));
}

TEST(Tokens, Button) {
  const Tokens& t = tokens();
  EXPECT_EQ(t.button("Save"), "[ Save ]");
  EXPECT_EQ(t.button(""), "[  ]");
  EXPECT_EQ(t.button("a {} b"), "[ a {} b ]");
  Tokens custom;
  // Each {} is replaced from left to right and the inserted text isn't scanned again, so the label
  // {} gives the template back. Braces that don't stand side by side as {} stay: with the label
  // ab, {-} is kept and the final {}} becomes ab}.
  custom.type.button = "{}{}-{-}-{}}";
  EXPECT_EQ(custom.button("{}"), "{}{}-{-}-{}}");
  EXPECT_EQ(custom.button("ab"), "abab-{-}-ab}");
  // A template without a placeholder drops the label.
  custom.type.button = "plain";
  EXPECT_EQ(custom.button("ab"), "plain");
}

TEST(Tokens, Label) {
  EXPECT_EQ(Tokens::label("settings"), "SETTINGS");
  // One character can become two in upper case: ß gives SS, and the last case below also grows to
  // two characters. A one-to-one conversion would get both wrong.
  EXPECT_EQ(Tokens::label("straße"), "STRASSE");
  EXPECT_EQ(Tokens::label("Agent 2: ok? (a-b)"), "AGENT 2: OK? (A-B)");
  EXPECT_EQ(Tokens::label("ŉ"), "ʼN");
}

TEST(TokensDeathTest, ReadOnceAtOneAddress) {
  // The count starts from 0 only where no earlier test has used tokens(), hence the fresh process.
  EXPECT_IN_FRESH_PROCESS({
    CHECK_FRESH(test_hooks::document_reads() == 0);
    const Tokens* first = &tokens();
    const Tokens* second = &tokens();
    CHECK_FRESH(first == second);
    CHECK_FRESH(test_hooks::document_reads() == 1);
  });
}

TEST(TokensDeathTest, BrokenDocumentStopsTheProgram) {
  // Static storage keeps the text alive until the process ends, whatever replace_document holds on
  // to.
  static const std::string broken = mutated(R"("dark": "#0E1116")", R"("dark": "#0E111G")");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT is used directly because the child must end with code 1 and this message. The
  // document has to be replaced before the first tokens() call, since it is read once. If tokens()
  // returned, the statement would run to its end and the test would fail.
  EXPECT_EXIT(
      {
        test_hooks::replace_document(broken);
        (void)tokens();
      },
      ::testing::ExitedWithCode(1), "^tokens\\.json: colors\\.ground\\.dark: #0E111G isn't #RRGGBB\n$");
}
