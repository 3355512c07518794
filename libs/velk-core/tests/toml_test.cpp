/*
 * Feeds short texts to the TOML reader and writer and compares values, byte spans, error positions
 * and exact output. Error tests follow a failed parse or key check through to the displayed source
 * line, which must not reveal values. Writer tests compare text, and one parses the output again
 * to compare tables. The last tests set refused inputs beside similar ones that must still parse,
 * so a limit that moves by one shows on either side.
 */
#include <gtest/gtest.h>

#include "velk/core/toml.hpp"

using namespace velk::core::toml;

namespace {

std::vector<std::string> keys_of(const Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries()) out.push_back(e.key);
  return out;
}

}  // namespace

TEST(Toml, SyntaxErrorSpanLiesInItsLine) {
  for (std::string first : {"a = 1\n", "name = \"Zoë 🚀 ü\"\n"}) {
    std::string text = first + "b = 2\nc = = 3\n";
    auto r = parse(text);
    ASSERT_FALSE(r);
    const auto& e = r.error();
    ASSERT_TRUE(e.span);
    std::size_t line3 = first.size() + 6;
    EXPECT_GE(e.span->begin, line3) << e.display();
    EXPECT_LE(e.span->begin, text.size() - 1) << e.display();
    ASSERT_TRUE(e.line_column());
    EXPECT_EQ(e.line_column()->first, 3u);
    EXPECT_NE(e.display().find("line 3"), std::string::npos) << e.display();
  }
}

// The keys are out of alphabetical order, so a table sorted by key would fail here. A string's
// value span starts at its opening quote, not at its first character.
TEST(Toml, KeepsFileOrderAndSpans) {
  std::string text = "zeta = 1\nalpha = \"x\"\n[mid]\nb = 2\na = 1\n";
  auto r = parse(text);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(keys_of(r->find("mid")->as_table()), (std::vector<std::string>{"b", "a"}));
  const auto& alpha = r->entries()[1];
  ASSERT_TRUE(alpha.key_span && alpha.value.span());
  EXPECT_EQ(text.substr(alpha.key_span->begin, 5), "alpha");
  EXPECT_EQ(text.substr(alpha.value.span()->begin, 3), "\"x\"");
}

TEST(Toml, SpansOfManyValuesOnOneLine) {
  // Columns count code points; the spans are bytes.
  const std::string text = "x = 1\npins = [\"é\", \"#ü-2\", \"c\"] # ö\nt = { a = \"ß\", b = 2 }\n";
  auto r = parse(text);
  ASSERT_TRUE(r) << r.error().display();
  const auto span_text = [&](const Value& v) {
    return text.substr(v.span()->begin, v.span()->end - v.span()->begin);
  };
  std::vector<std::string> pins;
  for (const Value& v : r->find("pins")->as_array()) pins.push_back(span_text(v));
  EXPECT_EQ(pins, (std::vector<std::string>{"\"é\"", "\"#ü-2\"", "\"c\""}));
  EXPECT_EQ(span_text(*r->find("pins")), "[\"é\", \"#ü-2\", \"c\"]");
  const Table& t = r->find("t")->as_table();
  EXPECT_EQ(span_text(*t.find("a")), "\"ß\"");
  EXPECT_EQ(span_text(*t.find("b")), "2");
  EXPECT_EQ(text.substr(t.entries()[1].key_span->begin, 1), "b");
}

// Covers a line break and trailing comma in an inline table, the `\e` and `\x41` escapes, and a
// time without seconds, which reads as a date-time with only its time set.
TEST(Toml, ReadsTomlOnePointOneForms) {
  auto r = parse("t = {\n  a = 1,\n  b = 2,\n}\ne = \"\\e\"\nx = \"\\x41\"\ntime = 14:15\n");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("t")->as_table().size(), 2u);
  EXPECT_EQ(r->find("e")->as_string(), "\x1b");
  EXPECT_EQ(r->find("x")->as_string(), "A");
  const auto& t = r->find("time")->as_date_time();
  ASSERT_TRUE(t.time);
  EXPECT_FALSE(t.date);
  EXPECT_EQ(t.time->hour, 14u);
  EXPECT_EQ(t.time->minute, 15u);
}

