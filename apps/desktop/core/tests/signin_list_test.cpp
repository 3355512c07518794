/*
 * Checks the stored sign-ins: how they are read from TOML and written back, how one becomes a
 * connection, and how logins and removals change the list. The list itself holds no passphrases;
 * those lie in a secret store under the key handle@host. FakeStore takes the place of that store,
 * and its values, recorded calls and failure switches let a test see each access and make it fail.
 * One organisation has at most one entry as long as the list is changed through these functions.
 */
#include <gtest/gtest.h>

#include "fake_store.hpp"
#include "support/temp_dir.hpp"
#include "velk/desktop/signin_list.hpp"
#include "velk/irc/config.hpp"

using namespace velk::desktop;
namespace toml = velk::core::toml;
using velk::proto::Account;
using velk::proto::Credentials;
using velk::proto::OrgCredentials;
using velk::proto::Server;
using velk::testing::FakeStore;
using velk::testing::ScopedEnv;

namespace {

// Uses the handle as the nick too and leaves port, TLS and server password unset. With account
// true the sign-in counts on a passphrase in the store.
SignIn sign_in(std::string handle, std::string host, bool account = true) {
  SignIn s;
  s.handle = handle;
  s.nick = handle;
  s.account = account;
  s.web = "https://w";
  s.server.host = std::move(host);
  return s;
}

// Returns whatever stands under "signin", be it a table, an array of tables or a bare string, as a
// copy, since the document ends with the function. The text must parse and hold that key, as the
// last line dereferences both. ASSERT can't be used in a function that returns a value.
toml::Value signin_value(const std::string& text) {
  auto doc = toml::parse(text);
  EXPECT_TRUE(doc) << doc.error().display();
  return *doc->find("signin");
}

// Puts the written value back under its key, so that tests can compare the whole text of a file.
std::string written(const std::vector<SignIn>& list) {
  toml::Table doc;
  doc.set("signin", write_signins(list));
  return toml::write(doc);
}

}  // namespace

