/*
 * Covers the messages of a device login: the request that starts it, the reply with a code and an
 * address to open, and the status that ends in credentials or a refusal. Requests are only written
 * and compared as text, replies are only read. LoginStatus picks its variant by the status member
 * and reads credentials just for done. Beyond types and ranges the tests hold two rules: control
 * characters that don't belong in a value are refused, and neither errors nor debug texts reveal
 * passwords.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "velk/proto/login.hpp"
#include "record_test_util.hpp"

// Expected records leave their unset fields out of the designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velk::proto {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A member without the surrounding braces, so that tests can place it before or after the status.
const char* const SERVER = R"("server":{"host":"irc.acme.test","port":6697,"tls":true,"password":"s3rv"})";

// Members come out in a fixed order whatever the order of assignment. An orgs of false is still
// written, because an optional that is set to false differs from one that was never set.
TEST(LoginStart, WritesOnlyTheFieldsThatAreSet) {
  LoginStart bare{.client = "velk-desktop 0.4.2", .host = "ann's \"box\""};
  EXPECT_EQ(bare.to_json(), R"({"client":"velk-desktop 0.4.2","host":"ann's \"box\""})");

  LoginStart machine{.client = "c", .host = "h", .kind = LoginKind::Machine, .org = "acme"};
  EXPECT_EQ(machine.to_json(), R"({"client":"c","host":"h","kind":"machine","org":"acme"})");

  LoginStart all = machine;
  all.orgs = false;
  all.machine_id = "m1";
  EXPECT_EQ(all.to_json(), R"({"client":"c","host":"h","kind":"machine","orgs":false,"org":"acme","machine_id":"m1"})");

  // person fills in the client, the kind and orgs by itself; the caller supplies only the host.
  EXPECT_EQ(LoginStart::person("box").to_json(),
            R"({"client":"velk-desktop 0.4.2","host":"box","kind":"person","orgs":true})");
}

TEST(LoginStarted, ReadsAllFiveKeysInAnyOrderAndPassesOverOthers) {
  auto r = LoginStarted::from_json(
      R"({"interval":0,"extra":{"a":[1]},"expires_in":900,"url":"https://velk.chat/device","code":"WXYZ-1234","id":"p1"})");
  ASSERT_TRUE(r) << r.error().display();
  // An interval of 0 is accepted and handed on as it is.
  EXPECT_EQ(*r, (LoginStarted{.id = "p1", .code = "WXYZ-1234", .url = "https://velk.chat/device", .expires_in = 900,
                              .interval = 0}));
}

TEST(LoginStarted, RefusesBadReplies) {
  // The three text members in valid form, so that each row built on it fails only because of its
  // numbers.
  const std::string base = R"("id":"p1","code":"C","url":"https://velk.chat/d")";
  struct Case {
    std::string body;
    std::string error;
  };
  // 4294967296 is 2 to the power of 32, one more than a 32-bit field can hold. That and -1 are bad
  // values, whereas 1.0 is a bad type, although it is whole.
  const Case cases[] = {
      {"{" + base + R"(,"expires_in":900})", "missing field `interval`"},
      {R"({"url":"https://velk.chat/d","expires_in":1,"interval":1})", "missing field `id`"},
      {"{" + base + R"(,"expires_in":4294967296,"interval":5})", "invalid value"},
      {"{" + base + R"(,"expires_in":-1,"interval":5})", "invalid value"},
      {"{" + base + R"(,"expires_in":1.0,"interval":5})", "invalid type"},
      {"{" + base + R"(,"expires_in":1,"interval":5,"interval":5})", "duplicate field `interval`"},
      // The address is opened in the browser: https only.
      {R"({"id":"p1","code":"C","url":"http://velk.chat/d","expires_in":1,"interval":1})", "`url`"},
      {R"({"id":"p1","code":"C","url":"javascript:x","expires_in":1,"interval":1})", "`url`"},
  };
  for (const Case& c : cases) {
    auto r = LoginStarted::from_json(c.body);
    EXPECT_THAT(error_text(r), HasSubstr(c.error)) << c.body;
  }
}

// The tag may follow the payload, so the reader can't decide on the variant while it passes over
// the members for the first time.
TEST(LoginStatus, ReadsTheTagWhereverItStands) {
  const std::string creds = std::string(SERVER) + R"(,"nick":"ann","orgs":[{"name":"acme","server":{"host":"h"}}])";
  auto first = LoginStatus::from_json(R"({"status":"done",)" + creds + "}");
  auto last = LoginStatus::from_json("{" + creds + R"(,"status":"done"})");
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(last) << last.error().display();
  // Compares everything at once; the checks below then look at one of the two in detail.
  EXPECT_EQ(*first, *last);
  const auto& done = std::get<LoginStatus::Done>(first->value).credentials;
  EXPECT_EQ(done.server, (Server{.host = "irc.acme.test", .port = 6697, .tls = true, .password = "s3rv"}));
  EXPECT_EQ(done.nick, "ann");
  ASSERT_EQ(done.orgs.size(), 1u);
  EXPECT_EQ(done.orgs[0].name, "acme");
  // The server inside an org needs no more than its host; port, tls and password stay unset.
  EXPECT_EQ(done.orgs[0].server, Server{.host = "h"});
  EXPECT_FALSE(done.orgs[0].account);
}

TEST(LoginStatus, ReadsTheVariantsWithoutPayload) {
  EXPECT_EQ(LoginStatus::from_json(R"({"status":"pending"})").value(), LoginStatus{LoginStatus::Pending{}});
  EXPECT_EQ(LoginStatus::from_json(R"({"status":"denied"})").value(), LoginStatus{LoginStatus::Denied{}});
  // A server of 7 would be a type error under done. Here it is ignored, because a variant without
  // payload doesn't look at the other members.
  EXPECT_EQ(LoginStatus::from_json(R"({"x":{"y":[]},"status":"expired","server":7})").value(),
            LoginStatus{LoginStatus::Expired{}});
}

TEST(LoginStatus, DoneWithOnlyAServerLeavesTheRestUnset) {
  auto r = LoginStatus::from_json(R"({"status":"done","server":{"host":"h","port":null}})");
  ASSERT_TRUE(r) << r.error().display();
  // The null port equals an absent one, and the missing orgs give an empty list.
  EXPECT_EQ(std::get<LoginStatus::Done>(r->value).credentials, Credentials{.server = Server{.host = "h"}});
}

// Null is accepted for optional members such as port, but not for server, host or orgs. Server and
// account refuse unknown keys, so a misspelt Host is reported as unknown instead of host as
// missing. Ports are 16 bits wide, which makes 65536 the first value out of range.
TEST(LoginStatus, RefusesBadReplies) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {R"({"status":"done"})", "missing field `server`"},
      {R"({"server":{"host":"h"}})", "missing field `status`"},
      {R"({"status":"Done","server":{"host":"h"}})", "unknown variant \"Done\", expected one of `pending`, `done`, `denied`, `expired`"},
      {R"({"status":"done","status":"done","server":{"host":"h"}})", "duplicate field `status`"},
      {R"({"status":"done","server":{"host":"h"},"orgs":null})", "invalid type: null"},
      {R"({"status":"done","server":null})", "invalid type: null"},
      {R"({"status":"done","server":{"host":null}})", "invalid type: null"},
      {R"({"status":"done","server":{"port":1}})", "missing field `host`"},
      {R"({"status":"done","server":{"host":"h","port":65536}})", "invalid value: integer `65536`, expected u16"},
      {R"({"status":"done","server":{"host":"h","port":-1}})", "invalid value: integer `-1`, expected u16"},
      {R"({"status":"done","server":{"host":"h","port":"1"}})", "invalid type"},
      {R"({"status":"done","server":{"host":"h","tls":"yes"}})", "invalid type"},
      {R"({"status":"done","server":{"host":"h"},"account":{"name":"ann"}})", "missing field `password`"},
      {R"({"status":"done","server":{"host":"h"},"account":{"name":"a","password":"p","x":1}})",
       "unknown field \"x\", expected one of `name`, `password`"},
      {R"({"status":"done","server":{"host":"h"},"orgs":[{"server":{"host":"h"}}]})", "missing field `name`"},
      {R"({"status":"done","server":{"host":"h"},"orgs":[{"name":"a","server":{"host":"h","name":"x"}}]})",
       "unknown field \"name\", expected one of `host`, `port`, `tls`, `password`"},
      {R"({"status":"done","server":{"Host":"h"}})", "unknown field \"Host\""},
      {R"({"status":7})", "invalid type"},
      {R"(["done"])", "invalid type"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(error_text(LoginStatus::from_json(c.body)), HasSubstr(c.error)) << c.body;
  }
}

TEST(LoginStatus, ServerAndAccountValuesWithControlCharactersAreRefusedWithoutBeingQuoted) {
  struct Case {
    std::string body;
    std::string key;
    std::string secret;
  };
  // The third entry is the part of the value before or around the bad character that must not
  // appear in the error, while the key has to be named.
  const Case cases[] = {
      {R"({"status":"done","server":{"host":"irc.evil\u0000.acme.test"}})", "`host`", "irc.evil"},
      {R"({"status":"done","server":{"host":"irc\u001b[31m"}})", "`host`", "irc"},
      {R"({"status":"done","server":{"host":"h","password":"hunter2\nQUIT"}})", "`password`", "hunter2"},
      {R"({"status":"done","server":{"host":"h"},"account":{"name":"ann\u007f","password":"pw"}})", "`name`", "ann"},
      {R"({"status":"done","server":{"host":"h"},"account":{"name":"ann","password":"sw0rdfish\r"}})", "`password`",
       "sw0rdfish"},
      {R"({"status":"done","server":{"host":"h"},"account":{"name":"ann","password":"sw0rd\u0000fish"}})",
       "`password`", "sw0rd"},
  };
  for (const Case& c : cases) {
    std::string text = error_text(LoginStatus::from_json(c.body));
    EXPECT_THAT(text, HasSubstr(c.key)) << c.body;
    EXPECT_THAT(text, Not(HasSubstr(c.secret))) << c.body;
  }
  // Tabs and other characters are values like any other.
  auto ok = LoginStatus::from_json(
      R"({"status":"done","server":{"host":"","port":0,"password":"a\tb\u0007"},"account":{"name":"","password":""}})");
  ASSERT_TRUE(ok) << ok.error().display();
  const auto& c = std::get<LoginStatus::Done>(ok->value).credentials;
  EXPECT_EQ(c.server, (Server{.host = "", .port = 0, .password = "a\tb\a"}));
  EXPECT_EQ(c.account, (Account{.name = "", .password = ""}));
}

// Hidden values print as an ellipsis without quotes. Some(…) still tells that a server password is
// set, None that there is none, which keeps the output useful for finding faults.
TEST(LoginDebugForm, HidesPasswordsTheCodeAndThePollId) {
  LoginStarted started{.id = "poll-id-77", .code = "WXYZ-1234", .url = "https://velk.chat/d", .expires_in = 9,
                       .interval = 5};
  EXPECT_EQ(fmt::format("{}", started),
            R"(LoginStarted { id: …, code: …, url: "https://velk.chat/d", expires_in: 9, interval: 5 })");

  Credentials c{.server = Server{.host = "h", .port = 6697, .password = "srv-secret"},
                .account = Account{.name = "ann", .password = "acct-secret"},
                .orgs = {OrgCredentials{.name = "acme",
                                        .server = Server{.host = "o"},
                                        .account = Account{.name = "ann", .password = "org-secret"}}}};
  // Goes through all the nested levels, since a password may sit in the server, in the account and
  // in the account of an org.
  std::string shown = fmt::format("{}", LoginStatus{LoginStatus::Done{c}});
  EXPECT_EQ(shown,
            R"(Done(Credentials { server: Server { host: "h", port: Some(6697), tls: None, password: Some(…) }, )"
            R"(account: Some(Account { name: "ann", password: … }), nick: None, owner: None, realname: None, )"
            R"(account_id: None, orgs: [OrgCredentials { name: "acme", server: Server { host: "o", port: None, )"
            R"(tls: None, password: None }, account: Some(Account { name: "ann", password: … }), nick: None, )"
            R"(owner: None, realname: None }] }))");
  // A default LoginStatus is Pending.
  EXPECT_EQ(fmt::format("{}", LoginStatus{}), "Pending");
  // GoogleTest prints values this way when a comparison fails, so passwords stay out of test
  // output as well.
  EXPECT_EQ(::testing::PrintToString(*c.account),
            R"(Account { name: "ann", password: … })");
}

}  // namespace
}  // namespace velk::proto
