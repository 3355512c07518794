/*
 * Pins down how settings are read from TOML, how server and account tables are written back, and
 * how two kinds of text are made: organisation names from hosts, and one login error. The parser
 * tests feed in whole documents and compare either the resulting values or the message and key
 * path of the error. Several checks make sure that passwords stay out of errors, printed settings
 * and written tables.
 */
#include <gtest/gtest.h>

#include "velk/core/config.hpp"
#include "velk/proto/product.hpp"

using namespace velk::core;
using velk::proto::Account;
using velk::proto::Server;

namespace {

// Compared as part of the message, so the order and the backquotes count as well as the names; a
// new top-level key has to be added here at the position where the parser lists it.
const std::string THIRTEEN =
    "`nick`, `server`, `account`, `owner`, `web`, `keepalive`, `auto_update`, `but`, `announce_every`, "
    "`telemetry`, `posthog_key`, `posthog_host`, `org`";
// The keys of a server table as the parser lists them, under the same rule.
const std::string SERVER_KEYS = "`host`, `port`, `tls`, `password`";

}  // namespace

// Each document has one fault, and the table checks both what is said and where. Matching part of
// the message leaves the rest of the wording free.
TEST(ParseSettings, RefusesWhatTheFileMayNotHold) {
  struct Case {
    std::string text;
    std::string message;  // a part of the message
    // The dotted path to the fault, with array entries counted from zero: a bad port in the second
    // organisation is "org[1].server.port". A missing field is reported at the table that lacks
    // it, so a missing top-level key has an empty path.
    std::string path;
  };
  // The ports -1 and 65536 sit just outside the allowed range. The integer 9223372036854775808 is
  // one above the largest signed 64-bit value and has an empty path even though it belongs to
  // keepalive, unlike -1, which is reported at its key.
  const std::vector<Case> cases = {
      {"", "missing field `server`", ""},
      {"server = \"irc.example\"\n", "invalid type: string, expected a table", "server"},
      {"[server]\nhost = \"h\"\nname = \"x\"\n", "unknown field `name`, expected one of " + SERVER_KEYS,
       "server.name"},
      {"[server]\nHost = \"h\"\n", "unknown field `Host`, expected one of " + SERVER_KEYS, "server.Host"},
      {"[server]\nport = 1\n", "missing field `host`", "server"},
      {"[server]\nhost = \"h\"\nport = 65536\n", "expected an integer from 0 to 65535", "server.port"},
      {"[server]\nhost = \"h\"\nport = -1\n", "expected an integer from 0 to 65535", "server.port"},
      {"[server]\nhost = \"h\"\nport = \"1\"\n", "invalid type: string", "server.port"},
      {"[server]\nhost = \"h\"\nport = 1.0\n", "invalid type: float", "server.port"},
      {"[server]\nhost = \"a\\u0000b\"\n", "control character", "server.host"},
      {"[server]\nhost = \"a\\nb\"\n", "control character", "server.host"},
      {"[server]\nhost = \"h\"\npassword = \"a\\rb\"\n", "NUL or line break", "server.password"},
      {"Nick = \"ana\"\n[server]\nhost = \"h\"\n", "unknown field `Nick`, expected one of " + THIRTEEN, "Nick"},
      {"telemetry = \"true\"\n[server]\nhost = \"h\"\n", "invalid type: string, expected a boolean", "telemetry"},
      {"keepalive = -1\n[server]\nhost = \"h\"\n", "invalid value: integer `-1`", "keepalive"},
      {"keepalive = \"5\"\n[server]\nhost = \"h\"\n", "invalid type: string", "keepalive"},
      {"keepalive = 5.0\n[server]\nhost = \"h\"\n", "invalid type: float", "keepalive"},
      {"keepalive = 9223372036854775808\n[server]\nhost = \"h\"\n",
       "the integer 9223372036854775808 is larger than 9223372036854775807, the largest velk reads", ""},
      {"announce_every = 18446744073709551615\n[server]\nhost = \"h\"\n", "is larger than 9223372036854775807", ""},
      {"[server]\nhost = \"h\"\n[account]\nname = \"ana\"\n", "missing field `password`", "account"},
      {"[server]\nhost = \"h\"\n[[org]]\nname = \"x\"\n", "missing field `server`", "org[0]"},
      {"[server]\nhost = \"h\"\n[org]\nname = \"x\"\n", "expected an array of tables", "org"},
      {"[server]\nhost = \"h\"\n[[org]]\n[org.server]\nhost = \"a\"\n[[org]]\n[org.server]\nhost = \"b\"\nport = "
       "70000\n",
       "expected an integer from 0 to 65535", "org[1].server.port"},
      {"[server]\nhost = \"h\"\nextra = 1\n", "unknown field `extra`", "server.extra"},
  };
  for (const auto& c : cases) {
    auto r = parse_settings_toml(c.text);
    // Must be an ASSERT: it leaves the test when parsing succeeds, since there is then no error to
    // read below.
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.text << "\n" << r.error().display();
    EXPECT_EQ(r.error().path_text(), c.path) << c.text;
    EXPECT_TRUE(r.error().source) << c.text;
  }
}

