/*
 * Checks the settings form in both directions: from_settings fills it from the saved identity or
 * the shared config, and validate turns the typed text into a new identity or into one error with
 * its field. Settings the form does not show are carried over from the current ones, which is why
 * validate takes them. A server equal to the shared one is not stored again. The last test holds
 * the form and the JSON and TOML readers to the same rule for what is accepted.
 */
#include <gtest/gtest.h>

#include "velk/core/config.hpp"
#include "velk/core/toml.hpp"
#include "velk/desktop/settings_form.hpp"
#include "velk/proto/server.hpp"
#include "velk/proto/product.hpp"

using namespace velk::desktop;
using velk::proto::Account;
using velk::proto::Server;

namespace {

// The texts are spelled out here, so a change of wording in the form fails the tests. Only the
// example host is taken from the product constants.
const std::string HOST_MESSAGE =
    "Enter a host name only, such as " + std::string(velk::proto::product::EXAMPLE_IRC_HOST) + ".";
const std::string PORT_MESSAGE = "Enter a port from 1 to 65535.";
const std::string NICK_MESSAGE = "A nick starts with a letter and has only letters, digits, - and _, up to 30.";
const std::string ACCOUNT_MESSAGE = "Enter the account name without tabs or control characters.";
const std::string PASSWORD_MESSAGE = "Enter the password without line breaks.";

// The smallest form that passes, with nothing but a host. Tests change it field by field, so an
// error can be traced to the change.
SettingsForm filled() {
  SettingsForm f;
  f.host = "irc.example";
  return f;
}

}  // namespace

TEST(SettingsFormValidate, Table) {
  struct Case {
    std::string name;
    SettingsForm form;
    // Dereferenced for each row, so a row must name an error; accepted forms are tested elsewhere.
    std::optional<FormError> error;
  };
  // Applies one change to a fresh filled form, so rows cannot affect each other.
  auto with = [](auto change) {
    SettingsForm f = filled();
    change(f);
    return f;
  };
  // Strings with a NUL inside are built with their length, since a plain literal would end at the
  // NUL. The numeric limits are tested just outside: ports 0 and 65536, a nick of 31 letters. The
  // twenty-digit port must be refused, not wrapped round into range.
  std::vector<Case> cases = {
      {"empty host", with([](SettingsForm& f) { f.host = " \t"; }), FormError{"host", "Enter the server's host name."}},
      {"host and port", with([](SettingsForm& f) { f.host = "irc.example:6697"; }), FormError{"host", HOST_MESSAGE}},
      {"scheme", with([](SettingsForm& f) { f.host = "ircs://irc.example"; }), FormError{"host", HOST_MESSAGE}},
      {"inner blank", with([](SettingsForm& f) { f.host = "irc example"; }), FormError{"host", HOST_MESSAGE}},
      {"no-break space", with([](SettingsForm& f) { f.host = "irc\u00a0example"; }), FormError{"host", HOST_MESSAGE}},
      {"control", with([](SettingsForm& f) { f.host = std::string("irc\0x", 5); }), FormError{"host", HOST_MESSAGE}},
      {"port 0", with([](SettingsForm& f) { f.port = "0"; }), FormError{"port", PORT_MESSAGE}},
      {"port -1", with([](SettingsForm& f) { f.port = "-1"; }), FormError{"port", PORT_MESSAGE}},
      {"port +", with([](SettingsForm& f) { f.port = "+"; }), FormError{"port", PORT_MESSAGE}},
      {"port 65536", with([](SettingsForm& f) { f.port = "65536"; }), FormError{"port", PORT_MESSAGE}},
      {"port 4 43", with([](SettingsForm& f) { f.port = "4 43"; }), FormError{"port", PORT_MESSAGE}},
      {"port huge", with([](SettingsForm& f) { f.port = "99999999999999999999"; }), FormError{"port", PORT_MESSAGE}},
      {"nick 31", with([](SettingsForm& f) { f.nick = std::string(31, 'a'); }), FormError{"nick", NICK_MESSAGE}},
      {"nick digit", with([](SettingsForm& f) { f.nick = "1ana"; }), FormError{"nick", NICK_MESSAGE}},
      {"nick dot", with([](SettingsForm& f) { f.nick = "an.a"; }), FormError{"nick", NICK_MESSAGE}},
      {"nick non-ascii", with([](SettingsForm& f) { f.nick = "anä"; }), FormError{"nick", NICK_MESSAGE}},
      {"account without password", with([](SettingsForm& f) { f.account = "ana"; }),
       FormError{"account_password", "Enter the account's password."}},
      {"password without account", with([](SettingsForm& f) { f.account_password = "pw"; }),
       FormError{"account", "Enter the account the password is for."}},
      {"first failure wins", with([](SettingsForm& f) {
         // Host and port are both wrong here. The host is checked first, so its error is the one
         // reported.
         f.host = "";
         f.port = "0";
       }),
       FormError{"host", "Enter the server's host name."}},
      {"account tab", with([](SettingsForm& f) {
         // The password is filled in as well; without it the row could fail for the missing
         // password instead of the tab.
         f.account = "an\ta";
         f.account_password = "pw";
       }),
       FormError{"account", ACCOUNT_MESSAGE}},
      {"account password NUL", with([](SettingsForm& f) {
         f.account = "ana";
         f.account_password = std::string("p\0w", 3);
       }),
       FormError{"account_password", PASSWORD_MESSAGE}},
      {"account password LF", with([](SettingsForm& f) {
         f.account = "ana";
         f.account_password = "pw\n";
       }),
       FormError{"account_password", PASSWORD_MESSAGE}},
      {"server password CR", with([](SettingsForm& f) { f.server_password = "pw\r"; }),
       FormError{"server_password", PASSWORD_MESSAGE}},
      {"port before nick", with([](SettingsForm& f) {
         // Port comes before nick in the order of checks.
         f.port = "x";
         f.nick = "1";
       }),
       FormError{"port", PORT_MESSAGE}},
  };
  DesktopSettings current;
  for (const auto& c : cases) {
    auto r = c.form.validate(current);
    // Must stop the test on success, because the next line reads the error, which exists only
    // after a refusal.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), *c.error) << c.name;
  }
}