TEST(SignInShape, ReadsOneOrManyAndWritesThemBack) {
  const std::string one =
      "[signin]\nhandle = \"ana\"\nnick = \"ana\"\naccount = true\nweb = \"https://w\"\nserver = { host = "
      "\"acme.irc.velk.chat\", port = 6697 }\nrealname = \"\"\n";
  auto list = read_signins(signin_value(one));
  ASSERT_TRUE(list) << list.error().display();
  ASSERT_EQ(list->size(), 1u);
  // An empty real name is still a set one: it is read as "" and written out again, whereas a
  // missing one stays missing, as checked further below.
  EXPECT_EQ((*list)[0].realname, "");
  EXPECT_EQ(written(*list), one);

  const std::string two =
      "[[signin]]\nhandle = \"a\"\nnick = \"a\"\naccount = false\nweb = \"w\"\nserver = { host = \"h1\" }\n\n"
      "[[signin]]\nhandle = \"b\"\nnick = \"b\"\naccount = true\nweb = \"w\"\nserver = { host = \"h2\", tls = false "
      "}\n";
  auto pair = read_signins(signin_value(two));
  ASSERT_TRUE(pair);
  ASSERT_EQ(pair->size(), 2u);
  EXPECT_EQ((*pair)[1].handle, "b");
  EXPECT_EQ((*pair)[1].server.tls, false);
  // The text comes back byte for byte, so the tls = false of the second entry survives and the
  // first gains no tls key.
  EXPECT_EQ(written(*pair), two);

  // A list of one is written as a plain [signin] table even if it was read from an array of
  // tables.
  auto single = read_signins(signin_value(
      "[[signin]]\nhandle = \"a\"\nnick = \"a\"\naccount = false\nweb = \"w\"\nserver = { host = \"h1\" }\n"));
  ASSERT_TRUE(single);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(written(*single).rfind("[signin]\n", 0), 0u);
  EXPECT_EQ(written(*single).find("realname"), std::string::npos);

  // The first lacks the account key, the second has a key nobody knows, and the third is a string
  // where a table or a list is due. All three fail with the same message, because it only says
  // that neither shape fits.
  for (std::string bad : {std::string("[signin]\nhandle = \"a\"\nnick = \"a\"\nweb = \"w\"\nserver = { host = \"h\" }\n"),
                          std::string("[signin]\nhandle = \"a\"\nnick = \"a\"\naccount = true\nweb = \"w\"\nserver = "
                                      "{ host = \"h\" }\nextra = 1\n"),
                          std::string("signin = \"ana\"\n")}) {
    auto r = read_signins(signin_value(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, "data did not match any variant of untagged enum Shape");
  }
}

TEST(SignInConfig, BuildsTheConnection) {
  FakeStore store;
  // Without an account no passphrase is needed, so the store must not be touched at all. The port,
  // TLS and the real name are not set here and take their defaults.
  SignIn s = sign_in("ana", "acme.irc.velk.chat", false);
  auto c = s.connection_config(store);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "acme.irc.velk.chat");
  EXPECT_EQ(c->port, 6697);
  EXPECT_TRUE(c->tls);
  EXPECT_EQ(c->user, "ana");
  EXPECT_EQ(c->realname, "ana");
  EXPECT_FALSE(c->sasl);
  EXPECT_FALSE(c->server_password);
  EXPECT_TRUE(store.calls.empty());

  s.realname = "Ana B";
  s.server.port = 7000;
  s.server.tls = false;
  s.server.password = "srv";
  s.account = true;
  store.values["ana@acme.irc.velk.chat"] = "pp";
  c = s.connection_config(store);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->realname, "Ana B");
  EXPECT_EQ(c->port, 7000);
  EXPECT_FALSE(c->tls);
  EXPECT_EQ(c->server_password, "srv");
  ASSERT_TRUE(c->sasl);
  EXPECT_EQ(c->sasl->account, "ana");
  EXPECT_EQ(c->sasl->password, "pp");

  // A passphrase that is missing and one that can't be read are different errors. The first asks
  // the user to sign in again; the second, with the store locked, says only that it can't be read
  // now.
  store.values.clear();
  auto gone = s.connection_config(store);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "the passphrase for ana@acme.irc.velk.chat is gone: sign in again");
  EXPECT_EQ(gone.error().debug(), "PassphraseGone { key: \"ana@acme.irc.velk.chat\" }");

  store.fail_reads = true;
  auto unavailable = s.connection_config(store);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().to_error().display(),
            "the passphrase for ana@acme.irc.velk.chat can't be read now: the system's secret store: locked");
  EXPECT_EQ(unavailable.error().debug(), "PassphraseUnavailable { key: \"ana@acme.irc.velk.chat\" }");
}

