/*
 * Checks how an IRC connection config is derived from the desktop settings. Each test fills a
 * DesktopSettings, by hand or from base(), varies the fields in question and compares what
 * irc_config_from_settings returns. The result is empty when neither the user's own identity nor
 * the shared settings name a server.
 */
#include "velk/desktop/irc_config.hpp"

#include <gtest/gtest.h>

namespace velk::desktop {
namespace {

// An empty optional means "not set", which lets a test tell a default from a value that was given.
proto::Server server(std::string host, std::optional<std::uint16_t> port = std::nullopt,
                     std::optional<bool> tls = std::nullopt, std::optional<std::string> password = std::nullopt) {
  return proto::Server{std::move(host), port, tls, std::move(password)};
}

// The name has capitals and a space so that the derived nick differs visibly from it.
DesktopSettings base() {
  DesktopSettings s;
  s.user = "Jane Doe";
  s.identity.server = server("irc.example.org");
  return s;
}

TEST(IrcConfigFromSettings, ServerPrecedenceAndDefaults) {
  DesktopSettings s;
  s.user = "jane";
  EXPECT_EQ(irc_config_from_settings(s), std::nullopt);  // no server anywhere

  s.settings.emplace();
  s.settings->server = server("shared.example.org", 6667, false, "shared-pw");
  auto c = irc_config_from_settings(s);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "shared.example.org");
  EXPECT_EQ(c->port, 6667);
  EXPECT_FALSE(c->tls);
  EXPECT_EQ(c->server_password, "shared-pw");

  // The user's own server replaces the shared one as a whole: port 6667, the disabled TLS and the
  // password do not carry over, and the unset fields become 6697, TLS on and no password.
  s.identity.server = server("own.example.org");
  c = irc_config_from_settings(s);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "own.example.org");
  EXPECT_EQ(c->port, 6697);
  EXPECT_TRUE(c->tls);
  EXPECT_EQ(c->server_password, std::nullopt);
  EXPECT_EQ(c->sasl, std::nullopt);
  // The order counts too: the base capabilities come first, then the extra ones.
  std::vector<std::string> caps(irc::BASE_CAPS.begin(), irc::BASE_CAPS.end());
  for (auto& extra : irc::requested_caps()) caps.push_back(extra);
  EXPECT_EQ(c->caps, caps);
}

TEST(IrcConfigFromSettings, Nick) {
  struct Case {
    std::optional<std::string> nick;
    std::string want;
  };
  // A missing, empty or blank nick falls back to the user name: "Jane Doe" is lower-cased and its
  // space becomes a hyphen, giving "jane-doe".
  for (const Case& c : {Case{std::nullopt, "jane-doe"}, Case{"", "jane-doe"}, Case{" \t", "jane-doe"},
                        Case{"jd", "jd"}}) {
    DesktopSettings s = base();
    s.identity.nick = c.nick;
    auto config = irc_config_from_settings(s);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->nick, c.want);
    EXPECT_EQ(config->user, c.want);
    EXPECT_EQ(config->realname, c.want);
  }
}

TEST(IrcConfigFromSettings, SaslAndRealName) {
  SignIn signin;
  signin.handle = "jane@example";
  signin.account = true;
  signin.realname = "Jane Q. Doe";
  struct Case {
    bool with_signin;
    bool account_flag;
    std::optional<std::string> passphrase;
    bool with_account;
    std::optional<irc::SaslCredentials> want;
  };
  const irc::SaslCredentials from_signin{"jane@example", "phrase"};
  const irc::SaslCredentials from_account{"jane", "account-pw"};
  // The sign-in supplies the credentials only when its account flag is set and the passphrase is
  // not empty. Otherwise the account does, and with neither there is no SASL. In the fourth case
  // the phrase is present but the flag is off, so "jane" with "account-pw" wins.
  for (const Case& c : {
           Case{true, true, "phrase", true, from_signin},
           Case{true, true, std::nullopt, true, from_account},
           Case{true, true, "", true, from_account},
           Case{true, false, "phrase", true, from_account},
           Case{true, true, std::nullopt, false, std::nullopt},
           Case{false, false, "phrase", true, from_account},
           Case{false, false, std::nullopt, false, std::nullopt},
       }) {
    DesktopSettings s = base();
    if (c.with_signin) {
      s.identity.signin.push_back(signin);
      // Changes the copy in the settings; the shared `signin` keeps its flag for the next case.
      s.identity.signin.back().account = c.account_flag;
    }
    s.passphrase = c.passphrase;
    if (c.with_account) s.identity.account = proto::Account{"jane", "account-pw"};
    auto config = irc_config_from_settings(s);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->sasl, c.want);
    // The real name comes from the sign-in even where its credentials are passed over.
    EXPECT_EQ(config->realname, c.with_signin ? "Jane Q. Doe" : "jane-doe");
  }
}

}  // namespace
}  // namespace velk::desktop
