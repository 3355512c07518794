/*
 * Pins the rules for slugs, nicks, display names, guests, support tags and logging notices as
 * tables of input and expected result. An empty optional means that the input yields nothing
 * usable. `nick_from_name` returns a plain string instead, so each of its results is fed back to
 * `is_valid_nick`.
 */
#include "velk/proto/names.hpp"

#include <gtest/gtest.h>

using namespace velk::proto;

namespace {
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}
using Opt = std::optional<std::string>;
}  // namespace

TEST(Names, Slugify) {
  // White space, Unicode spaces included, becomes `-`, while other unusable characters are
  // dropped, as `É` is. The Kelvin sign U+212A survives because its lower case is a plain `k`. The
  // cut to 24 comes before the outer dashes are trimmed: five dashes and 30 `x` are cut to 5 + 19,
  // which leaves 19.
  const std::pair<std::string, Opt> cases[] = {
      {"  My Agent 2.0 ", "my-agent-2.0"},
      {"a  b", "a--b"},  // runs of white space stay
      {"\u00c9mile", "mile"},
      {"--Hello World--", "hello-world"},
      {"Hello, World!", "hello-world"},
      {"a\u3000b\u2028c", "a-b-c"},
      {"snake_case.v1", "snake_case.v1"},
      {"\u65e5\u672c\u8a9e", std::nullopt},
      {" \t ", std::nullopt},
      {"!?,", std::nullopt},
      {"", std::nullopt},
      {repeat("Q", 30), repeat("q", 24)},
      {"-----" + repeat("x", 30), repeat("x", 19)},  // the cut "-" count
      {"\u212aelvin", "kelvin"},
      {"abc\xff", "abc"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(slugify(in), want) << in;
}

TEST(Names, SlugifyShort) {
  // Spaces, dots and underscores vanish here instead of turning into `-` or staying, but a `-` in
  // the input is kept. The cut is at 12 characters, and a dash left at the end is then trimmed, so
  // a result can have 11.
  const std::pair<std::string, Opt> cases[] = {
      {"My Agent", "myagent"},
      {"build-bot-for-the-crew", "build-bot-fo"},
      {"a.b_c d", "abcd"},
      {"\u212a9", "k9"},
      {"-x-", "x"},
      {"...", std::nullopt},
      {"abcdefghijk-mn", "abcdefghijk"},  // the 12th, a "-", is cut
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(slugify_short(in), want) << in;
}

TEST(Names, IsGuestName) {
  struct Case {
    std::string_view nick;
    std::optional<KnownPerson> known;
    bool want;
  };
  // When an account is given, it alone is tested and the nick is ignored. `KnownPerson{}` is known
  // but has no account, so the nick decides. The prefix `guest-` counts in any letter case, even
  // with nothing after it.
  const Case cases[] = {
      {"guest-alice", KnownPerson{"alice"}, false},  // the account decides
      {"alice", KnownPerson{"Guest-7"}, true},
      {"Guest-7", KnownPerson{}, true},
      {"GUEST-", KnownPerson{}, true},
      {"guest", KnownPerson{}, false},
      {"guest_7", KnownPerson{}, false},
      {"guest-7", std::nullopt, false},  // unknown
  };
  for (const auto& c : cases) EXPECT_EQ(is_guest_name(c.nick, c.known), c.want) << c.nick;
}

TEST(Names, ValidDisplayName) {
  // Two limits are at work. 64 characters pass at 128 bytes and 65 `a` fail, so characters are
  // counted; 51 characters also fail at 153 bytes, so bytes are limited too.
  const std::string two = repeat("\u00e9", 64);     // 128 bytes
  const std::string three = repeat("\u65e5", 51);   // 153 bytes
  // Unicode spaces are trimmed at the ends, and a no-break space inside is kept. Control
  // characters, line separators and invalid UTF-8 refuse the whole name rather than being dropped
  // as in `slugify`.
  const std::pair<std::string, Opt> cases[] = {
      {"  Ada  ", "Ada"},
      {"\u3000Ada Lovelace\u00a0", "Ada Lovelace"},
      {"Ada\nLovelace", std::nullopt},
      {"Ada\tL", std::nullopt},
      {"Ada\u2028L", std::nullopt},  // line separator
      {"Ada\u2029L", std::nullopt},
      {"Ada\x7f", std::nullopt},
      {"Ada\u0085L", std::nullopt},
      {"Ada\u00a0L", "Ada\u00a0L"},
      {two, two},
      {repeat("a", 64), repeat("a", 64)},
      {repeat("a", 65), std::nullopt},
      {three, std::nullopt},
      {"   ", std::nullopt},
      {"Ada\xff", std::nullopt},
  };
  for (const auto& [in, want] : cases) {
    auto got = valid_display_name(in);
    EXPECT_EQ(got ? Opt(*got) : std::nullopt, want) << in;
  }
  // Two leading spaces are skipped, so the result starts at offset 2. The caller must keep the
  // argument's storage alive while using it.
  std::string_view text = "  Ada ";
  EXPECT_EQ(valid_display_name(text)->data(), text.data() + 2);  // a view into the argument
}

TEST(Names, SupportTag) {
  // Only the first `:` splits the tag, so `assigned:a:b` carries `a:b`. `opened` tolerates an
  // empty value, `closed` takes none, and `assigned` needs one that is not empty.
  const std::pair<std::string_view, std::optional<SupportTag>> cases[] = {
      {"opened", SupportTag::Opened{}},
      {"opened:", SupportTag::Opened{}},
      {"closed", SupportTag::Closed{}},
      {"closed:x", std::nullopt},
      {"assigned:", std::nullopt},
      {"assigned", std::nullopt},
      {"assigned:a:b", SupportTag::Assigned{"a:b"}},
      {"email:a@b.c", SupportTag::Email{"a@b.c"}},
      {"joined:bob", SupportTag::Joined{"bob"}},
      {"Opened", std::nullopt},
      {" opened", std::nullopt},
      {"waiting:x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SupportTag::parse(in), want) << in;

  const std::pair<std::string_view, std::string_view> round[] = {
      {"opened:", "opened"}, {"closed", "closed"}, {"assigned:a:b", "assigned:a:b"},
      {"email:x", "email:x"}, {"joined:bob", "joined:bob"},
  };
  // The result is dereferenced unchecked, so each input must be a tag that parses. `opened:` comes
  // back without its colon.
  for (auto [in, out] : round) EXPECT_EQ(SupportTag::parse(in)->fmt(), out);
}

TEST(Names, DebugLoggingNotice) {
  const std::string channel(DEBUG_LOGGING_CHANNEL_NOTICE);
  const std::string everywhere(DEBUG_LOGGING_EVERYWHERE_NOTICE);
  // The exact lengths guard the wording, since the notice is recognised by its full text. Around
  // it only a leading `- ` and trailing white space are tolerated.
  ASSERT_EQ(channel.size(), 108u);
  ASSERT_EQ(everywhere.size(), 98u);
  const std::pair<std::string, DebugLogging> cases[] = {
      {channel, DebugLogging::channel},
      {channel + "   \n", DebugLogging::channel},
      {"- " + channel, DebugLogging::channel},
      {everywhere + " \t\r\n", DebugLogging::everywhere},
      {"- " + everywhere, DebugLogging::everywhere},
      {everywhere.substr(0, everywhere.size() - 1), DebugLogging::none},  // no full stop
      {channel + " x", DebugLogging::none},
      {"debug logging is on: messages here, direct messages too, are logged for the organisation's owners.",
       DebugLogging::none},
      {"Welcome!", DebugLogging::none},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(debug_logging_notice(in), want) << in;
}

TEST(Names, IsValidNick) {
  // The first character must be an ASCII letter; after it digits, `-` and `_` are allowed too, up
  // to 30 in all.
  const std::pair<std::string, bool> cases[] = {
      {"a", true},           {repeat("b", 30), true}, {repeat("b", 31), false}, {"A_b-9", true},
      {"", false},           {"9lives", false},       {"-bob", false},          {"_bob", false},
      {"bob.smith", false},  {"bob smith", false},    {"j\u00f6rg", false},     {"\u00e9mile", false},
      {"bob!", false},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(is_valid_nick(in), want) << in;
}

TEST(Names, NickFromName) {
  // Each unusable character turns into one `-`, counted by character and not by byte. A result
  // that does not start with a letter gets a `z` in front, and the cut to 30 includes it: forty
  // `9` give `z` and 29 digits.
  const std::pair<std::string, std::string> cases[] = {
      {"Jane Doe", "jane-doe"},
      {"2nd shift", "z2nd-shift"},
      {"", "z"},
      {repeat("X", 40), repeat("x", 30)},
      {"\u00c9mile", "z-mile"},
      {"a  b!", "a--b-"},            // nothing merged or trimmed
      {repeat("9", 40), "z" + repeat("9", 29)},
      {"\u212a", "k"},
      {"\u65e5\u672c", "z--"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(nick_from_name(in), want) << in;
    // Whatever the name, even an empty one, the result has to be usable as a nick.
    EXPECT_TRUE(is_valid_nick(nick_from_name(in))) << in;
  }
}