// Covers the smallest accepted document, one with the optional keys filled in, and organisations
// written as sections.
TEST(ParseSettings, ReadsEveryKey) {
  auto only = parse_settings_toml("[server]\nhost = \"irc.example\"\n");
  ASSERT_TRUE(only) << only.error().display();
  // Only the host is set, so the comparison also proves that the other keys fall back to the
  // defaults of Settings.
  Settings expected;
  expected.server.host = "irc.example";
  EXPECT_EQ(*only, expected);

  // Uses inline tables and edge values: zero for keepalive and a port, the largest accepted
  // integer for announce_every, and empty passwords.
  auto full = parse_settings_toml(
      "nick = \"ana\"\nowner = \"o\"\nweb = \"https://w\"\nkeepalive = 0\nauto_update = false\nbut = \"/x/y\"\n"
      "announce_every = 9223372036854775807\ntelemetry = false\nposthog_key = \" k \"\nposthog_host = \"https://p/\"\n"
      "server = { host = \"h\", port = 0, tls = false, password = \"\" }\n"
      "account = { name = \"ana\", password = \"\" }\n"
      "org = [{ name = \"b\", server = { host = \"b.h\" } }, { server = { host = \"a.h\", port = 65535 }, "
      "account = { name = \"n\", password = \"p\" }, nick = \"k\", owner = \"w\", web = \"x\" }]\n");
  ASSERT_TRUE(full) << full.error().display();
  // Zero has to survive as a given value and not be taken for a missing key.
  EXPECT_EQ(full->keepalive, 0u);
  EXPECT_EQ(full->announce_every, 9223372036854775807u);
  EXPECT_EQ(full->telemetry, false);
  EXPECT_EQ(full->auto_update, false);
  EXPECT_EQ(full->but, std::filesystem::path("/x/y"));
  // The blanks around the key are kept; reading doesn't trim.
  EXPECT_EQ(full->posthog_key, " k ");
  // The empty password is compared as a present value, which differs from an absent one.
  EXPECT_EQ(full->server, (Server{"h", 0, false, ""}));
  EXPECT_EQ(full->account, (Account{"ana", ""}));
  ASSERT_EQ(full->org.size(), 2u);
  EXPECT_EQ(full->org[0].name, "b");
  EXPECT_EQ(full->org[0].server.host, "b.h");
  EXPECT_EQ(full->org[1].server.port, 65535);
  EXPECT_EQ(full->org[1].account, (Account{"n", "p"}));
  // The second organisation gives no name, and that stays absent instead of becoming an empty
  // string.
  EXPECT_EQ(full->org[1].name, std::nullopt);

  // The same kind of data as array-of-tables sections. Both names and hosts are in reverse
  // alphabetical order, so sorting by either would fail the checks on file order.
  auto sections = parse_settings_toml(
      "[server]\nhost = \"h\"\n[[org]]\nname = \"second\"\n[org.server]\nhost = \"z\"\n[[org]]\nname = \"first\"\n"
      "[org.server]\nhost = \"a\"\n");
  ASSERT_TRUE(sections) << sections.error().display();
  ASSERT_EQ(sections->org.size(), 2u);
  EXPECT_EQ(sections->org[0].name, "second");
  EXPECT_EQ(sections->org[1].name, "first");
}

