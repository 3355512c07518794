/*
 * Pins the JSON layer from the bottom up: parsing text to a Value, writing values and strings
 * back, and reading a Value into C++ records. A Value remembers its kind, its members in source
 * order and the offset where it ended; record errors get their line and column from such
 * positions. RecordReader collects the fields a record wants and does its work in the final read
 * call, filling the variables it was given. Many checks compare whole messages, so a change of
 * wording in the reader shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velk/proto/json.hpp"

namespace json = velk::proto::json;
using json::Kind;
using json::Value;

namespace {

// One input with its expected result: written is compared on success, error on failure.
struct Document {
  std::string text;
  // The compact form written back, or empty when reading must fail.
  std::string written;
  std::string error = {};
};

// Builds depth arrays inside each other, so nested(2) is [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Spacing is dropped on writing, but number spellings such as 3.50 and repeated keys are kept.
// Nesting is allowed up to 128 levels. The 129th bracket is refused at column 129, and the text of
// 100000 open brackets fails at the same place, which shows that the parser stops there instead of
// going deeper first.
TEST(Json, ReadsAndWritesDocuments) {
  const std::vector<Document> docs = {
      {R"( {"a" : [1, -2, 3.50, "x", true, false, null], "b": {"c": {}}, "d": []} )",
       R"({"a":[1,-2,3.50,"x",true,false,null],"b":{"c":{}},"d":[]})"},
      {"\"x\"\r\n\t ", "\"x\""},
      {R"({"k":1,"k":2,"j":3})", R"({"k":1,"k":2,"j":3})"},
      {"1 2", "", "syntax error while parsing value - unexpected number literal; expected end of input at line 1 column 3"},
      {"", "", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
      {"\"a\xff\"", "", "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 3"},
      {R"("\ud800")", "", "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF at line 1 column 8"},
      {R"("\u00e9\u0000")", "\"\xC3\xA9\\u0000\""},
      {"[1,]", "", "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 1 column 4"},
      {nested(128), nested(128)},
      {nested(129), "", "recursion limit exceeded at line 1 column 129"},
      {std::string(100000, '['), "", "recursion limit exceeded at line 1 column 129"},
  };
  for (const Document& d : docs) {
    auto v = json::parse(d.text);
    if (d.written.empty()) {
      // Only the first 40 bytes go into the failure message, as some inputs are up to 100000 bytes
      // long.
      ASSERT_FALSE(v) << d.text.substr(0, 40);
      EXPECT_EQ(v.error().display(), d.error) << d.text.substr(0, 40);
    } else {
      ASSERT_TRUE(v) << d.text.substr(0, 40) << ": " << v.error().display();
      EXPECT_EQ(json::to_string(*v), d.written);
    }
  }
}

TEST(Json, ParseErrorsNeverQuoteTheInput) {
  // The raw control byte makes the string invalid after hunter2 has already been read, so the
  // parser has the value at hand when it composes its error.
  auto v = json::parse("{\"password\":\"hunter2\x01\"}");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().display().find("hunter2"), std::string::npos) << v.error().display();
}

// The kind follows from the spelling and the range. 18446744073709551615 is the largest 64-bit
// unsigned number and stays Unsigned; one more makes it a Float, and so does one below the
// smallest signed 64-bit number. 1.0 and 1e2 are Floats although their values are whole.
TEST(Json, KeepsNumberClasses) {
  struct Case {
    const char* text;
    Kind kind;
  };
  for (auto [text, kind] : std::vector<Case>{{"0", Kind::Unsigned},
                                             {"-1", Kind::Negative},
                                             {"18446744073709551615", Kind::Unsigned},
                                             {"18446744073709551616", Kind::Float},
                                             {"1.0", Kind::Float},
                                             {"1e2", Kind::Float},
                                             {"-9223372036854775809", Kind::Float}}) {
    auto v = json::parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->kind(), kind) << text;
    // Even the integers that became Floats are written digit for digit, which a conversion through
    // double would not manage.
    EXPECT_EQ(json::to_string(*v), text);
  }
  // Floats built in code are written so they read back as floats.
  EXPECT_EQ(json::to_string(json::Float{2, ""}), "2.0");
  EXPECT_EQ(json::to_string(json::Float{0.1, ""}), "0.1");
  // The exponent already marks this as a float, so no ".0" is added as it was for 2.
  EXPECT_EQ(json::to_string(json::Float{1e300, ""}), "1e+300");
  EXPECT_EQ(json::parse("18446744073709551615")->as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(json::parse("-1")->as_negative(), -1);
}

// An object is a list of pairs rather than a map, so repeated keys survive and it is left to the
// readers to refuse them or pick one.
TEST(Json, KeepsDuplicateMembersInOrder) {
  auto v = json::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v);
  const json::Object& o = v->as_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].first, "b");
  EXPECT_EQ(o[1].first, "a");
  EXPECT_EQ(o[2].first, "b");
  EXPECT_EQ(o[2].second.as_unsigned(), 3u);
  // find returns the first match, 1 and not 3. Reading into a std::map goes the other way and
  // keeps the last.
  EXPECT_EQ(v->find("b")->as_unsigned(), 1u);
}

// The offset is one past the last byte of the value. For the 12 in this text it is 8, so the
// prefix of that length ends exactly with the value, before any comma.
TEST(Json, RecordsEndOffsets) {
  const std::string text = "{\"a\": 12, \"b\": [true], \"c\": \"xy\"}";
  auto v = json::parse(text);
  ASSERT_TRUE(v);
  const json::Object& o = v->as_object();
  EXPECT_EQ(text.substr(0, o[0].second.end_offset()), "{\"a\": 12");
  EXPECT_EQ(text.substr(0, o[1].second.end_offset()), "{\"a\": 12, \"b\": [true]");
  EXPECT_EQ(text.substr(0, o[2].second.end_offset()), "{\"a\": 12, \"b\": [true], \"c\": \"xy\"");
  // The outermost value ends with its closing brace, which here is also the end of the text.
  EXPECT_EQ(v->end_offset(), text.size());
  EXPECT_EQ(json::parse("7")->end_offset(), 1u);
}

TEST(Json, WriterEscapesByteForByte) {
  std::string in;
  // Pushing the bytes one by one gets the zero byte into the string; a plain literal would be cut
  // off there.
  for (int c = 0; c < 0x20; ++c) in.push_back(static_cast<char>(c));
  in += "\"\\\x7f/\xC3\xA9\xF0\x9F\x98\x80";
  std::string out;
  json::write_string(out, in);
  EXPECT_EQ(out,
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
            "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
            "\\u001e\\u001f\\\"\\\\\x7f/\xC3\xA9\xF0\x9F\x98\x80\"");
  // What is written reads back as the same text.
  EXPECT_EQ(json::parse(out)->as_string(), in);
}

// A truncated sequence that began correctly counts as one error: E2 82 gives one U+FFFD. In ED A0
// 80 the second byte can't follow the first, so each of the three bytes is replaced separately.
TEST(Json, WriterReplacesInvalidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // The literal is split after \xff because a following b would be taken as another hex digit.
  for (const auto& [in, out] : std::vector<Case>{
           {"a\xff" "b", "a" + fffd + "b"},
           {"\xC3", fffd},                               // cut short at the end
           {"\xE2\x82", fffd},                           // one maximal subpart, one U+FFFD
           {"\xE2\x82" "x", fffd + "x"},
           {"\xED\xA0\x80", fffd + fffd + fffd},         // an encoded surrogate
           {"\xC0\xAF", fffd + fffd},                    // an overlong form
           {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
       }) {
    std::string written;
    json::write_string(written, in);
    EXPECT_EQ(written, "\"" + out + "\"");
    // The parser refuses ill-formed UTF-8, so a successful parse shows that the replacement left
    // none behind.
    EXPECT_TRUE(json::parse(written));
  }
}

TEST(Json, ObjectWriterWritesMembersInOrder) {
  std::string out;
  {
    // The inner scope matters: the closing brace is written when w is destroyed, so out is
    // complete only after the block.
    json::ObjectWriter w(out);
    w.field("s", "a\"b").field("n", std::uint64_t{7}).field("i", std::int64_t{-3}).field("b", true);
    // An empty optional writes neither key nor value, which is why o is missing below, while an
    // explicit nullptr writes null.
    w.field("z", nullptr).field("l", std::vector<std::string>{"x", "y"}).optional("o", std::optional<bool>{});
    // key writes the name and hands back the output string, so the caller appends the raw JSON of
    // the value.
    w.key("v") += "[]";
  }
  EXPECT_EQ(out, R"({"s":"a\"b","n":7,"i":-3,"b":true,"z":null,"l":["x","y"],"v":[]})");
}

// ---- record reading -----------------------------------------------------

struct Sample {
  // A record with one member for each way of declaring a field: required, optional and defaulted.
  std::string host;
  std::uint32_t port = 0;
  std::optional<std::string> password;
  std::vector<std::string> tags;
};

// read_text finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Sample. The output members are passed by reference and filled by read.
json::ReadStatus read_value(const Value& v, Sample& out) {
  return json::RecordReader("Sample")
      .required("host", out.host)
      .required("port", out.port)
      .optional("password", out.password)
      .defaulted("tags", out.tags)
      .read(v);
}

struct Outer {
  std::vector<Sample> items;
};

// The elements of items are read through the overload for Sample, which makes nested error paths
// possible.
json::ReadStatus read_value(const Value& v, Outer& out) {
  return json::RecordReader("Outer").required("items", out.items).read(v);
}

// Keys are case-sensitive, so Host is unknown and doesn't fill host. Unknown keys may even repeat,
// as x does, and a null password leaves the optional unset.
TEST(JsonRecord, ReadsInAnyOrderSkippingUnknownKeys) {
  auto s = json::read_text<Sample>(
      R"({"tags":["a"],"x":{"y":[1]},"password":null,"x":2,"port":4294967295,"Host":"no","host":"h"})");
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->host, "h");
  EXPECT_EQ(s->port, 4294967295u);
  EXPECT_FALSE(s->password);
  EXPECT_EQ(s->tags, std::vector<std::string>{"a"});
}

// Numbers are named in the messages, but a string of the wrong type is described only as a string.
// tags may be absent but not null, unlike an optional field. With host and port both missing, the
// first one declared is reported, and the path stays empty because the record as a whole is at
// fault.
TEST(JsonRecord, ReportsFailuresWithTheirPositions) {
  struct Case {
    std::string text, error, path;
  };
  for (const auto& [text, error, path] : std::vector<Case>{
           {R"({"tags":[]})", "missing field `host` at line 1 column 11", ""},
           {"{\"port\":1,\n\"host\":\"a\",\n\"host\":\"b\"}", "duplicate field `host` at line 3 column 10", "host"},
           {R"({"host":5,"port":1})", "invalid type: integer `5`, expected a string at line 1 column 9", "host"},
           {R"({"host":"secret","port":"secret"})", "invalid type: string, expected u32 at line 1 column 32", "port"},
           {R"({"host":null,"port":1})", "invalid type: null, expected a string at line 1 column 12", "host"},
           {R"({"host":"h","port":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 29", "port"},
           {R"({"host":"h","port":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21", "port"},
           {R"({"host":"h","port":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 22", "port"},
           {R"({"host":"h","port":1e2})", "invalid type: floating point `1e2`, expected u32 at line 1 column 22", "port"},
           {R"({"host":"h","port":1,"tags":null})", "invalid type: null, expected a sequence at line 1 column 32", "tags"},
           {R"({"host":"h","port":1,"tags":["a",2]})", "invalid type: integer `2`, expected a string at line 1 column 34", "tags[1]"},
           {R"([1])", "invalid type: sequence, expected struct Sample at line 1 column 3", ""},
       }) {
    auto s = json::read_text<Sample>(text);
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(s.error().display(), error) << text;
    EXPECT_EQ(s.error().path, path) << text;
    // Two rows carry this word in their input, once as a valid host and once as a port of the
    // wrong type.
    EXPECT_EQ(s.error().display().find("secret"), std::string::npos);
  }
}

// Each level adds its part to the path, with indexes counted from 0: the failing port is in the
// second element, so the path is items[1].port.
TEST(JsonRecord, NamesThePathOfNestedFailures) {
  auto o = json::read_text<Outer>(R"({"items":[{"host":"a","port":1},{"host":"b","port":true}]})");
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().path, "items[1].port");
  EXPECT_EQ(o.error().message, "invalid type: boolean `true`, expected u32");
}

TEST(JsonRecord, DenyUnknownListsTheKeysInOrder) {
  std::string a;
  std::optional<std::string> b;
  auto v = json::parse(R"({"a":"x","c":1})");
  // b is absent from the input yet listed in the message, since the list comes from the
  // declarations and not from the text.
  auto r = json::RecordReader("R").required("a", a).optional("b", b).deny_unknown().read(*v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown field \"c\", expected one of `a`, `b`");
  EXPECT_EQ(r.error().path, "c");
}

TEST(JsonRecord, ReadsEnumsTagsPairsAndMaps) {
  constexpr std::string_view names[] = {"alpha", "beta"};
  // The result is the position in names, so beta gives 1. Reordering the names changes what
  // callers get.
  EXPECT_EQ(json::read_enum(Value("beta"), names).value(), 1u);
  EXPECT_EQ(json::read_enum(Value("Beta"), names).error().message,
            "unknown variant \"Beta\", expected one of `alpha`, `beta`");
  EXPECT_EQ(json::read_enum(Value(true), names).error().message,
            "invalid type: boolean `true`, expected variant identifier");

  struct Case {
    std::string text, result;
  };
  for (const auto& [text, result] : std::vector<Case>{
           {R"({"x":1,"type":"beta"})", "1"},
           {R"({"type":"alpha"})", "0"},
           {R"({"x":1})", "missing field `type` at line 1 column 7"},
           {R"({"type":"alpha","type":"alpha"})", "duplicate field `type` at line 1 column 30"},
           {R"({"type":"gamma","x":1})", "unknown variant \"gamma\", expected one of `alpha`, `beta` at line 1 column 15"},
           {R"({"type":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 9"},
           {R"("alpha")", "invalid type: string, expected internally tagged enum U at line 1 column 7"},
       }) {
    // The tag is found wherever it stands, and other members such as x are passed over. Parsing
    // must succeed in all rows, as the failures tested here come from read_tag.
    auto v = json::parse(text);
    ASSERT_TRUE(v);
    auto tag = json::read_tag(*v, "U", "type", names);
    if (tag) {
      EXPECT_EQ(std::to_string(*tag), result);
    } else {
      // read_tag sees only the Value, so locate is given the text to work out line and column. It
      // changes the error in place, hence the copy.
      json::ReadError e = tag.error();
      json::locate(e, text);
      EXPECT_EQ(e.display(), result);
    }
  }

  auto pair = json::read_text<std::pair<std::uint32_t, std::uint32_t>>("[3,4]");
  ASSERT_TRUE(pair);
  EXPECT_EQ(*pair, std::make_pair(3u, 4u));
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(json::read_text<Pair>("[3]").error().message,
            "invalid length 1, expected a tuple of size 2");

  // The later b replaces the earlier one. Keys sort by byte value, which puts B (0x42) before a
  // (0x61).
  auto m = json::read_text<std::map<std::string, std::uint32_t>>(R"({"b":1,"a":2,"B":3,"b":4})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (std::map<std::string, std::uint32_t>{{"B", 3}, {"a", 2}, {"b", 4}}));
  EXPECT_EQ(m->begin()->first, "B");
}

}  // namespace

// The reader's own texts: no prefix of the lexer's, a received name quoted as
// a debug text of at most 64 bytes, the first column counted as 1.
TEST(JsonMessages, ExactTexts) {
  constexpr std::string_view names[] = {"alpha", "beta"};
  // This is 105 bytes long. The message quotes the first 64, the 1 and 63 zeros, with the ellipsis
  // outside the quotes; the error stands at column 106 because the opening bracket takes column 1.
  const std::string long_number = "1" + std::string(100, '0') + "e400";
  const std::string x64(64, 'x');
  // Goes straight to the error, so it may only be called with texts that fail to parse.
  auto parsed = [](std::string_view text) { return json::parse(text).error().display(); };
  auto variant = [&](std::string_view name) { return json::read_enum(Value(name), names).error().message; };
  // Here the text must parse and the record must fail. a is always present in the input, which
  // leaves the unknown key as the only cause.
  auto field = [](std::string_view text) {
    std::string a;
    auto v = json::parse(text);
    auto r = json::RecordReader("R").required("a", a).deny_unknown().read(*v);
    json::ReadError e = r.error();
    json::locate(e, text);
    return e.display();
  };
  // 64 bytes still fit without an ellipsis, 65 do not. With 63 x and a two-byte é the cut would
  // fall inside the character, so the whole é is dropped and 63 bytes remain. Control characters
  // are escaped in the quoted name, so an escape sequence in the input can't reach a terminal
  // through the message.
  const std::pair<std::string, std::string> rows[] = {
      {parsed("1e400"), "number out of range: \"1e400\" at line 1 column 5"},
      {parsed("[" + long_number + "]"),
       "number out of range: \"1" + std::string(63, '0') + "\"… at line 1 column " +
           std::to_string(long_number.size() + 1)},
      {parsed(""),
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column "
       "1"},
      {parsed("\n"),
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column "
       "1"},
      {variant("Beta"), "unknown variant \"Beta\", expected one of `alpha`, `beta`"},
      {variant("a\x1b[31m\u200b\xc2\x85\xff"),
       "unknown variant \"a\\u{1b}[31m\\u{200b}\\u{85}\\u{fffd}\", expected one of `alpha`, `beta`"},
      {variant(x64), "unknown variant \"" + x64 + "\", expected one of `alpha`, `beta`"},
      {variant(x64 + "x"), "unknown variant \"" + x64 + "\"…, expected one of `alpha`, `beta`"},
      {variant(std::string(63, 'x') + "é"), "unknown variant \"" + std::string(63, 'x') + "\"…, expected one of `alpha`, `beta`"},
      {field(R"({"a":"x","c\u0007":1})"), "unknown field \"c\\u{7}\", expected one of `a` at line 1 column 20"},
  };
  for (const auto& [got, want] : rows) EXPECT_EQ(got, want);
}
