/*
 * Pins down the defaults of a configuration, its printed form, the short form of durations and the
 * texts of the errors. The strings are compared literally, so a change of wording or field order
 * in the library has to be repeated here. No network is used; the tests build values and compare
 * what they print.
 */
#include "velk/irc/config.hpp"

#include <gtest/gtest.h>

#include "velk/irc/duration.hpp"
#include "velk/irc/error.hpp"

namespace velk::irc {
namespace {

using namespace std::chrono_literals;

TEST(Config, MakeFillsTheDefaults) {
  Config c = Config::make("irc.example.org", 6697, "ana");
  EXPECT_EQ(c.user, "ana");
  EXPECT_EQ(c.realname, "ana");
  EXPECT_TRUE(c.tls);
  EXPECT_EQ(c.server_password, std::nullopt);
  EXPECT_EQ(c.sasl, std::nullopt);
  // The whole list is compared with the constant, and the two lines below fix its ends by name, so
  // a reordering of the constant itself is noticed too.
  EXPECT_EQ(c.caps, std::vector<std::string>(BASE_CAPS.begin(), BASE_CAPS.end()));
  EXPECT_EQ(c.caps.front(), "account-tag");
  EXPECT_EQ(c.caps.back(), "server-time");
  EXPECT_EQ(c.keepalive, 60s);
  EXPECT_EQ(c.answer_within, 30s);
  // These come on top of the base list; none of them is asked for by a default configuration's
  // first or last entry.
  EXPECT_EQ(requested_caps(), (std::vector<std::string>{"echo-message", "extended-join", "draft/metadata-2", "setname"}));
}

TEST(Config, DebugFormHidesBothPasswords) {
  Config c = Config::make("irc.example.org", 6697, "ana");
  c.caps = {"batch"};
  EXPECT_EQ(c.debug(),
            "Config { host: \"irc.example.org\", port: 6697, tls: true, nick: \"ana\", user: \"ana\", "
            "realname: \"ana\", server_password: None, sasl: None, caps: [\"batch\"], keepalive: 60s, "
            "answer_within: 30s }");
  // Both passwords contain the word "secret", so the single search further down covers them both.
  // The account is meant to stay readable.
  c.server_password = "s3rver-secret";
  c.sasl = SaslCredentials{"ana@example", "sasl-secret"};
  c.keepalive = 1500ms;
  std::string text = fmt::format("{}", c);
  EXPECT_NE(text.find("server_password: Some(\"…\")"), std::string::npos) << text;
  EXPECT_NE(text.find("sasl: Some(Credentials { account: \"ana@example\", password: \"…\" })"), std::string::npos)
      << text;
  EXPECT_NE(text.find("keepalive: 1.5s"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // Two configurations that differ just in the password print alike, so the output doesn't even
  // show that it changed.
  Config other = c;
  other.sasl->password = "changed";
  EXPECT_EQ(other.debug(), c.debug());
  EXPECT_NE(other, c);  // a changed password is seen by comparison
}

TEST(Config, ShortDurations) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string_view text;
  };
  // The unit is the largest one that leaves at least 1 before the point, with seconds as the top:
  // 90s stays 90s, 1500ms becomes 1.5s, and 999ns isn't turned into a fraction of a microsecond.
  // Trailing zeros are dropped.
  for (const Case& c : {Case{30s, "30s"}, Case{1500ms, "1.5s"}, Case{250ms, "250ms"}, Case{90s, "90s"},
                        Case{1234567ns, "1.234567ms"}, Case{1us, "1µs"}, Case{999ns, "999ns"}, Case{0ns, "0ns"},
                        Case{1001ms, "1.001s"}})
    EXPECT_EQ(short_duration(c.d), c.text);
}

TEST(IrcErrorText, FixedTextsAndTheChain) {
  struct Case {
    IrcError error;
    std::string_view display;
    // Empty when it equals `display`, that is, when the error has no cause to append.
    std::string_view full;
  };
  // Its message comes from the platform's error category, so the expected "Connection refused"
  // depends on the system's wording.
  auto refused = std::make_error_code(std::errc::connection_refused);
  for (const Case& c : {
           Case{IrcError::Connect{refused}, "connection failed", "connection failed: Connection refused"},
           Case{IrcError::Connect{make_error_code(IrcErrc::no_address)}, "connection failed",
                "connection failed: could not resolve to any address"},
           Case{IrcError::Tls{"bad name"}, "TLS failed: bad name", "TLS failed: bad name"},
           Case{IrcError::Unreadable{make_error_code(IrcErrc::line_too_long)}, "unreadable line from the server",
                "unreadable line from the server: max line length exceeded"},
           Case{IrcError::RegistrationTimeout{30s}, "registration took longer than 30s", ""},
           Case{IrcError::Closed{"Closing link"}, "server closed the connection: Closing link", ""},
           Case{IrcError::PasswordRefused{}, "server refused the server password", ""},
           Case{IrcError::Sasl{"bad"}, "SASL login failed: bad", ""},
           Case{IrcError::NickRejected{"ana_"}, "nick \"ana_\" is taken or not allowed", ""},
           Case{IrcError::NickRejected{"a\"\n"}, "nick \"a\\\"\\n\" is taken or not allowed", ""},
           Case{IrcError::TooLong{513}, "message of 513+ bytes is more than the server takes in one", ""},
           Case{IrcError::InvalidLine{"command must be one word"}, "line can't be sent: command must be one word", ""},
           Case{IrcError::NotConnected{}, "not connected", ""},
       }) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.full_text(), c.full.empty() ? c.display : c.full);
    // Converting to a general error keeps the whole chain in its text, as such an error has to
    // stand without the original.
    EXPECT_EQ(c.error.to_error().display(), c.error.full_text());
    // Connect and Unreadable wrap an error code and so have a source; the other kinds in the table
    // carry at most a text, a number or a duration.
    EXPECT_EQ(c.error.source().has_value(), c.error.is<IrcError::Connect>() || c.error.is<IrcError::Unreadable>());
  }
}

}  // namespace
}  // namespace velk::irc