TEST(SignInList, UpsertFindAndRemove) {
  std::vector<SignIn> list{sign_in("a", "one.irc.velk.chat"), sign_in("b", "two.irc.velk.chat")};
  // The entry is matched by its server and not by its handle: "c" takes the place of "a" at index
  // 0, while "d" with a new host goes to the end.
  upsert_sign_in(list, sign_in("c", "one.irc.velk.chat"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].handle, "c");
  upsert_sign_in(list, sign_in("d", "three.irc.velk.chat"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].handle, "d");
  ASSERT_NE(find_sign_in(list, "two"), nullptr);
  EXPECT_EQ(find_sign_in(list, "two")->handle, "b");
  EXPECT_EQ(find_sign_in(list, "nine"), nullptr);

  FakeStore store;
  // False is a proper result, nothing to remove, and is reached without a call to the store. A
  // failing store gives an error instead, as at the end of this test.
  EXPECT_EQ(remove_sign_in(list, "nine", store), false);
  EXPECT_TRUE(store.calls.empty());

  // Two sign-ins of one organisation (a hand-edited file) both go.
  list.push_back(sign_in("e", "two.irc.velk.chat", false));
  EXPECT_EQ(remove_sign_in(list, "two", store), true);
  // Only "b" had an account, so one passphrase is deleted although two entries go.
  EXPECT_EQ(store.calls, std::vector<std::string>{"delete b@two.irc.velk.chat"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(find_sign_in(list, "two"), nullptr);

  // If the passphrase can't be deleted, the entry stays in the list, so it isn't forgotten while
  // its secret is still stored.
  store.fail_writes = true;
  auto failed = remove_sign_in(list, "one", store);
  ASSERT_FALSE(failed);
  EXPECT_EQ(list.size(), 2u);
}

TEST(AddLoginSignins, TurnsALoginIntoSignIns) {
  FakeStore store;
  Credentials top;
  top.server = Server{"acme.irc.velk.chat", std::nullopt, std::nullopt, std::nullopt};
  top.account = Account{"ana", "pass1"};
  auto single = add_login_signins(top, "https://w", store);
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0].handle, "ana");
  EXPECT_EQ((*single)[0].nick, "ana");
  EXPECT_TRUE((*single)[0].account);
  EXPECT_EQ((*single)[0].web, "https://w");
  EXPECT_EQ(store.values["ana@acme.irc.velk.chat"], "pass1");

  for (std::string name : {"", ".x", "a/b", "a\\b"}) {
    FakeStore untouched;
    Credentials c = top;
    // The good organisation comes first on purpose of the check: its passphrase would already be
    // stored if the names weren't all looked at before the first write.
    c.orgs = {OrgCredentials{"fine", top.server, top.account, {}, {}, {}},
              OrgCredentials{name, top.server, top.account, {}, {}, {}}};
    auto r = add_login_signins(c, "https://w", untouched);
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(std::holds_alternative<SignInError::Login>(r.error().value));
    EXPECT_NE(r.error().text().find("named an organisation"), std::string::npos);
    EXPECT_TRUE(untouched.calls.empty()) << name;
  }

  Credentials anonymous;
  anonymous.server.host = "h";
  {
    // A login without nick or account takes its handle from the user name, in lower case and with
    // a dash for each character that doesn't fit. The "ë" is two bytes in UTF-8 but gives one
    // dash, and the space gives the other.
    ScopedEnv user("USER", "Zoë Smith");
    auto r = add_login_signins(anonymous, "w", store);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].handle, "zo--smith");
    EXPECT_EQ((*r)[0].nick, "zo--smith");
    EXPECT_FALSE((*r)[0].account);
  }
  {
    ScopedEnv user("USER", std::nullopt);
    auto r = add_login_signins(anonymous, "w", store);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].handle, "velk");
  }

  Credentials two_orgs = top;
  // The first and the third share a host, so the later one takes the earlier one's place at index
  // 0 and two sign-ins remain. The second has no account and uses its nick as the handle.
  two_orgs.orgs = {OrgCredentials{"first", Server{"x.irc.velk.chat", {}, {}, {}}, Account{"a1", "p1"}, {}, {}, {}},
                   OrgCredentials{"other", Server{"y.irc.velk.chat", {}, {}, {}}, std::nullopt, "nn", {}, {}},
                   OrgCredentials{"second", Server{"x.irc.velk.chat", {}, {}, {}}, Account{"a2", "p2"}, {}, {}, "R"}};
  auto r = add_login_signins(two_orgs, "w", store);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].handle, "a2");
  EXPECT_EQ((*r)[0].realname, "R");
  EXPECT_EQ((*r)[1].handle, "nn");
  // The passphrase of the replaced sign-in was stored on the way and is still there.
  EXPECT_EQ(store.values["a1@x.irc.velk.chat"], "p1");

  store.fail_writes = true;
  auto failed = add_login_signins(top, "w", store);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_error().display(), "the account's passphrase: the system's secret store: refused");
}
