/*
 * Drives the login state machine without a socket: run() collects the opening lines of a
 * Registration, feeds it server lines one by one and gathers what it answers and how it ends. A
 * step can send lines, finish with the registered nick, capabilities and multiline limits, or fail
 * with an error. The tests compare the list of sent lines or pick one by index, so the order of
 * the lines is part of what they check. The opening lines are at indexes 0 to 2 unless a password
 * adds PASS.
 */
#include "velk/irc/registration.hpp"

#include <gtest/gtest.h>

#include "velk/proto/base64.hpp"

namespace velk::irc {
namespace {

using Texts = std::vector<std::string>;
using Err = RegistrationError;

// What one scripted login led to; with neither done nor failed set, the machine was still waiting
// when the script ran out.
struct Outcome {
  Texts sent;  // every line sent, the opening lines first
  std::optional<Registered> done;
  std::optional<RegistrationError> failed;
};

// Takes the machine by value, since start() and handle() move it on. A script line after the end
// is reported as a failure of the test, and one that doesn't parse makes value() throw.
Outcome run(Registration reg, const std::vector<std::string_view>& inbound) {
  Outcome out;
  for (const Line& l : reg.start()) out.sent.push_back(l.to_text());
  for (std::string_view text : inbound) {
    EXPECT_FALSE(out.done || out.failed) << "line after the end: " << text;
    auto step = reg.handle(parse_line(text).value());
    if (auto* s = std::get_if<RegistrationStep::Send>(&step.value))
      for (const Line& l : s->lines) out.sent.push_back(l.to_text());
    if (auto* d = std::get_if<RegistrationStep::Done>(&step.value)) out.done = d->registered;
    if (auto* f = std::get_if<RegistrationStep::Failed>(&step.value)) out.failed = f->error;
  }
  return out;
}

// Nick and user name are both "ana", so a test that sees "ana" can't tell which of the two it came
// from.
Registration plain(std::vector<std::string> caps = {"batch", "message-tags", "draft/multiline"},
                   std::optional<SaslLogin> sasl = std::nullopt, std::optional<std::string> pass = std::nullopt) {
  return Registration("ana", "ana", "Ana", std::move(caps), std::move(pass), std::move(sasl));
}

SaslLogin plain_login(std::string account = "ana", std::string password = "pw") {
  return SaslLogin{SaslLogin::Plain{std::move(account), std::move(password)}};
}

TEST(Registration, OpeningLines) {
  // "Ana" goes out without a colon because the last parameter needs one only when it has spaces or
  // would otherwise be misread; "Ana Lee" below gets it.
  EXPECT_EQ(run(plain(), {}).sent, (Texts{"CAP LS 302", "NICK ana", "USER ana 0 * Ana"}));
  EXPECT_EQ(run(plain({}, std::nullopt, "secret"), {}).sent,
            (Texts{"CAP LS 302", "PASS secret", "NICK ana", "USER ana 0 * Ana"}));
  struct Case {
    std::string realname, sent;
  };
  // Control characters become spaces and the ends are trimmed: the two bytes of U+0085 between two
  // spaces give three spaces, while "\tAna\x07" gives plain "Ana". A name with nothing left falls
  // back to "ana".
  for (const Case& c : {Case{"\tAna\x07", "USER ana 0 * Ana"}, Case{"   ", "USER ana 0 * ana"},
                        Case{"\x01\x1f\x7f", "USER ana 0 * ana"}, Case{"Ana \xC2\x85 B", "USER ana 0 * :Ana   B"},
                        Case{"Ana Lee", "USER ana 0 * :Ana Lee"}}) {
    Registration r("ana", "ana", c.realname, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(r.start().back().to_text(), c.sent);
  }
}

TEST(Registration, NegotiatesCapabilitiesOverSeveralLsLines) {
  // The "*" after LS announces a further line, so the request waits for the second one, which
  // offers "c" and "batch"; "zzz" is in neither and is not requested. The value in "batch=x" is
  // left out of the request.
  auto out = run(plain({"c", "batch", "zzz"}),
                 {"CAP * LS * :a b", "CAP * LS :c batch=x draft/multiline=max-bytes=4096",
                  "CAP * ACK :c batch", ":srv 001 ana_srv :Welcome"});
  EXPECT_EQ(out.sent, (Texts{"CAP LS 302", "NICK ana", "USER ana 0 * Ana", "CAP REQ :c batch", "CAP END"}));
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.done->nick, "ana_srv");
  EXPECT_EQ(out.done->caps, (std::set<std::string>{"batch", "c"}));
  EXPECT_EQ(out.done->multiline, std::nullopt);  // offered, not acknowledged
}

TEST(Registration, MultilineLimitsFromTheOfferedValue) {
  // The limits come from the LS line, as the ACK repeats only the name. The second run offers the
  // capability without a value: it is acknowledged, yet there are no limits.
  auto out = run(plain(), {"CAP * LS :draft/multiline=max-bytes=4096,max-lines=24 batch", "CAP * ACK :draft/multiline batch",
                           "001 ana"});
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.done->multiline, (MultilineLimits{4096, 24}));
  out = run(plain(), {"CAP * LS :draft/multiline batch", "CAP * ACK :draft/multiline", "001"});
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.done->multiline, std::nullopt);
  EXPECT_EQ(out.done->nick, "ana");  // 001 without parameters keeps the nick
}