// A misspelt key is the risky case, because the parser rejects a field whose value is really a
// password. The error has to name the key and its line without quoting the value.
TEST(ParseSettings, ErrorsNeverShowAPassword) {
  std::string text = "[server]\nhost = \"h\"\npasword = \"hunter2\"\n";
  auto r = parse_settings_toml(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().path_text(), "server.pasword");
  EXPECT_EQ(r.error().display().find("hunter2"), std::string::npos) << r.error().display();
  EXPECT_EQ(r.error().debug().find("hunter2"), std::string::npos);
  // The bad key is on the third line of the text, counting from one.
  EXPECT_NE(r.error().display().find("line 3"), std::string::npos);
  // Printing settings that were read correctly must hide both the server's and the account's
  // password.
  auto ok = parse_settings_toml("[server]\nhost = \"h\"\npassword = \"hunter2\"\n[account]\nname = \"a\"\npassword = \"pw2\"\n");
  ASSERT_TRUE(ok);
  std::string shown = fmt::format("{}", *ok);
  EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("pw2"), std::string::npos) << shown;
}

// Exact strings are compared, so key order matters too. The passwords are set in the input to
// prove that they are left out.
TEST(ServerToml, WritesHostPortTlsInOrderWithoutPassword) {
  auto t = server_table(Server{"h", 6697, true, "secret"});
  EXPECT_EQ(toml::write(t), "host = \"h\"\nport = 6697\ntls = true\n");
  // An absent port writes no line at all, while tls is written even when false.
  EXPECT_EQ(toml::write(server_table(Server{"h", std::nullopt, false, std::nullopt})), "host = \"h\"\ntls = false\n");
  EXPECT_EQ(toml::write(account_table(Account{"ana", "pw"})), "name = \"ana\"\n");
  // Reading the written table back shows that the missing port stays absent and that false isn't
  // replaced by a default.
  auto back = read_server(toml::Value(server_table(Server{"h", std::nullopt, false, std::nullopt})));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tls, false);
  EXPECT_EQ(back->port, std::nullopt);
  // With false as the second argument, an account without a password is accepted. It comes back
  // with an empty one, and had_password tells that apart from a password that was given.
  auto desktop_account = read_account(toml::Value(account_table(Account{"ana", "pw"})), false);
  ASSERT_TRUE(desktop_account);
  EXPECT_EQ(desktop_account->account, (Account{"ana", ""}));
  EXPECT_FALSE(desktop_account->had_password);
}

TEST(OrganisationFromHost, Table) {
  // Taken from the product constant, so most rows follow the public host if it changes.
  const std::string h(velk::proto::product::PUBLIC_IRC_HOST);
  struct Case {
    std::string host;
    std::string name;
  };
  // The name is what stands before a dot and the public host, so "a.b." before it gives "a.b".
  // With "x" joined on without a dot the host doesn't match and comes back whole, as unrelated
  // hosts do. A lone leading dot leaves an empty name.
  for (const auto& c : std::vector<Case>{{h, "public"},
                                         {"acme." + h, "acme"},
                                         {"a.b." + h, "a.b"},
                                         {"." + h, ""},
                                         {"IRC.VELK.CHAT", "IRC.VELK.CHAT"},
                                         {"x" + h, "x" + h},
                                         {"irc.example.org", "irc.example.org"},
                                         {"", ""}}) {
    EXPECT_EQ(organisation_from_host(c.host), c.name) << c.host;
  }
}

#include "velk/core/login_error.hpp"

// The name holds a quote and a tab, and both forms must show them escaped, so that the name stays
// on one line and its end is clear.
TEST(LoginError, OrgNameQuotesTheName) {
  LoginError e{LoginError::OrgName{"https://velk.example", "a\"b\tc"}};
  EXPECT_EQ(e.text(), "https://velk.example named an organisation \"a\\\"b\\tc\", which velk can't keep");
  EXPECT_EQ(e.debug(), "OrgName { web: \"https://velk.example\", name: \"a\\\"b\\tc\" }");
}
