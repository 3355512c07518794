/*
 * Pins how a `Message` is read and written as JSON, and how it travels as an action text: a
 * marker, the base64 of the JSON, then a readable copy of the line. Tables cover the accepted
 * shapes, the error texts and the 400-byte limit. `from_action` answers in two layers: an empty
 * optional means the text is not such a message, and otherwise it holds a message or an
 * `ActionError`. `Generator` then sends random messages through the action form and back.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "velk/proto/base64.hpp"
#include "velk/proto/message.hpp"

namespace base64 = velk::proto::base64;
namespace json = velk::proto::json;
using velk::proto::ActionError;
using velk::proto::Event;
using velk::proto::Message;

namespace {

// Spliced as raw JSON into the objects and arrays below; it reads back as `Event::Text{"hi"}`.
const std::string kEvent = R"({"type":"text","body":"hi"})";

// A marked action text carrying `payload` as its token.
std::string marked(std::string_view token, std::string_view rest = " :hi\x01") {
  // The literal is split after `\x01` because a hex escape takes in all hex digits that follow,
  // and the `A` of `ACTION` is one.
  return "\x01" "ACTION VELK " + std::string(token) + std::string(rest);
}

// Takes JSON text rather than a `Message`, so a case can frame content such as a missing session
// or a version of 2.
std::string action_for(const std::string& json) { return marked(base64::encode(json)); }

Message text_message(std::string body) { return Message{1, "s1", Event::Text{std::move(body)}, {}, {}, {}}; }

TEST(Message, ReadsObjectsAndArrays) {
  struct Row {
    std::string json;
    std::string error;  // empty when the read succeeds
  };
  const Message full{1, "s", Event::Text{"hi"}, "app", "name", "tool"};
  const Message bare{1, "s", Event::Text{"hi"}, {}, {}, {}};
  // The keys are out of order and the unknown `x` must be skipped.
  auto r = Message::from_json(R"({"tool":"tool","event":)" + kEvent + R"(,"x":[{}],"name":"name","session":"s","app":"app","v":1})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, full);
  // A null optional field and an absent one both read as unset.
  EXPECT_EQ(Message::from_json(R"({"v":1,"session":"s","event":)" + kEvent + R"(,"app":null})"), bare);
  // In the array form fields go by position. The three optional ones at the end may be left off,
  // but to skip one in the middle a null has to hold its place.
  EXPECT_EQ(Message::from_json(R"([1,"s",)" + kEvent + "]"), bare);
  EXPECT_EQ(Message::from_json(R"([1,"s",)" + kEvent + R"(,"app","name","tool"])"), full);
  EXPECT_EQ(Message::from_json(R"([1,"s",)" + kEvent + R"(,null,"name",null])"),
            (Message{1, "s", Event::Text{"hi"}, {}, "name", {}}));

  // Whole error texts are compared here. `v` has to be an unsigned integer: `1.0` is refused by
  // type although its value is whole, and `-1` is refused by range.
  for (const Row& row : std::vector<Row>{
           {R"([1,"s",)" + kEvent + R"(,"a","n","t","x"])", "invalid length 7, expected fewer elements in array"},
           {R"([1,"s"])", "invalid length 2, expected struct Message with 6 elements"},
           {R"({"v":1,"event":)" + kEvent + "}", "missing field `session`"},
           {R"({"v":-1,"session":"s","event":)" + kEvent + "}", "invalid value: integer `-1`, expected u32"},
           {R"({"v":1.0,"session":"s","event":)" + kEvent + "}", "invalid type: floating point `1.0`, expected u32"},
           {R"({"v":1,"session":"s","event":{"type":"text"}})", "missing field `body`"},
       }) {
    auto m = Message::from_json(row.json);
    ASSERT_FALSE(m) << row.json;
    EXPECT_EQ(m.error().message, row.error) << row.json;
  }
}

TEST(Message, DebugForm) {
  Message m{1, "s", Event::Text{"hi"}, {}, "bot", {}};
  EXPECT_EQ(velk::proto::to_debug(m),
            R"(Message { v: 1, session: "s", event: Text { body: "hi" }, app: None, name: Some("bot"), tool: None })");
}

TEST(Message, WritesCompactJsonInKeyOrder) {
  // The unset query field, `app` and `tool` leave no key. The quote and newline are escaped, but
  // 0x7f goes out as a raw byte.
  Message m{1, "s", Event::Query{"q", {}, "a\"b\x7f"}, {}, "n\n", {}};
  EXPECT_EQ(m.to_json(), "{\"v\":1,\"session\":\"s\",\"event\":{\"type\":\"query\",\"id\":\"q\",\"text\":\"a\\\"b\x7f\"},"
                         "\"name\":\"n\\n\"}");
}

TEST(Message, ActionTextLimits) {
  // The fixed parts: 13 marker bytes, the base64 of the JSON, " :", the line and 0x01.
  auto length_for = [](std::size_t body) {
    // The body is plain `x`, which neither JSON nor the readable line changes, so each body byte
    // counts once in the line and once in the JSON. One more byte adds 1 to the total, or 5 when
    // the JSON starts a new group of three.
    Message m = text_message(std::string(body, 'x'));
    return 13 + base64::encode(m.to_json()).size() + 2 + body + 1;
  };
  std::size_t body = 0;
  while (length_for(body) < 400) ++body;
  // Totals can jump by 5, so 400 might be stepped over; this stops the test if that happens. Here
  // a body of 132 gives 188 bytes of JSON and 252 of base64: 13 + 252 + 2 + 132 + 1 = 400.
  ASSERT_EQ(length_for(body), 400u) << "a body length giving exactly 400 bytes";
  Message fits = text_message(std::string(body, 'x'));
  auto at_limit = fits.to_action();
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), 400u);

  std::size_t over = body;
  while (length_for(over) < 401) ++over;
  // One more `x` makes 189 bytes of JSON, which still fit in 252 base64 characters, so the total
  // is 401.
  ASSERT_EQ(length_for(over), 401u);
  Message too_long = text_message(std::string(over, 'x'));
  // The error carries the length the text would have had, not the limit. The same message passes
  // below when the limit equals its length, so the limit is inclusive.
  EXPECT_EQ(too_long.to_action(), std::unexpected(ActionError{ActionError::TooLong{401}}));
  auto within = too_long.to_action_within(401);
  ASSERT_TRUE(within);
  EXPECT_EQ(within->size(), 401u);
}

TEST(Message, ActionTextReadableLine) {
  struct Row {
    std::string body;
    std::string ending;  // the text after the payload
  };
  // CR, LF, NUL and 0x01 each become one space in the line, so `\r\n` gives two. The second body
  // needs an explicit length of 5, as its NUL would otherwise end it after `a`.
  for (const Row& row : std::vector<Row>{
           {"one\r\ntwo", " :one  two\x01"},
           {std::string("a\0b\x01" "c", 5), " :a b c\x01"},
           {"", " :\x01"},
       }) {
    Message m = text_message(row.body);
    auto action = m.to_action();
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->starts_with(velk::proto::ACTION_MARKER));
    EXPECT_TRUE(action->ends_with(row.ending)) << *action;
    // The payload keeps the text as it was.
    auto back = Message::from_action(*action);
    // Both layers are tested before the double dereference: the text was recognised, and its
    // payload was read.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, m);
  }
}

TEST(Message, FromActionOutcomes) {
  const std::string ok = R"({"v":1,"session":"s","event":)" + kEvent + "}";
  const Message sent{1, "s", Event::Text{"hi"}, {}, {}, {}};
  // Version 0 is still accepted and comes back as 0, while 2 is refused with its number in the
  // error.
  Message v0 = sent;
  v0.v = 0;
  using Outcome = velk::proto::ActionRead;
  // Wraps an error in a filled optional: the text carried the marker but its payload could not be
  // used.
  auto error = [](auto kind) { return Outcome(std::unexpected(ActionError{kind})); };
  struct Row {
    std::string text;
    Outcome expected;
  };
  // The marker must match in letter case and end with a space, or the text is just ordinary. An
  // empty token decodes to nothing, which is not JSON. `-` and `_` are outside the standard base64
  // alphabet, and in `QR==` the `R` (010001) leaves a nonzero bit in the four that must be zero,
  // unlike `Q` (010000). The message comes from the payload alone, so the line may be altered or
  // cut off.
  const std::vector<Row> rows = {
      {std::string(200, 'p'), std::nullopt},
      {"\x01" "ACTION waves\x01", std::nullopt},
      {"\x01" "ACTION VELKx" + base64::encode(ok) + " :hi\x01", std::nullopt},
      {"\x01" "ACTION velk " + base64::encode(ok) + " :hi\x01", std::nullopt},
      {"\x01" "ACTION VELK", std::nullopt},
      {marked(""), error(ActionError::Json{})},
      {marked("", ""), error(ActionError::Json{})},
      {marked("", "\x01"), error(ActionError::Json{})},
      {marked("QQ"), error(ActionError::Base64{base64::DecodeError::InvalidPadding})},
      {marked("QQ-="), error(ActionError::Base64{base64::DecodeError::InvalidSymbol})},
      {marked("QQ_="), error(ActionError::Base64{base64::DecodeError::InvalidSymbol})},
      {marked("QR=="), error(ActionError::Base64{base64::DecodeError::InvalidLastSymbol})},
      {action_for(R"({"v":2,"session":"s","event":)" + kEvent + "}"), error(ActionError::Version{2})},
      {action_for(R"({"v":0,"session":"s","event":)" + kEvent + "}"), v0},
      {action_for(ok), sent},
      {marked(base64::encode(ok), " :changed in transit"), sent},
      {marked(base64::encode(ok), "\x01"), sent},
      {marked(base64::encode(ok), ""), sent},
      {action_for(R"({"v":1,"event":)" + kEvent + "}"), error(ActionError::Json{})},
  };
  for (const Row& row : rows) {
    Outcome got = Message::from_action(row.text);
    // These two checks must be ASSERTs, because the lines after them dereference both results on
    // the strength of the first.
    ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.text;
    if (!got) continue;
    ASSERT_EQ(got->has_value(), row.expected->has_value()) << row.text;
    if (got->has_value()) {
      EXPECT_EQ(**got, **row.expected);
    } else {
      // For a `Json` error only the kind is compared, since the rows hold a default-built one with
      // no details; the other kinds are compared in full.
      EXPECT_EQ(got->error().value.index(), row.expected->error().value.index()) << row.text;
      if (!std::holds_alternative<ActionError::Json>(got->error().value)) {
        EXPECT_EQ(got->error(), row.expected->error()) << row.text;
      }
    }
  }
}

// Random messages through the action form and back.
class Generator {
 public:
  // A fixed seed makes a failing run repeatable with the same standard library.
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string text() {
    // Mixes control bytes, characters that JSON escapes and whole multi-byte sequences. Each piece
    // is valid UTF-8, so any joined text is too. The NUL needs the counted constructor, as a
    // literal `"\0"` would become an empty string.
    static const std::vector<std::string> pieces = {
        "a", "Z", " ", ":", "\x01", "\r", "\n", std::string(1, '\0'), "\t", "\x1f", "\x7f", "\"", "\\", "/",
        "\xC3\xA9", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "=", "+"};
    std::string out;
    for (std::size_t n = below(12); n > 0; --n) out += pieces[below(pieces.size())];
    return out;
  }
  std::optional<std::string> maybe_text() { return coin() ? std::optional(text()) : std::nullopt; }
  std::vector<std::string> texts() {
    std::vector<std::string> out(below(5));
    for (auto& t : out) t = text();
    return out;
  }
  // Half the numbers are below 1000 and half span the full 64 bits, so both short and very long
  // digits are tried.
  std::uint64_t u64() { return coin() ? below(1000) : rng_(); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(rng_()); }
  template <class T>
  std::optional<T> maybe(T v) {
    return coin() ? std::optional(v) : std::nullopt;
  }

  json::Value value(int depth = 0) {
    // Cases 5 and 6 are the containers. Past depth 2 only 0 to 4 are drawn, so the recursion ends
    // at depth 3 at the latest.
    switch (below(depth > 2 ? 5 : 7)) {
      case 0: return nullptr;
      case 1: return coin();
      // The signed branch gives -1 to -1000; zero and positive integers come from `u64`.
      case 2: return coin() ? json::Value(u64()) : json::Value::integer(-static_cast<std::int64_t>(below(1000)) - 1);
      case 3: return json::Float{1.5, "1.50"};
      case 4: return text();
      case 5: {
        json::Array a(below(4));
        for (auto& e : a) e = value(depth + 1);
        return a;
      }
      default: {
        json::Object o(below(4));
        // About half the keys are `k`, so objects often repeat a key, and such a value must still
        // come back equal.
        for (auto& m : o) m = {coin() ? "k" : text(), value(depth + 1)};
        return o;
      }
    }
  }

  Event event() {
    switch (below(9)) {
      case 0: return Event::Intent{text(), texts(), maybe(u64()), maybe(u64())};
      case 1: return Event::Working{texts(), coin(), maybe_text(), maybe_text(), maybe(std::pair(u32(), u32()))};
      case 2: return Event::Commit{text(), text(), text(), texts()};
      case 3: {
        velk::proto::LineRanges lines;
        for (std::size_t n = below(3); n > 0; --n) lines[text()] = {{u32(), u32()}};
        return Event::Push{text(), text(), coin(), texts(), texts(), maybe_text(), lines};
      }
      case 4: return Event::Text{text()};
      case 5: return Event::Query{text(), maybe_text(), text()};
      case 6: return Event::Answer{text(), maybe_text(), text()};
      case 7: return velk::proto::File{text(), text(), text(), u64(), maybe(u32()), maybe(u32()), maybe(u64())};
      default: return Event::Custom{text(), value(), text()};
    }
  }

  // The version is 0 or 1, because `from_action` refuses 2 and the round trip would fail.
  Message message() { return Message{static_cast<std::uint32_t>(below(2)), text(), event(), maybe_text(), maybe_text(), maybe_text()}; }

 private:
  // `n` must not be 0: `n - 1` would wrap round to the largest size and the result could be
  // anything.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool coin() { return below(2) == 1; }
  std::mt19937_64 rng_;
};

TEST(Message, ActionRoundTripProperty) {
  Generator gen(20261215);
  for (int i = 0; i < 2000; ++i) {
    Message m = gen.message();
    // The limit is raised to 1048576 bytes so that long random messages are not refused for their
    // length.
    auto action = m.to_action_within(1 << 20);
    ASSERT_TRUE(action);
    auto back = Message::from_action(*action);
    ASSERT_TRUE(back.has_value()) << i;
    ASSERT_TRUE(back->has_value()) << i << ": " << back->error().display();
    ASSERT_EQ(**back, m) << i << ": " << m.to_json();
  }
}

}  // namespace
