/*
 * Drives signing out and signing in through the main window, with faked jobs and an in-memory
 * store of secrets. The sign-out tests start from several organisations whose secrets are in the
 * store, then compare the settings, the store and the list of threads before and after. The
 * sign-in tests call start_signin, send updates on the channel the fake jobs kept, and run the
 * executor so that the view handles them. Both groups provoke a failing save by moving the home
 * below a plain file, and both search the log for secrets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_tasks_fixture.hpp"
#include "log_capture.hpp"
#include "velk/desktop/wake.hpp"

namespace velk::desktop {
namespace {

using testing::TaskFixture;

// Keeps the order of the saved list, which matters because the first organisation becomes the
// current one after a reconnect.
std::vector<std::string> orgs_of(const Identity& id) {
  std::vector<std::string> out;
  for (const SignIn& s : id.signin) out.push_back(s.organisation());
  return out;
}

// Signed in to the organisations, each sign-in with a server password in
// the store beside its passphrase.
struct Orgs : TaskFixture {
  AppView* v = nullptr;
  explicit Orgs(const std::vector<std::string>& orgs) {
    DesktopSettings s = signed_in(orgs);
    // Each server password goes into the settings and into the store under its key, and the key is
    // marked as loaded, so the settings and the store agree before the view starts.
    for (SignIn& in : s.identity.signin) {
      in.server.password = "srv-" + in.organisation();
      store->values[signin_server_password_key(in)] = *in.server.password;
      s.identity.loaded_passwords.insert(signin_server_password_key(in));
    }
    v = &start_tasks(std::move(s));
  }
  // The result of the search is dereferenced, so the organisation must still be signed in: take
  // the label before signing it out.
  std::string label(std::string_view org) { return find_sign_in(v->settings.identity.signin, org)->label(); }
  // Builds the keys from a fresh sign-in of the same nick, so it also works once the organisation
  // has left the settings. It is false as soon as either of the two secrets is missing.
  bool has_secrets(std::string_view org) {
    SignIn in = testing::sign_in(std::string(org), "ada");
    return store->values.contains(in.label()) && store->values.contains(signin_server_password_key(in));
  }
};

TEST(SignOut, Table) {
  struct Case {
    const char* what;
    std::vector<std::string> orgs;
    std::optional<std::string> show_first;
    std::string out;
    bool reconnects;
  };
  // Signing out the current organisation reconnects everything that is left, wherever it stood in
  // the list. Signing out another one ends its connection and leaves the rest running.
  const std::vector<Case> cases = {
      {"the first organisation", {"acme", "beta"}, std::nullopt, "acme", true},
      {"the current one, not first", {"acme", "beta"}, "beta", "beta", true},
      {"another one", {"acme", "beta", "gamma"}, std::nullopt, "gamma", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Orgs f(c.orgs);
    AppView& v = *f.v;
    if (c.show_first) v.switch_organisation(*c.show_first);
    v.open_settings(std::nullopt);
    // Counted after the switch, so only threads that the sign-out starts are seen as new. Old
    // threads stay in the list.
    const std::size_t threads = f.net.threads.size();
    v.sign_out(c.out);
    EXPECT_FALSE(v.settings_view);
    // Erasing keeps the order, so left.front() is the organisation expected to be current next.
    // With acme and beta, signing out acme leaves beta in front.
    std::vector<std::string> left = c.orgs;
    std::erase(left, c.out);
    EXPECT_EQ(orgs_of(v.settings.identity), left);
    EXPECT_FALSE(f.has_secrets(c.out));
    for (const std::string& org : left) EXPECT_TRUE(f.has_secrets(org)) << org;
    EXPECT_FALSE(v.org_unread(c.out));
    if (c.reconnects) {
      // One new thread for each organisation left: in both reconnecting cases one remains, so the
      // list grows by one.
      EXPECT_EQ(f.net.threads.size(), threads + left.size());
      EXPECT_EQ(v.current_key, left.front());
      // The daemon link goes with the new first organisation.
      for (std::size_t i = threads; i < f.net.threads.size(); ++i) {
        // Compares two truth values, so it fails for a missing link on the first organisation as
        // well as for a link on another one. The host of these sign-ins is the organisation's
        // name.
        EXPECT_EQ(f.net.threads[i]->daemon.has_value(), f.net.threads[i]->config.host == left.front());
      }
    } else {
      EXPECT_EQ(f.net.threads.size(), threads);
      EXPECT_EQ(v.current_key, c.orgs.front());
      // The wake-up shows which connections still listen. After gamma is signed out, the threads
      // of acme and beta must have been nudged and gamma's must not.
      wake::fire("test");
      for (const auto& t : f.net.threads) EXPECT_EQ(t->nudge.take(), t->config.host != c.out) << t->config.host;
    }
  }
}

TEST(SignOut, AFailedSaveTouchesNoSecret) {
  Orgs f({"acme", "beta"});
  AppView& v = *f.v;
  v.open_settings(std::nullopt);
  const std::filesystem::path file = f.home.path() / "plain";
  std::ofstream(file) << "x";
  // The home now lies below a regular file, where no directory can be made, so saving the settings
  // fails.
  v.settings.home = file / "home";
  const std::size_t threads = f.net.threads.size();
  v.sign_out("beta");
  ASSERT_TRUE(v.settings_view);
  ASSERT_TRUE(v.settings_view->signin);
  EXPECT_TRUE(std::holds_alternative<SettingsMessage::Failed>(v.settings_view->signin->value));
  EXPECT_TRUE(f.has_secrets("beta"));
  // The failed save takes the change back: beta is still listed, still has its connection and
  // still counts unread messages.
  EXPECT_EQ(orgs_of(v.settings.identity), (std::vector<std::string>{"acme", "beta"}));
  EXPECT_EQ(f.net.threads.size(), threads);
  EXPECT_TRUE(v.org_unread("beta"));
}

TEST(SignOut, AFailedForgetIsLoggedWithTheKeyOnly) {
  Orgs f({"acme", "beta"});
  testing::LogCapture log(APP_TARGET);
  // Read now, because after the sign-out the label can no longer be looked up.
  const std::string key = f.label("beta");
  f.store->fail_deletes = true;
  f.v->sign_out("beta");
  f.store->fail_deletes = false;
  // The sign-out stands although the store refused to delete. The failure only leads to a warning.
  EXPECT_EQ(orgs_of(f.v->settings.identity), (std::vector<std::string>{"acme"}));
  EXPECT_EQ(log.count("WARN couldn't forget the passphrase of " + key + ": "), 1u);
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("pass-beta"), std::string::npos) << line;
    EXPECT_EQ(line.find("srv-beta"), std::string::npos) << line;
  }
}

// The url contains the code, so an address logged in full would give the code away too.
proto::LoginStarted started_login() {
  return proto::LoginStarted{"poll-id-9", "WXYZ-1234", "https://web.test/device/confirm?code=WXYZ-1234", 600, 5};
}

// The login's own server and the organisation's differ in their host, so a test can tell which one
// was connected to: for "acme" it must be acme.irc.velk.chat.
std::unique_ptr<proto::Credentials> login_for(std::string org) {
  auto c = std::make_unique<proto::Credentials>();
  c->server = proto::Server{"irc.velk.chat", std::nullopt, std::nullopt, std::nullopt};
  c->nick = "ada";
  c->orgs = {proto::OrgCredentials{org, proto::Server{org + ".irc.velk.chat", std::nullopt, std::nullopt, std::nullopt},
                                   proto::Account{"ada", "secret-" + org}, "ada-" + org, {}, {}}};
  return c;
}

TEST(SignIn, StartedShowsTheCodeAndLogsNoneOfIt) {
  TaskFixture f;
  testing::LogCapture log(APP_TARGET);
  AppView& v = f.start_tasks(f.server_settings());
  v.open_settings(std::nullopt);
  v.start_signin();
  // Asking is shown at once, before the job has sent anything.
  EXPECT_EQ(v.settings_view->signin, SettingsMessage{SettingsMessage::Asking{}});
  EXPECT_EQ(f.jobs->signin_client, "velk-desktop 0.4.2");
  f.jobs->signin->send({SignInUpdate::Started{started_login()}});
  f.ex.run_ready();
  EXPECT_EQ(f.opener.opened, (std::vector<std::string>{started_login().url}));
  EXPECT_EQ(v.settings_view->signin, (SettingsMessage{SettingsMessage::Code{"WXYZ-1234", started_login().url}}));
  // The log names the address only up to its host. The path and the query are left out because the
  // query holds the code.
  EXPECT_EQ(log.count("INFO signing in: confirm the code at https://web.test"), 1u);
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("WXYZ"), std::string::npos) << line;
    EXPECT_EQ(line.find("/device"), std::string::npos) << line;
    EXPECT_EQ(line.find("poll-id"), std::string::npos) << line;
  }
}

TEST(SignIn, FailedReachesTheSettings) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  v.open_settings(std::nullopt);
  v.start_signin();
  f.jobs->signin->send({SignInUpdate::Failed{"the login was turned down"}});
  f.ex.run_ready();
  EXPECT_EQ(v.settings_view->signin, (SettingsMessage{SettingsMessage::Failed{"the login was turned down"}}));
  // A failure ends the sign-in, so nothing is left waiting for further updates.
  EXPECT_FALSE(v.pending_signin.active());
}

TEST(SignIn, ASecondSignInCancelsTheFirst) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  v.open_settings(std::nullopt);
  v.start_signin();
  // A copy is kept because the second start replaces the sender in the fake jobs.
  UiSender<SignInUpdate> first = *f.jobs->signin;
  v.start_signin();
  EXPECT_TRUE(first.is_closed());
  EXPECT_FALSE(f.jobs->signin->is_closed());
  // The first channel has lost its receiver, so sending reports false and a late answer can't
  // overwrite what the second sign-in shows.
  EXPECT_FALSE(first.send({SignInUpdate::Failed{"old"}}));
}

TEST(SignIn, DoneSavesLoadsAndConnects) {
  // The sign-in belongs to the view and not to its settings, so it must finish in the same way
  // when the settings were closed before the answer came.
  for (bool settings_open : {true, false}) {
    SCOPED_TRACE(settings_open ? "settings open" : "settings closed meanwhile");
    TaskFixture f;
    testing::LogCapture log(APP_TARGET);
    AppView& v = f.start_tasks(f.server_settings());
    v.open_settings(std::nullopt);
    v.start_signin();
    if (!settings_open) v.settings_view.reset();
    // Both counters are taken just before the answer, so a rise proves that Done itself
    // reconnected and gave the focus back.
    const std::size_t threads = f.net.threads.size();
    const std::size_t focused = f.sink.focused;
    f.jobs->signin->send({SignInUpdate::Done{login_for("acme")}});
    f.ex.run_ready();
    EXPECT_TRUE(std::filesystem::exists(desktop_path(f.home.path())));
    EXPECT_EQ(orgs_of(v.settings.identity), (std::vector<std::string>{"acme"}));
    EXPECT_EQ(log.count("INFO signed in as "), 1u);
    EXPECT_FALSE(v.settings_view);
    EXPECT_FALSE(v.pending_signin.active());
    EXPECT_GT(f.net.threads.size(), threads);
    EXPECT_EQ(f.net.threads.back()->config.host, "acme.irc.velk.chat");
    EXPECT_GT(f.sink.focused, focused);
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("secret-acme"), std::string::npos) << line;
  }
}

TEST(SignIn, ASaveThatFailsLeavesTheConnection) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  v.open_settings(std::nullopt);
  v.start_signin();
  const std::filesystem::path file = f.home.path() / "plain";
  std::ofstream(file) << "x";
  // The home is changed while the login is under way, so starting succeeds and only the save after
  // Done fails.
  v.settings.home = file / "home";
  const std::size_t threads = f.net.threads.size();
  f.jobs->signin->send({SignInUpdate::Done{login_for("acme")}});
  f.ex.run_ready();
  ASSERT_TRUE(v.settings_view && v.settings_view->signin);
  const auto* failed = std::get_if<SettingsMessage::Failed>(&v.settings_view->signin->value);
  ASSERT_TRUE(failed);
  // The separator shows that the message carries a reason after saying what went wrong.
  EXPECT_NE(failed->text.find(": "), std::string::npos) << failed->text;
  EXPECT_EQ(f.net.threads.size(), threads);
  // The new organisation is not kept in memory either, so the settings still match the connection
  // that goes on running.
  EXPECT_TRUE(v.settings.identity.signin.empty());
}

}  // namespace
}  // namespace velk::desktop
