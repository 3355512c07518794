/*
 * Checks how a home directory's settings are loaded, saved, shown and refused, with real files in
 * a temporary directory and a fake password store. A typical test writes desktop.toml or
 * config.toml by hand, loads the home, changes the identity it got and saves it again. The file
 * then holds everything but the passwords, which go to the store under keys made from the account
 * or server. The outcome of a load matters to later saves: a failed one blocks them, and a good
 * one records which passwords a save may delete.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_store.hpp"
#include "support/temp_dir.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/state.hpp"

namespace fs = std::filesystem;
using namespace velk::desktop;
using velk::proto::Account;
using velk::proto::Server;
using velk::testing::FakeStore;
using velk::testing::mode_of;
using velk::testing::read_text;
using velk::testing::ScopedEnv;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

class DesktopFile : public ::testing::Test {
 protected:
  // With this mask a plainly created file would be 0644 and a directory 0755, so the 0600 and 0700
  // expected below have to come from the save itself.
  void SetUp() override { ::umask(022); }
  fs::path home() const { return dir / "home"; }
  fs::path file() const { return desktop_path(home()); }
  // Creates the home first, because the fixture starts without one, and replaces any earlier text
  // of the file.
  void put(const std::string& text) {
    fs::create_directories(home());
    write_text(file(), text);
  }
  // A failed load is recorded but doesn't end the test; the caller goes on with default settings.
  DesktopSettings load_ok() {
    auto r = load_settings(home(), store);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : DesktopSettings{};
  }
  // Returns an empty string when the load unexpectedly succeeds, so a search for the message then
  // fails as well.
  std::string load_error() {
    auto r = load_settings(home(), store);
    EXPECT_FALSE(r);
    return r ? std::string() : r.error().display();
  }
  TempDir dir;
  FakeStore store;
};

// Builds a sign-in whose nick equals its handle and whose server has only a host; tests that need
// a server password set it afterwards.
SignIn sign_in(std::string handle, std::string host) {
  SignIn s;
  s.handle = handle;
  s.nick = handle;
  s.account = true;
  s.web = "https://w";
  s.server.host = std::move(host);
  return s;
}

}  // namespace

// Loading must not create the home. An empty file and a default identity stand for each other in
// both directions: one loads as the other and is written as the other.
TEST_F(DesktopFile, MissingAndEmptyFilesGiveDefaults) {
  auto none = load_ok();
  EXPECT_EQ(none.identity, Identity{});
  EXPECT_FALSE(none.settings);
  EXPECT_FALSE(fs::exists(home()));
  put("");
  EXPECT_EQ(load_ok().identity, Identity{});
  EXPECT_EQ(write_identity(Identity{}), "");
}

TEST_F(DesktopFile, PasswordsGoToTheStoreAndComeBack) {
  Identity id;
  id.nick = "ana";
  id.account = Account{"ana", "acct-pass"};
  id.server = Server{"irc.example", 6697, false, "srv-pass"};
  SignIn s = sign_in("ana", "acme.irc.velk.chat");
  s.server.password = "signin-pass";
  id.signin = {s};
  ASSERT_TRUE(save_identity(home(), id, store));
  // The key tells what the password belongs to: the account's name, the server's host, or
  // handle@host for the server of a sign-in.
  EXPECT_EQ(store.values["account:ana"], "acct-pass");
  EXPECT_EQ(store.values["server:irc.example"], "srv-pass");
  EXPECT_EQ(store.values["signin-server:ana@acme.irc.velk.chat"], "signin-pass");
  std::string text = read_text(file());
  // All three passwords end in "pass", so searching for that with a closing quote after it covers
  // each of them, and the first search covers the key names.
  EXPECT_EQ(text.find("password"), std::string::npos) << text;
  EXPECT_EQ(text.find("pass\""), std::string::npos) << text;
  EXPECT_EQ(mode_of(home()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  auto loaded = load_ok();
  // The two compare equal although id's own record of loaded passwords was never filled here, so
  // that record doesn't count in the comparison.
  EXPECT_EQ(loaded.identity, id);
  EXPECT_EQ(loaded.identity.loaded_passwords.size(), 3u);

  // A password the file still holds is used and moves to the store.
  put("[account]\nname = \"bo\"\npassword = \"in-file\"\n");
  loaded = load_ok();
  EXPECT_EQ(loaded.identity.account, (Account{"bo", "in-file"}));
  ASSERT_TRUE(save_identity(home(), loaded.identity, store));
  EXPECT_EQ(store.values["account:bo"], "in-file");
  EXPECT_EQ(read_text(file()), "[account]\nname = \"bo\"\n");
  // The passwords of the earlier keys, no longer used, were found by the
  // first load only; this identity did not load them, so they stay.
  EXPECT_TRUE(store.values.contains("server:irc.example"));
}

// The file is opened up to 0644 before the save, which must tighten a file that already exists and
// not just one it creates. The text itself stays the same.
TEST_F(DesktopFile, ExistingFileEndsAtOwnerOnly) {
  put("compact = true\n");
  ::chmod(file().c_str(), 0644);
  ASSERT_TRUE(save_identity(home(), load_ok().identity, store));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(read_text(file()), "compact = true\n");
}

// A single [signin] table without a nick or server takes them from the top level, here "ann" and
// irc.example, while the top-level values stay where they are.
TEST_F(DesktopFile, LegacyStep) {
  const std::string signin = "[signin]\nhandle = \"h\"\naccount = false\nweb = \"w\"\n";
  put("nick = \"ann\"\n[server]\nhost = \"irc.example\"\n" + signin);
  auto loaded = load_ok();
  ASSERT_EQ(loaded.identity.signin.size(), 1u);
  EXPECT_EQ(loaded.identity.signin[0].nick, "ann");
  EXPECT_EQ(loaded.identity.signin[0].server.host, "irc.example");
  EXPECT_EQ(loaded.identity.nick, "ann");
  ASSERT_TRUE(loaded.identity.server);

  // With no nick at the top level either, the handle "h" becomes the nick.
  put("[server]\nhost = \"irc.example\"\n" + signin);
  EXPECT_EQ(load_ok().identity.signin[0].nick, "h");

  // The sign-in's own nick wins over the top-level "ann".
  put("nick = \"ann\"\n[server]\nhost = \"irc.example\"\n[signin]\nhandle = \"h\"\nnick = \"own\"\naccount = false\nweb = \"w\"\n");
  EXPECT_EQ(load_ok().identity.signin[0].nick, "own");

  // The sign-in's own server wins in the same way: "own" is kept and "top" isn't copied in.
  put("nick = \"ann\"\n[server]\nhost = \"top\"\n[signin]\nhandle = \"h\"\nnick = \"n\"\naccount = false\nweb = "
      "\"w\"\nserver = { host = \"own\" }\n");
  EXPECT_EQ(load_ok().identity.signin[0].server.host, "own");

  // The [[signin]] list gets no such filling in, so an entry that lacks a nick and a server is
  // refused although the top level has both.
  put("nick = \"ann\"\n[server]\nhost = \"top\"\n[[signin]]\nhandle = \"h\"\naccount = false\nweb = \"w\"\n");
  EXPECT_NE(load_error().find("untagged enum Shape"), std::string::npos);

  // A handle can't be filled in from anywhere, so even the single table fails without one.
  put("[signin]\naccount = false\nweb = \"w\"\n");
  EXPECT_NE(load_error().find("untagged enum Shape"), std::string::npos);
}

TEST_F(DesktopFile, Notifications) {
  Identity id;
  id.notifications.asked = true;
  // One value that differs from the defaults brings out the whole table, including the switches
  // that still have their default.
  EXPECT_EQ(write_identity(id),
            "[notifications]\nmentions = true\ndirect = true\noverlaps = true\npushes = true\nmessages = true\n"
            "muted = []\nwatched = []\nasked = true\n");
  // Keys left out of the table keep their defaults. The list becomes a set, so "#b", "#a", "#b" is
  // written back sorted and without the repeat.
  put("[notifications]\nmentions = false\nmuted = [\"#b\", \"#a\", \"#b\"]\n");
  auto loaded = load_ok();
  EXPECT_FALSE(loaded.identity.notifications.mentions);
  EXPECT_TRUE(loaded.identity.notifications.direct);
  EXPECT_FALSE(loaded.identity.notifications.asked);
  EXPECT_EQ(loaded.identity.notifications.muted, (std::set<std::string>{"#a", "#b"}));
  EXPECT_NE(write_identity(loaded.identity).find("muted = [\"#a\", \"#b\"]\n"), std::string::npos);
  EXPECT_TRUE(Prefs{}.is_default());
  EXPECT_FALSE(loaded.identity.notifications.is_default());

  // A string instead of a list, a number inside the list and an unknown key each fail the whole
  // load with an error that names the file, instead of falling back to defaults.
  for (std::string bad : {"[notifications]\nmuted = \"#a\"\n", "[notifications]\nmuted = [1]\n",
                          "[notifications]\nloud = true\n"}) {
    put(bad);
    EXPECT_NE(load_error().find("reading " + file().string()), std::string::npos) << bad;
  }
}

TEST_F(DesktopFile, KeysAndOrder) {
  put("theme = \"dark\"\n");
  std::string e = load_error();
  // Searching backwards from position 0 can only match at the start, so this compares the
  // beginning of the message and leaves its end open.
  EXPECT_EQ(e.rfind("reading " + file().string() + ": unknown field `theme`, expected one of `nick`, `account`, "
                    "`server`, `signin`, `notifications`, `telemetry`, `compact`",
                    0),
            0u)
      << e;
  Identity id;
  // Telemetry has three states: false is written, and unset is not. Compact has two, and its false
  // is the default, so it leaves no line.
  id.telemetry = false;
  EXPECT_EQ(write_identity(id), "telemetry = false\n");
  id.telemetry.reset();
  id.compact = false;
  EXPECT_EQ(write_identity(id), "");
  id.nick = "n";
  id.compact = true;
  id.telemetry = true;
  id.server = Server{"h", std::nullopt, std::nullopt, std::nullopt};
  id.account = Account{"a", ""};
  id.signin = {sign_in("x", "y")};
  // Plain keys come before the tables, since in TOML a key after a table header would belong to
  // that table. The lone sign-in is written as one [signin] table with its server inline, and the
  // account's empty password leaves no trace.
  EXPECT_EQ(write_identity(id),
            "nick = \"n\"\ntelemetry = true\ncompact = true\n\n[account]\nname = \"a\"\n\n[server]\nhost = \"h\"\n\n"
            "[signin]\nhandle = \"x\"\nnick = \"x\"\naccount = true\nweb = \"https://w\"\nserver = { host = \"y\" }\n");
}

// A broken config.toml fails the load even when there is no desktop.toml. A good one ends up in
// settings, apart from the identity.
TEST_F(DesktopFile, ConfigErrorsFailTheLoad) {
  fs::create_directories(home());
  write_text(home() / "config.toml", "[server\nhost = 1\n");
  EXPECT_EQ(load_error().rfind("reading " + (home() / "config.toml").string() + ": ", 0), 0u);
  write_text(home() / "config.toml", "[server]\nhost = \"irc.example\"\n");
  auto loaded = load_ok();
  ASSERT_TRUE(loaded.settings);
  EXPECT_EQ(loaded.settings->server.host, "irc.example");
  // This byte is not valid UTF-8, so the failure comes before there is any text to parse; only the
  // file's name is expected in the message.
  write_text(home() / "config.toml", "\xff");
  EXPECT_EQ(load_error().rfind("reading " + (home() / "config.toml").string(), 0), 0u);
}

TEST_F(DesktopFile, AFailedLoadBlocksSavesUntilALoadSucceeds) {
  Identity id;
  id.nick = "keep";
  ASSERT_TRUE(save_identity(home(), id, store));
  const std::string good = read_text(file());
  // The first round breaks desktop.toml with an unknown key. The second leaves it good and breaks
  // config.toml, which must block saves to desktop.toml just the same.
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      put("nick = \"x\"\npasword = 1\n");
    } else {
      put(good);
      write_text(home() / "config.toml", "nope =\n");
    }
    const std::string bad = read_text(file());
    // Called for its effect: this failed load is what makes the saves below refuse.
    load_error();
    Identity change;
    change.account = Account{"a", "p"};
    // Forgets the calls made so far, so that the check after the loop sees only what the refused
    // saves did.
    store.calls.clear();
    // Every name of the home is the same home.
    const fs::path link = dir / "link";
    // The second round would otherwise find the link of the first one and fail to create it.
    fs::remove(link);
    fs::create_directory_symlink(home(), link);
    for (const fs::path& name : {home(), fs::path(home().string() + "/"), fs::path(home().string() + "/./"), link}) {
      auto r = save_identity(name, change, store);
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error().display().rfind("the settings couldn't be read, so velk leaves " +
                                              desktop_path(name).string() + " alone: reading ",
                                          0),
                0u)
          << r.error().display();
    }
    // The refusal comes before any work: the store got no call and the bad file still has its
    // text, for its owner to mend.
    EXPECT_TRUE(store.calls.empty());
    EXPECT_EQ(read_text(file()), bad);
    // Mending the files isn't enough by itself; the successful load that follows lifts the block.
    fs::remove(home() / "config.toml");
    put(good);
    load_ok();
    EXPECT_TRUE(save_identity(home(), change, store));
  }
}

TEST_F(DesktopFile, SavesDeleteOnlyPasswordsTheLoadFound) {
  Identity id;
  id.account = Account{"ana", "pw"};
  id.server = Server{"irc.example", std::nullopt, std::nullopt, "sp"};
  ASSERT_TRUE(save_identity(home(), id, store));

  // A store that can't be read doesn't fail the load. The passwords merely come back absent, which
  // must not be taken for the user having removed them.
  store.fail_reads = true;
  auto locked = load_ok();
  EXPECT_EQ(locked.identity.account->password, "");
  EXPECT_FALSE(locked.identity.server->password);
  store.fail_reads = false;
  store.calls.clear();
  Identity changed = locked.identity;
  changed.notifications.muted.insert("#x");
  ASSERT_TRUE(save_identity(home(), changed, store));
  EXPECT_EQ(store.values["account:ana"], "pw");
  EXPECT_EQ(store.values["server:irc.example"], "sp");
  // Each call is recorded as text that starts with its kind, so no entry may begin with "delete".
  for (const auto& c : store.calls) EXPECT_EQ(c.rfind("delete", 0), std::string::npos) << c;

  // This load did find both passwords, so clearing the server's one now is a real removal. The
  // account's password was left in place and stays in the store.
  auto loaded = load_ok();
  loaded.identity.server->password.reset();
  ASSERT_TRUE(save_identity(home(), loaded.identity, store));
  EXPECT_FALSE(store.values.contains("server:irc.example"));
  EXPECT_EQ(store.values["account:ana"], "pw");
}

// A child process keeps rewriting the file while the parent keeps loading it. The two identities
// differ widely in length, so a load that met a partly written file would be likely to fail.
TEST_F(DesktopFile, ReadersNeverSeeAHalfWrittenFile) {
  Identity a;
  a.nick = "first";
  Identity b;
  b.nick = "second";
  for (int i = 0; i < 40; ++i) b.notifications.watched.insert("#channel-" + std::to_string(i));
  ASSERT_TRUE(save_identity(home(), a, store));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, which runs no destructors or exit handlers, so it doesn't
  // clean up the fixture it shares with the parent or report test results of its own.
  if (pid == 0) {
    FakeStore own;
    for (int i = 0; i < 200; ++i)
      if (!save_identity(home(), i % 2 ? a : b, own)) ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  // With WNOHANG the call returns 0 while the child still runs, so the parent loads over and over
  // until the child ends and its status is filled in.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    auto r = load_settings(home(), store);
    ASSERT_TRUE(r) << r.error().display();
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An unset nick is derived from the user name: "Zoë" is lowered, and the ë, which a nick can't
// hold, becomes a single dash. A nick set to the empty string counts as set and is not replaced.
TEST(DesktopSettingsNick, SetUnsetAndEmpty) {
  DesktopSettings s;
  s.user = "Zoë";
  EXPECT_EQ(s.nick(), "zo-");
  s.identity.nick = "";
  EXPECT_EQ(s.nick(), "");
  s.identity.nick = "ana";
  EXPECT_EQ(s.nick(), "ana");
  TempDir dir;
  FakeStore store;
  ScopedEnv user("USER", std::nullopt);
  auto r = load_settings(dir.path(), store);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->user, "velk");
  EXPECT_EQ(r->nick(), "velk");
}

// Each place that can hold a password gets a different one, so a leak shows which field it came
// from. The text may tell that a passphrase is set, but not what it is.
TEST(DesktopSettingsDebug, HidesEveryPassword) {
  DesktopSettings s;
  s.passphrase = "phrase-1";
  s.identity.account = Account{"a", "pass-2"};
  s.identity.server = Server{"h", std::nullopt, std::nullopt, "pass-3"};
  SignIn si;
  si.server.password = "pass-4";
  s.identity.signin = {si};
  velk::core::Settings cfg;
  cfg.server.password = "pass-5";
  s.settings = cfg;
  std::string shown = to_debug(s);
  for (auto secret : {"phrase-1", "pass-2", "pass-3", "pass-4", "pass-5"})
    EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
  EXPECT_NE(shown.find("passphrase: Some(…)"), std::string::npos);
}

// What toml++ would overflow its stack on, or reach an assertion with, in each
// file of a home: config.toml and desktop.toml fail the load at the place,
// secrets.toml is unreadable at the place, desktop-state.toml reads as its
// defaults.
TEST(HostileToml, EveryFileOfAHomeRefusesItWithItsPosition) {
  std::string deep = "k";
  for (int i = 1; i < 300000; ++i) deep += ".k";
  struct Row {
    std::string text;
    std::string message;
    std::size_t line, column;
  };
  const std::string no_key = "a table header starts with a key";
  // The columns follow from the text. In the dotted key 256 parts take 1 + 255 * 2 = 511
  // characters, so the dot that begins one part too many stands in column 512, or 513 after a
  // bracket. In the date row the T is in column 13 and the error points at the x after it.
  const Row rows[] = {
      {deep + " = 1\n", "a key has more parts than 256", 1, 512},
      {"[" + deep + "]\n", "a key has more parts than 256", 1, 513},
      {"\xc2\xa1", "a character beyond ASCII stands outside a string or comment", 1, 1},
      {"a=3\"\xc3\xbc", "a character beyond ASCII stands outside a string or comment", 1, 5},
      {"[!]", no_key, 1, 2},
      {"a=2024-06-01Tx:", "a date-time has no time after its `T`", 1, 14},
      {"a = [ }", "an array holds a `}` where a value belongs", 1, 7},
      {"[[ [server].host = !]]\"h\"", no_key, 1, 4},
      {"[[ [a]", no_key, 1, 4},
      {"[ [a]", no_key, 1, 3},
  };
  for (const auto& row : rows) {
    const std::string at =
        row.message + " at line " + std::to_string(row.line) + ", column " + std::to_string(row.column);
    // The first two rows are about 600,000 characters long, so failure messages show only the
    // beginning.
    const std::string shown = row.text.substr(0, 30);
    TempDir dir;
    FakeStore store;
    const fs::path home = dir.path();
    // Each file is removed after its turn, so that the next error can only come from the file
    // under test.
    for (const fs::path& file : {velk::core::config_path(home), desktop_path(home)}) {
      write_text(file, row.text);
      auto r = load_settings(home, store);
      ASSERT_FALSE(r) << file << " " << shown;
      EXPECT_EQ(r.error().display().rfind("reading " + file.string() + ": " + at, 0), 0u) << r.error().display();
      fs::remove(file);
    }

    // Valid lines stand before the bad text to show that they are dropped too: the state is read
    // as a whole or not at all.
    write_text(state_path(home), "details_width = 300.0\npins = [\"#a\"]\n" + row.text);
    EXPECT_TRUE(load_state_table(home).empty()) << shown;
    EXPECT_EQ(Layout::load(home), std::nullopt) << shown;
    EXPECT_TRUE(Pins::load(home).empty()) << shown;

    const fs::path secrets = home / "secrets.toml";
    write_text(secrets, row.text);
    auto map = velk::core::read_secrets_file(secrets);
    ASSERT_FALSE(map) << shown;
    const auto* unreadable = std::get_if<velk::core::SecretsError::Unreadable>(&map.error().value);
    ASSERT_NE(unreadable, nullptr) << map.error().text();
    EXPECT_EQ(unreadable->source.message, row.message);
    EXPECT_EQ(unreadable->source.line_column(), std::pair(row.line, row.column)) << shown;
    // Looking up a secret in the unreadable file finds nothing instead of failing.
    EXPECT_EQ(velk::core::FileSecrets(secrets).get("k"), std::nullopt);
  }
}

// A password pasted on a line of its own, or left unquoted in a multi-line
// array, never shows in the load's error; its position does.
TEST_F(DesktopFile, ErrorsHideLinesThatAreNotAKeyWithAQuotedValue) {
  fs::create_directories(home());
  const fs::path config = home() / "config.toml";
  write_text(config, "[server]\nhost = \"irc.example\"\nhunter2\n");
  std::string e = load_error();
  EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
  EXPECT_NE(e.find(" at line 3, column "), std::string::npos) << e;
  // The excerpt below the message keeps the line's number and puts an ellipsis in place of its
  // text.
  EXPECT_TRUE(e.ends_with("\n   3 | …")) << e;
  fs::remove(config);

  // The unquoted word stands on the fourth line, inside an array opened on the second, so the
  // position must be that of the word and not of the key.
  put("[notifications]\nmuted = [\n  \"#a\",\n  s3cret-pass,\n]\n");
  e = load_error();
  EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
  EXPECT_NE(e.find(" at line 4, column "), std::string::npos) << e;
  EXPECT_TRUE(e.ends_with("\n   4 | …")) << e;
}