TEST(Registration, AckWithMinusDisablesACapability) {
  // The second ACK takes back what the first one granted, and the limits go with the capability.
  auto out = run(plain(), {"CAP * LS :draft/multiline=max-bytes=9 batch", "CAP * ACK :draft/multiline batch",
                           "CAP * ACK :-draft/multiline", "001 ana"});
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.done->caps, (std::set<std::string>{"batch"}));
  EXPECT_EQ(out.done->multiline, std::nullopt);
}

TEST(Registration, WithoutSaslOrCapabilities) {
  // No wanted capability is offered, so CAP END follows the list at once, without a CAP REQ. The
  // unasked AUTHENTICATE is answered with an abort and the NAK with another CAP END.
  auto out = run(plain(), {"CAP * LS :away-notify", "AUTHENTICATE +", "CAP * NAK :x", "001 ana"});
  EXPECT_EQ(out.sent, (Texts{"CAP LS 302", "NICK ana", "USER ana 0 * Ana", "CAP END", "AUTHENTICATE *", "CAP END"}));
  ASSERT_TRUE(out.done);
  EXPECT_TRUE(out.done->caps.empty());
  // A server without CAP simply welcomes.
  out = run(plain(), {":srv NOTICE * :hi", "PING :x y", "001 ana"});
  EXPECT_EQ(out.sent.back(), "PONG :x y");
  ASSERT_TRUE(out.done);
}

TEST(Registration, SaslPlainFlow) {
  auto out = run(plain({"message-tags", "batch"}, plain_login()),
                 {"CAP * LS :sasl=PLAIN,EXTERNAL message-tags", "CAP * ACK :message-tags sasl", "AUTHENTICATE +",
                  ":srv 900 ana ana!u@h ana :logged in", ":srv 903 ana :ok", "001 ana"});
  // The length is given because the text holds NUL bytes: 3 + 1 + 3 + 1 + 2 = 10. Without it the
  // string would stop after the first "ana".
  std::string payload = proto::base64::encode(std::string("ana\0ana\0pw", 10));
  // "sasl" is requested after the configured capabilities although the server lists it first. CAP
  // END comes after the 903, since ending the negotiation earlier would let the server finish
  // registration without the login.
  EXPECT_EQ(out.sent, (Texts{"CAP LS 302", "NICK ana", "USER ana 0 * Ana", "CAP REQ :message-tags sasl",
                             "AUTHENTICATE PLAIN", "AUTHENTICATE " + payload, "CAP END"}));
  ASSERT_TRUE(out.done);
  // The mechanism list is not consulted; the failure numeric ends it.
  out = run(plain({}, plain_login()), {"CAP * LS :sasl=EXTERNAL", "CAP * ACK sasl", "AUTHENTICATE +",
                                       ":srv 904 ana :SASL authentication failed"});
  // Index 4 follows the three opening lines and the CAP REQ.
  EXPECT_EQ(out.sent[4], "AUTHENTICATE PLAIN");
  EXPECT_EQ(out.failed, (Err{Err::Sasl{"SASL authentication failed"}}));
  // A challenge PLAIN can't answer is aborted.
  out = run(plain({}, plain_login()), {"CAP * LS sasl", "CAP * ACK sasl", "AUTHENTICATE abc"});
  EXPECT_EQ(out.sent.back(), "AUTHENTICATE *");
}

// With a login configured, registration must not succeed without it. The error says "offers no"
// when "sasl" was never listed, also when the server welcomes without any CAP line, and "refused"
// when it was listed but then rejected, left out of the ACK, taken back with a minus, or overtaken
// by the 001.
TEST(Registration, SaslConfiguredButNotCarriedOutFails) {
  const Err none{Err::Sasl{"the server offers no SASL"}};
  const Err refused{Err::Sasl{"the server refused SASL"}};
  struct Case {
    std::vector<std::string_view> inbound;
    Err want;
  };
  for (const Case& c : {
           Case{{"CAP * LS :batch"}, none},
           Case{{"001 ana"}, none},
           Case{{"CAP * LS :sasl batch", "CAP * NAK :batch sasl"}, refused},
           Case{{"CAP * LS :sasl batch", "CAP * ACK :batch"}, refused},
           Case{{"CAP * LS :sasl batch", "CAP * ACK :batch -sasl"}, refused},
           Case{{"CAP * LS :sasl", "CAP * ACK :sasl", "AUTHENTICATE +", "001 ana"}, refused},
       }) {
    auto out = run(plain({"batch"}, plain_login()), c.inbound);
    EXPECT_EQ(out.failed, c.want) << c.inbound.back();
    EXPECT_FALSE(out.done);
  }
  EXPECT_EQ(none.to_irc_error().display(), "SASL login failed: the server offers no SASL");
}