TEST(SettingsFormValidate, BuildsTheIdentity) {
  DesktopSettings current;
  SignIn s;
  s.handle = "h";
  // The sign-in and the list of loaded passwords have no field in the form. validate must copy
  // them from the current settings, or saving the form would lose them.
  current.identity.signin = {s};
  current.identity.loaded_passwords = {"server:irc.example"};
  // A plus sign, leading zeros and outer blanks all read as 443. An empty port is stored as unset,
  // and 65535 is the highest one accepted.
  for (auto [text, port] : std::vector<std::pair<std::string, std::optional<std::uint16_t>>>{
           {"+443", 443}, {"0443", 443}, {" 443 ", 443}, {"", std::nullopt}, {"65535", 65535}}) {
    SettingsForm f = filled();
    f.host = "  irc.example \n";
    f.port = text;
    f.nick = " ana ";
    f.account = " acct ";
    // Passwords are not trimmed: three blanks count as a password and are kept as they are, while
    // host, nick and account lose their outer blanks.
    f.account_password = "   ";
    f.tls = false;
    f.telemetry = false;
    f.compact = true;
    f.notifications.asked = true;
    auto r = f.validate(current);
    ASSERT_TRUE(r) << text;
    ASSERT_TRUE(r->server);
    EXPECT_EQ(*r->server, (Server{"irc.example", port, false, std::nullopt})) << text;
    EXPECT_EQ(r->nick, "ana");
    EXPECT_EQ(r->account, (Account{"acct", "   "}));
    EXPECT_EQ(r->telemetry, false);
    EXPECT_TRUE(r->compact);
    EXPECT_TRUE(r->notifications.asked);
    EXPECT_EQ(r->signin, current.identity.signin);
    EXPECT_EQ(r->loaded_passwords, current.identity.loaded_passwords);
  }
  // Fields left at their defaults are stored as unset, not as values: the server keeps its host
  // alone, without port, tls or password.
  auto defaults = filled().validate(current);
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->nick);
  EXPECT_FALSE(defaults->account);
  EXPECT_FALSE(defaults->telemetry);
  EXPECT_EQ(*defaults->server, (Server{"irc.example", std::nullopt, std::nullopt, std::nullopt}));
}

// As long as the form says the same as the shared config, no server goes into the identity, so
// later changes to the config still apply.
TEST(SettingsFormValidate, ASharedServerIsNotCopied) {
  DesktopSettings current;
  velk::core::Settings config;
  config.server = Server{"irc.example", 6697, std::nullopt, std::nullopt};
  current.settings = config;
  SettingsForm f = SettingsForm::from_settings(current);
  EXPECT_EQ(f.host, "irc.example");
  EXPECT_EQ(f.port, "6697");
  auto same = f.validate(current);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->server);
  f.port = "";
  EXPECT_FALSE(f.validate(current)->server);  // 6697 either way
  // Turning tls off makes the server differ from the shared one, so a full copy is stored. Its
  // port stays unset because the field is empty.
  f.tls = false;
  auto off = f.validate(current);
  ASSERT_TRUE(off->server);
  EXPECT_EQ(off->server->tls, false);
  EXPECT_EQ(off->server->port, std::nullopt);
  // With tls back on, the password is the only difference, and it is enough for a copy.
  f.tls = true;
  f.server_password = "pw";
  EXPECT_TRUE(f.validate(current)->server);
}