TEST(Toml, IntegersBeyondSixtyFourBitsHaveAPlainMessage) {
  auto ok = parse("k = 9223372036854775807\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->find("k")->as_integer(), 9223372036854775807);
  for (std::string digits : {"9223372036854775808", "18446744073709551615"}) {
    auto r = parse("a = 1\nk = " + digits + "\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "the integer " + digits + " is larger than 9223372036854775807, the largest velk reads");
    ASSERT_TRUE(r.error().line_column());
    EXPECT_EQ(r.error().line_column()->first, 2u);
  }
}

// The escaped quote in the value tests the masking: a scan that stopped at it would leave `ter2`
// in view, so the test looks for that tail and not for the whole value.
TEST(Toml, DisplayNeverShowsStringContent) {
  std::string text = "[server]\nhost = \"h\"\npasword = \"hun\\\"ter2\" # note\nml = \"\"\"\nsecret2\n\"\"\"\n";
  auto doc = parse(text);
  ASSERT_TRUE(doc) << doc.error().display();
  const Table& server = doc->find("server")->as_table();
  static constexpr std::string_view KEYS[] = {"host", "port"};
  auto err = check_keys(server, KEYS);
  ASSERT_FALSE(err);
  // check_keys is given only the table, so the caller adds what it can't know: the key the table
  // stands under, and the text the shown line is taken from.
  TomlError e = std::move(err).error().in_key("server", std::nullopt).with_source(text);
  EXPECT_EQ(e.path_text(), "server.pasword");
  std::string shown = e.display();
  EXPECT_NE(shown.find("unknown field `pasword`, expected one of `host`, `port`"), std::string::npos);
  EXPECT_NE(shown.find("line 3, column 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("pasword = … # note"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ter2"), std::string::npos) << shown;
  EXPECT_EQ(e.debug().find("ter2"), std::string::npos);

  // A value typed without quotes is a syntax error; its line still hides it.
  std::string bare = "[server]\npassword = hunter2 # old\n";
  auto bad = parse(bare);
  ASSERT_FALSE(bad);
  std::string bare_shown = std::move(bad).error().with_source(bare).display();
  EXPECT_EQ(bare_shown.find("hunter"), std::string::npos) << bare_shown;
  // The value starts at column 12, after the 11 characters of `password = `. Unlike the quoted
  // case above, key and comment are hidden too.
  EXPECT_TRUE(bare_shown.ends_with("line 2, column 12\n   2 | …")) << bare_shown;

  // A line inside a multi-line string shows only the mark.
  TomlError inner = e;
  inner.span = Span{text.find("secret2"), text.find("secret2") + 1};
  EXPECT_EQ(inner.display().find("secret2"), std::string::npos) << inner.display();

  // Without source display: message and position only.
  e.show_source = false;
  EXPECT_EQ(e.display().find("pasword ="), std::string::npos);
  EXPECT_NE(e.display().find("line 3"), std::string::npos);
}

// A line that is not a key with a quoted value shows as "…" alone, wherever
// the error stands; its position is still given.
TEST(Toml, DisplayShowsOnlyKeysWithQuotedValues) {
  struct Row {
    std::string text;
    std::size_t line;
    std::string shown;
  };
  // `hunter2 = "v" x` keeps the key, the mark and the space but drops what follows the value. A
  // quoted key part is masked like a value, so `"q" . b = 'v'` becomes `… . b = …`. Lines that
  // continue an array or a multi-line string count as having no key, and a blank line shows as
  // blank.
  const Row rows[] = {
      {"[server]\nhost = \"h\"\nhunter2\n", 3, "…"},
      {"muted = [\n  \"#a\",\n  hunter2,\n]\n", 3, "…"},
      {"a = '''\nx''' hunter2\n", 2, "…"},
      {"[server hunter2\n", 1, "…"},
      {"k = 1\nhunter2 = 2 # hunter2\n", 2, "…"},
      {"k = 1\nhunter2 = \"v\" x\n", 2, "hunter2 = … "},
      {"k = 1\n\"q\" . b = 'v'\n", 2, "… . b = …"},
      {"k = 1\n  \t\n", 2, ""},
  };
  for (const auto& row : rows) {
    TomlError e;
    e.message = "m";
    std::size_t at = 0;
    for (std::size_t l = 1; l < row.line; ++l) at = row.text.find('\n', at) + 1;
    e.span = Span{at, at};
    e = std::move(e).with_source(row.text);
    ASSERT_EQ(e.line_column(), std::pair(row.line, std::size_t{1})) << row.text;
    const std::string line = std::to_string(row.line);
    EXPECT_EQ(e.display(), "m at line " + line + ", column 1\n   " + line + " | " + row.shown)
        << row.text;
  }
}

// Text beyond ASCII forces quotes on a key but is itself written unchanged, while control
// characters become escapes, short ones where TOML has them.
TEST(TomlWriter, KeysStringsAndFloats) {
  EXPECT_EQ(write_key("plain_Key-9"), "plain_Key-9");
  EXPECT_EQ(write_key("ana@irc.example"), "\"ana@irc.example\"");
  EXPECT_EQ(write_key(""), "\"\"");
  EXPECT_EQ(write_key("ü"), "\"ü\"");
  EXPECT_EQ(write_key("plain", true), "\"plain\"");
  EXPECT_EQ(write_string("a\"b\\c\n\t\x01\x7f é"), "\"a\\\"b\\\\c\\n\\t\\u0001\\u007F é\"");
  // Widening the float to double keeps its rounding error, and the writer gives digits that read
  // back as that double, not as 250.3.
  EXPECT_EQ(write_float(static_cast<double>(250.3f)), "250.3000030517578");
  EXPECT_EQ(write_float(320.0), "320.0");
  EXPECT_EQ(write_float(-0.5), "-0.5");
  EXPECT_EQ(write_float(1e300), "1e+300");
}

TEST(TomlWriter, PlainKeysBeforeTablesAndForeignValuesRoundTrip) {
  std::string text =
      "[first]\nx = 1\n"
      "[[list]]\nname = \"a\"\n[list.sub]\ndeep = [1, [2, 3], { q = \"r\" }]\n[[list]]\nname = \"b\"\n"
      "[\"odd key\"]\nwhen = 1979-05-27T07:32:00.5-07:00\nday = 2024-01-02\nlocal = 2024-01-02T03:04:05\n"
      "t = 00:00:01.25\nf = inf\nempty = {}\nnone = []\n";
  auto doc = parse(text);
  ASSERT_TRUE(doc) << doc.error().display();
  Table top = *doc;
  // Set last, after the tables. Written in that place it would fall under the `["odd key"]` header
  // and belong to that table, so the writer has to move it to the front.
  top.set("z_plain", Value("after tables"));
  std::string written = write(top);
  EXPECT_EQ(written.rfind("z_plain = \"after tables\"\n", 0), 0u) << written;
  auto back = parse(written);
  ASSERT_TRUE(back) << back.error().display() << "\n" << written;
  // The new key is last in `top` but first in `back`, so this equality can't depend on the order
  // of entries.
  EXPECT_EQ(*back, top) << written;

  Table secrets;
  secrets.set("a", Value("1"));
  EXPECT_EQ(write(secrets, WriteStyle{.quote_all_keys = true}), "\"a\" = \"1\"\n");

  Table inline_table;
  // An inline table is an ordinary `key = value` line, so it can keep its place before `after`; a
  // `[server]` section there would take `after` in as its own key.
  inline_table.inline_form = true;
  inline_table.set("host", Value("h"));
  inline_table.set("port", Value(6697));
  Table holder;
  holder.set("server", Value(inline_table));
  holder.set("after", Value(true));
  EXPECT_EQ(write(holder), "server = { host = \"h\", port = 6697 }\nafter = true\n");
}

TEST(TomlRecords, TypeChecksConvertNothing) {
  // "5" and 5.0 would convert to an integer without loss and are still refused; 65536 is one above
  // the upper bound used below.
  auto doc = parse("s = \"5\"\ni = 5\nf = 5.0\nb = true\nneg = -1\nbig = 65536\narr = [\"a\", 1]\n");
  ASSERT_TRUE(doc);
  const Table& t = *doc;
  EXPECT_FALSE(expect_integer(*t.find("s"), 0, 65535));
  EXPECT_FALSE(expect_integer(*t.find("f"), 0, 65535));
  EXPECT_EQ(expect_integer(*t.find("i"), 0, 65535), 5);
  EXPECT_FALSE(expect_integer(*t.find("big"), 0, 65535));
  EXPECT_FALSE(expect_unsigned(*t.find("neg")));
  EXPECT_FALSE(expect_bool(*t.find("s")));
  EXPECT_FALSE(expect_string(*t.find("i")));
  EXPECT_EQ(expect_bool(*t.find("b")), true);
  auto arr = expect_strings(*t.find("arr"));
  ASSERT_FALSE(arr);
  // The path counts elements from 0, so `[1]` is the integer after "a"; one wrong element fails
  // the whole array.
  EXPECT_EQ(arr.error().path_text(), "[1]");
  EXPECT_EQ(wrong_type(*t.find("s"), "a boolean").message, "invalid type: string, expected a boolean");
}

TEST(Toml, NestingIsBounded) {
  std::string deep = "a = " + std::string(300, '[') + std::string(300, ']') + "\n";
  EXPECT_FALSE(parse(deep));
  std::string header = "[" + std::string("k") ;
  for (int i = 0; i < 300; ++i) header += ".k";
  header += "]\n";
  auto r = parse(header);
  ASSERT_FALSE(r);
}

namespace velk::core::toml {
namespace {

// Repeats `part` with `sep` between, so 3, "k" and "." give `k.k.k`. A count of 0 still gives one
// part.
std::string parts(std::size_t n, std::string_view part, std::string_view sep) {
  std::string out(part);
  for (std::size_t i = 1; i < n; ++i) (out += sep) += part;
  return out;
}

// Input toml++ would overflow its stack on, or reach an assertion with, is
// refused before it reads it, with the usual position.
TEST(Toml, HostileInputIsRefusedWithItsPosition) {
  struct Row {
    std::string text;
    std::string message;
    std::size_t line, column;
  };
  // In a dotted key, part n stands at column 2n - 1, so the 256th is at 511 and the dot after it
  // at 512. Under `[t]` the header's part counts too, which leaves room for 255 more and puts the
  // error at 510. Each `{b=` takes 3 columns, so the 257th opens at 5 + 256 * 3 = 773; the 257th
  // bracket stands at 5 + 256 = 261.
  const Row rows[] = {
      {parts(300000, "k", ".") + " = 1\n", "a key has more parts than 256", 1, 512},
      {"[" + parts(300000, "k", ".") + "]\n", "a key has more parts than 256", 1, 513},
      {"x = 1\n[t]\n" + parts(256, "k", ".") + " = 1\n", "a key has more parts than 256", 3, 510},
      {"a = " + parts(300000, "{b=", "") + "\n", "values nested deeper than 256", 1, 773},
      {"a = " + std::string(300000, '[') + "\n", "values nested deeper than 256", 1, 261},
      {"\xc2\xa1", "a character beyond ASCII stands outside a string or comment", 1, 1},
      {"k = 1 \xc2\xa1\n", "a character beyond ASCII stands outside a string or comment", 1, 7},
      // A quote glued to a bare value is part of it for toml++.
      {"a=3\"\xc3\xbc", "a character beyond ASCII stands outside a string or comment", 1, 5},
      {"a = [1\"\xc3\xa9\"]", "a character beyond ASCII stands outside a string or comment", 1, 8},
      {"a = 2024-06-01'''\xc3\xa9'''", "a character beyond ASCII stands outside a string or comment", 1, 18},
      {"a =-\"\"\xc3\xbc\"v\"", "a character beyond ASCII stands outside a string or comment", 1, 7},
      {"a = 2024-06-01 10\"\xc3\xbc\"", "a character beyond ASCII stands outside a string or comment", 1, 19},
      {"s=3{'\xc3\xa9", "a character beyond ASCII stands outside a string or comment", 1, 6},
      {"s=1['\xc3\xa9'", "a character beyond ASCII stands outside a string or comment", 1, 6},
      {"[!]", "a table header starts with a key", 1, 2},
      {"[[ !]]", "a table header starts with a key", 1, 4},
      {"[[ [server].host = !]]\"h\"", "a table header starts with a key", 1, 4},
      {"[[ [a]", "a table header starts with a key", 1, 4},
      {"[ [a]", "a table header starts with a key", 1, 3},
      {"[[[a]]]", "a table header starts with a key", 1, 3},
      {"[\r[a]", "a table header starts with a key", 1, 2},
      {"a=2024-06-01Tx:", "a date-time has no time after its `T`", 1, 14},
      {"a = [ }", "an array holds a `}` where a value belongs", 1, 7},
      {"d = 2024-06-01 1 \n", "a date-time has no time after its space", 1, 16},
      {"d = [2024-06-01 1]", "a date-time has no time after its space", 1, 17},
      {"a = 2024-06-0( 1 ", "a date-time has no time after its space", 1, 16},
      {"d = 2/[4-06-00 1,0t=ni", "a date-time has no time after its space", 1, 16},
      {"a = \"\"\"\\\xef\xbb\xaf", "an escape in a string is followed by a character beyond ASCII", 1, 8},
      {"a = \"x\\ \xc3\xa9\"", "an escape in a string is followed by a character beyond ASCII", 1, 7},
      {"a = [1,\n# c\n}", "an array holds a `}` where a value belongs", 3, 1},
      {"\"a.b.c\" = { x.y=  [ }", "an array holds a `}` where a value belongs", 1, 21},
      {"a = [2024-06-01t]", "a date-time has no time after its `T`", 1, 17},
  };
  for (const auto& row : rows) {
    auto r = parse(row.text);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error().message, row.message);
    EXPECT_EQ(r.error().line_column(), std::pair(row.line, row.column)) << row.message;
  }
}

// What the scan must leave alone.
TEST(Toml, ScanLeavesValidDocumentsAlone) {
  // The first three sit exactly on the limits: 256 key parts, 255 in a header plus one key below
  // it, and 256 nested arrays. Others hold what is refused elsewhere in places that allow it, such
  // as `[!]` and a date ending in `T` inside a string.
  const std::string texts[] = {
      parts(256, "k", ".") + " = 1\n",
      "[" + parts(255, "k", ".") + "]\nk = 1\n",
      "a = " + std::string(256, '[') + std::string(256, ']') + "\n",
      "a = \"¡ not a key\" # ¡ comment\nb = '''\n¡ [!] 2024-06-01T\n'''\n",
      "\"a.b.c\" = { x.y = [1.5, 2.5], z = 2024-06-01T10:00:00Z }\nd = 2024-06-01\n",
      "a = [\n  [1, 2],\n  { b = 1 },\n]\n[[t]]\nv = 1\n",
      "k=\"é\"\nt = {a='é',\"b\"=\"é\"}\narr = [\"é\",'é',\n\"é\"]\n",
      "d = 2024-06-01 10:00:00\ne = [2024-06-01, \"é\", 1.5, \"é\"]\nf = {a=1,b=\"é\"}\n",
  };
  for (const auto& text : texts) {
    auto r = parse(text);
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
  }
}

}  // namespace
}  // namespace velk::core::toml