TEST(Registration, BearerLogins) {
  SaslLogin oauth{SaslLogin::OAuthBearer{"tok"}};
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the 'a' of "auth" is one.
  EXPECT_EQ(sasl_payload(oauth), "n,,\x01" "auth=Bearer tok\x01\x01");
  // Again a counted length for the NUL bytes: 1 + 3 + 1 + 4 = 9.
  EXPECT_EQ(sasl_payload(SaslLogin{SaslLogin::IrcV3Bearer{"jwt1"}}), std::string("\0jwt\0jwt1", 9));
  auto out = run(plain({}, oauth), {"CAP * LS sasl", "CAP * ACK sasl", "AUTHENTICATE +",
                                    "AUTHENTICATE eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0="});
  EXPECT_EQ(out.sent[4], "AUTHENTICATE OAUTHBEARER");
  EXPECT_EQ(out.sent[5], "AUTHENTICATE " + proto::base64::encode(sasl_payload(oauth)));
  EXPECT_EQ(out.sent[6], "AUTHENTICATE AQ==");  // the 0x01 answer to an error challenge
  EXPECT_EQ(SaslLogin{SaslLogin::IrcV3Bearer{"x"}}.mechanism(), "IRCV3BEARER");
}

// A payload goes out in pieces of 400 base64 characters, and a piece shorter than that marks the
// end. 300 bytes give exactly 400 characters, so a lone "+" has to follow; 301 bytes give 404,
// sent as 400 and 4. An empty payload is just the "+".
TEST(Registration, AuthenticateLinesAt400Characters) {
  auto texts = [](std::string_view payload) {
    Texts out;
    for (const Line& l : authenticate_lines(payload)) out.push_back(l.to_text());
    return out;
  };
  std::string b400 = proto::base64::encode(std::string(300, 'x'));  // 400 characters
  ASSERT_EQ(b400.size(), 400u);
  EXPECT_EQ(texts(std::string(300, 'x')), (Texts{"AUTHENTICATE " + b400, "AUTHENTICATE +"}));
  std::string b404 = proto::base64::encode(std::string(301, 'x'));  // 404 characters
  EXPECT_EQ(texts(std::string(301, 'x')), (Texts{"AUTHENTICATE " + b404.substr(0, 400), "AUTHENTICATE " + b404.substr(400)}));
  EXPECT_EQ(texts(""), (Texts{"AUTHENTICATE +"}));
  EXPECT_EQ(texts("a"), (Texts{"AUTHENTICATE YQ=="}));
}

TEST(Registration, NickRetriesAndFailures) {
  // Each 433 adds one underscore to the nick. Five retries are sent, up to "ana_____", and the
  // sixth 433 ends the attempt. The reply's parameters play no part, as the bare "433 *" lines
  // show.
  auto out = run(plain(), {"433 * ana :taken", "433 * ana_ :taken", "433 *", "433 *", "433 *", "433 *"});
  // Skips the three opening lines.
  EXPECT_EQ(Texts(out.sent.begin() + 3, out.sent.end()),
            (Texts{"NICK ana_", "NICK ana__", "NICK ana___", "NICK ana____", "NICK ana_____"}));
  EXPECT_EQ(out.failed, (Err{Err::NickRejected{"ana_____"}}));
  EXPECT_EQ(out.failed->to_irc_error().display(), "nick \"ana_____\" is taken or not allowed");

  struct Case {
    std::vector<std::string_view> inbound;
    Err want;
  };
  // Unlike 433, a 432 or 431 fails at once, and the error names the nick tried last: "ana_" after
  // one retry. The SASL numerics fail the attempt even though no login is configured here. A reply
  // without parameters gives an empty text, not a parse error.
  for (const Case& c : {
           Case{{"433 * ana", "432 * ana_ :bad"}, Err{Err::NickRejected{"ana_"}}},
           Case{{"431 * :No nickname given"}, Err{Err::NickRejected{"ana"}}},
           Case{{"464 * :Password incorrect"}, Err{Err::PasswordRefused{}}},
           Case{{"902 ana :locked"}, Err{Err::Sasl{"locked"}}},
           Case{{"905"}, Err{Err::Sasl{""}}},
           Case{{"906 ana :aborted"}, Err{Err::Sasl{"aborted"}}},
           Case{{"907 ana :already"}, Err{Err::Sasl{"already"}}},
           Case{{"ERROR :Closing link"}, Err{Err::Closed{"Closing link"}}},
           Case{{"ERROR"}, Err{Err::Closed{""}}},
       })
    EXPECT_EQ(run(plain(), c.inbound).failed, c.want) << c.inbound.back();
}

}  // namespace
}  // namespace velk::irc