// The own server replaces the shared one as a whole, not field by field: tls false and the
// password "cp" from the config do not show through where the own server leaves them open.
TEST(SettingsFormFromSettings, FillsFromDesktopThenConfig) {
  DesktopSettings none;
  SettingsForm empty = SettingsForm::from_settings(none);
  EXPECT_EQ(empty.host, "");
  EXPECT_EQ(empty.port, "");
  EXPECT_TRUE(empty.tls);
  EXPECT_TRUE(empty.telemetry);

  DesktopSettings current;
  velk::core::Settings config;
  config.server = Server{"shared", 7000, false, "cp"};
  current.settings = config;
  current.identity.server = Server{"own", 0, std::nullopt, ""};
  current.identity.account = Account{"ana", "apw"};
  current.identity.nick = "ana";
  current.identity.telemetry = false;
  SettingsForm f = SettingsForm::from_settings(current);
  EXPECT_EQ(f.host, "own");
  // A saved port of 0 is shown as it is and then refused, so the user has to clear or correct it
  // before saving.
  EXPECT_EQ(f.port, "0");
  EXPECT_TRUE(f.tls);
  EXPECT_EQ(f.server_password, "");
  EXPECT_EQ(f.account, "ana");
  EXPECT_EQ(f.account_password, "apw");
  EXPECT_FALSE(f.telemetry);
  auto refused = f.validate(current);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().field, "port");
  f.port = "";
  auto saved = f.validate(current);
  ASSERT_TRUE(saved);
  // An empty password is saved as unset, although the stored server held an empty string.
  EXPECT_EQ(saved->server->password, std::nullopt);

  // Without an own server, host, tls and password all come from the config.
  current.identity.server.reset();
  EXPECT_EQ(SettingsForm::from_settings(current).host, "shared");
  EXPECT_FALSE(SettingsForm::from_settings(current).tls);
  EXPECT_EQ(SettingsForm::from_settings(current).server_password, "cp");
}

// The form refuses what the server and account readers refuse, by the same
// rule: what the form lets through reads back from desktop.toml and from the
// sign-in reply, and what it refuses neither reader takes.
TEST(SettingsFormValidate, RefusesWhatTheReadersRefuse) {
  struct Case {
    std::string account, account_password, server_password;
    // The field the form must name, or empty if the form and the readers all accept the row.
    std::optional<std::string> field;
  };
  // Passwords may hold a tab or a bell character, but no CR, LF or NUL; account names may hold no
  // control character of the kinds tried here. The literals are split after \x7f and \x1b because
  // the letter a that follows is a hex digit and would join the escape.
  const Case cases[] = {
      {"ana", "pw", "sp", std::nullopt},
      {"an\x7f" "a", "pw", "", "account"},
      {"an\x1b" "a", "pw", "", "account"},
      {"ana", "p\tw\x07", "s\tp", std::nullopt},
      {"ana", "p\rw", "", "account_password"},
      {"ana", "pw", std::string("s\0p", 3), "server_password"},
      {"ana", "pw", "sp\n", "server_password"},
  };
  DesktopSettings current;
  for (const auto& c : cases) {
    SettingsForm f = filled();
    f.account = c.account;
    f.account_password = c.account_password;
    f.server_password = c.server_password;
    auto r = f.validate(current);
    // Built from the raw input, for comparison with what the form returns when it accepts the row.
    Server server{"irc.example", std::nullopt, std::nullopt, c.server_password};
    Account account{c.account, c.account_password};
    namespace json = velk::proto::json;
    std::string server_json = R"({"host":"irc.example","password":)";
    // Writes the value as a JSON string with its escapes, so a control character reaches the
    // reader as part of the value and does not break the text around it. The closing brace is
    // added when the text is read.
    json::write_string(server_json, c.server_password);
    std::string account_json = R"({"name":)";
    json::write_string(account_json, c.account);
    account_json += R"(,"password":)";
    json::write_string(account_json, c.account_password);
    auto from_json_server = json::read_text<Server>(server_json + "}");
    auto from_json_account = json::read_text<Account>(account_json + "}");
    // The tables are filled in code, not parsed from text, so a refusal comes from the reader's
    // own rule and not from TOML syntax.
    velk::core::toml::Table t;
    t.set("host", "irc.example");
    t.set("password", c.server_password);
    auto from_toml_server = velk::core::read_server(velk::core::toml::Value(t));
    velk::core::toml::Table a;
    a.set("name", c.account);
    a.set("password", c.account_password);
    auto from_toml_account = velk::core::read_account(velk::core::toml::Value(a), true);
    // Only the reader of the refused field should fail. An empty field compares unequal to each
    // name, so both flags are true for an accepted row.
    const bool server_ok = c.field != "server_password";
    const bool account_ok = c.field != "account" && c.field != "account_password";
    EXPECT_EQ(bool(from_json_server), server_ok) << c.server_password;
    EXPECT_EQ(bool(from_toml_server), server_ok) << c.server_password;
    EXPECT_EQ(bool(from_json_account), account_ok) << c.account;
    EXPECT_EQ(bool(from_toml_account), account_ok) << c.account;
    if (!c.field) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->account, account);
      EXPECT_EQ(r->server, server);
    } else {
      ASSERT_FALSE(r) << *c.field;
      EXPECT_EQ(r.error().field, *c.field);
    }
    // Both readers give the same text for the same refusal.
    if (!server_ok) {
      EXPECT_EQ(from_json_server.error().message, from_toml_server.error().message);
    }
    if (!account_ok) {
      EXPECT_EQ(from_json_account.error().message, from_toml_account.error().message);
    }
  }
}
