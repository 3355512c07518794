// What the settings window's events do in the main window: when a save
// reconnects, and the sign-in, sign-out and profile-name requests.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app_tasks_fixture.hpp"
#include "velk/desktop/settings/settings_view.hpp"

namespace velk::desktop {
namespace {

using Event = settings::SettingsEvent;
using testing::TaskFixture;

TEST(SettingsEvents, SavedReconnectsOnlyWhenTheConnectionChanged) {
  // A case starts a view with `before`, then saves a copy altered by `change`. `what` names it in
  // a failure.
  struct Case {
    const char* what;
    // The settings before; none: a server without sign-in.
    std::function<DesktopSettings(TaskFixture&)> before;
    // Gets the copy after its passphrase is cleared, and alters nothing else in the cases that
    // expect no reconnect.
    std::function<void(DesktopSettings&)> change;
    bool reconnects;
  };
  // Without a server the view has nothing to connect to, which allows the cases where a first
  // server or just an account is added.
  const auto no_server = [](TaskFixture& f) {
    DesktopSettings s = f.server_settings();
    s.identity.server.reset();
    return s;
  };
  const auto with_account = [](TaskFixture& f) {
    DesktopSettings s = f.server_settings();
    s.identity.account = proto::Account{"ada", "one"};
    return s;
  };
  const auto server = [](TaskFixture& f) { return f.server_settings(); };
  const auto with_password = [](TaskFixture& f) {
    DesktopSettings s = f.server_settings();
    s.identity.server->password = "one";
    return s;
  };
  const auto signed_in = [](TaskFixture& f) { return f.signed_in({"acme"}); };
  const Case cases[] = {
      {"unchanged", server, [](DesktopSettings&) {}, false},
      {"a server password set", server, [](DesktopSettings& s) { s.identity.server->password = "two"; }, true},
      // The record form shows a password only as present.
      {"another server password", with_password, [](DesktopSettings& s) { s.identity.server->password = "two"; },
       true},
      {"only a notification switch", server, [](DesktopSettings& s) { s.identity.notifications.mentions = false; },
       false},
      {"a first server", no_server,
       [](DesktopSettings& s) { s.identity.server = proto::Server{"irc.new", 6697, true, std::nullopt}; }, true},
      {"another port", server, [](DesktopSettings& s) { s.identity.server->port = 7000; }, true},
      {"the account's password", with_account, [](DesktopSettings& s) { s.identity.account->password = "two"; },
       true},
      {"the account dropped", with_account, [](DesktopSettings& s) { s.identity.account.reset(); }, true},
      {"no configuration before or after", no_server, [](DesktopSettings&) {}, false},
      {"no configuration, an account added", no_server,
       [](DesktopSettings& s) { s.identity.account = proto::Account{"ada", "one"}; }, true},
      // The saved settings come without the passphrase the window holds.
      {"signed in, unchanged", signed_in, [](DesktopSettings&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskFixture f;
    DesktopSettings before = c.before(f);
    AppView& v = f.start_tasks(before);
    v.open_settings(std::nullopt);
    ASSERT_TRUE(v.settings_window);
    // Made from the starting settings, so the case's change and the cleared passphrase are the
    // only differences the view can find.
    DesktopSettings after = before;
    after.passphrase.reset();
    c.change(after);
    // Read just before the event, because starting the view may already have raised it.
    const std::uint64_t generation = v.generation;
    const std::size_t focused = f.sink.focused;
    v.on_settings_event(Event{Event::Saved{std::make_shared<const DesktopSettings>(after)}});
    f.ex.run_ready();
    // A connect starts a new generation, with or without a server to reach.
    EXPECT_EQ(v.generation != generation, c.reconnects);
    // The new identity is taken over in either case, also when the connection is left alone.
    EXPECT_EQ(v.settings.identity, after.identity);
    EXPECT_FALSE(v.settings_view);
    EXPECT_FALSE(v.settings_window);
    // Closing the window gives the focus back to the composer.
    EXPECT_GT(f.sink.focused, focused);
  }
}

TEST(SettingsEvents, TheSignInButtonsActInTheMainWindow) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  v.open_settings(std::nullopt);
  // The test keeps its own reference, so the window can still be examined and compared at the end.
  std::shared_ptr<settings::SettingsView> window = v.settings_window;

  // Cancel with nothing pending still tells the window it is idle.
  window->tell({SettingsMessage::Failed{"earlier"}});
  // The earlier failure must give way to idle although no sign-in is running, or the window would
  // go on showing it.
  window->cancel_signin();
  f.ex.run_ready();
  EXPECT_EQ(window->signin, SettingsMessage{SettingsMessage::Idle{}});

  window->start_signin();
  EXPECT_EQ(f.jobs->signins, 0u) << "after the click returned";
  f.ex.run_ready();
  EXPECT_EQ(f.jobs->signins, 1u);
  EXPECT_EQ(window->signin, SettingsMessage{SettingsMessage::Asking{}});
  // Confirms there is a sign-in to cancel, which the second half of the test depends on.
  ASSERT_TRUE(v.pending_signin.active());

  // Cancel ends the sign-in: its later progress reaches nothing.
  window->cancel_signin();
  f.ex.run_ready();
  EXPECT_FALSE(v.pending_signin.active());
  EXPECT_EQ(window->signin, SettingsMessage{SettingsMessage::Idle{}});
  // The send reports false because cancelling dropped the receiving end.
  EXPECT_FALSE(f.jobs->signin->send({SignInUpdate::Started{proto::LoginStarted{}}}));
  f.ex.run_ready();
  // No login page is opened for a sign-in that was cancelled.
  EXPECT_TRUE(f.opener.opened.empty());
  EXPECT_EQ(v.settings_window, window) << "the window stays open";
}

TEST(SettingsEvents, SignOutClosesTheWindowAndDropsTheOrganisation) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.signed_in({"acme", "beta"}));
  v.open_settings(std::nullopt);
  // "acme" is the current organisation, so "beta" is the single entry among the others.
  ASSERT_EQ(v.other_orgs.size(), 1u);
  v.settings_window->sign_out("beta");
  // The window only queues its request. The view acts on it here, and closes the window in doing
  // so.
  f.ex.run_ready();
  ASSERT_EQ(v.settings.identity.signin.size(), 1u);
  EXPECT_EQ(v.settings.identity.signin.front().organisation(), "acme");
  EXPECT_TRUE(v.other_orgs.empty());
  EXPECT_FALSE(v.settings_view);
  EXPECT_FALSE(v.settings_window);
}

TEST(SettingsEvents, TheSavedProfileNameGoesOutOnEveryConnection) {
  for (bool just_here : {false, true}) {
    SCOPED_TRACE(just_here ? "just here" : "everywhere");
    TaskFixture f;
    DesktopSettings s = f.signed_in({"acme", "beta"});
    for (SignIn& in : s.identity.signin) in.web = "https://127.0.0.1:1";
    AppView& v = f.start_tasks(s);
    // Both connections must be registered before the name is saved, so that each is able to send
    // it.
    for (std::size_t i : {0u, 1u}) f.feed(i, testing::registered_event("ada"));
    v.open_settings(std::nullopt);
    ASSERT_TRUE(v.settings_window && v.settings_window->profile);
    // The spaces around the name are there on purpose: "  Ada L " must go out as "Ada L".
    v.settings_window->profile_saved({}, "  Ada L ", just_here);
    f.ex.run_ready();
    const auto setname = [&](std::size_t i) {
      std::vector<std::string> sent = f.thread(i).sent();
      return std::count(sent.begin(), sent.end(), "SETNAME :Ada L");
    };
    // The order in which the connections start isn't assumed. The index of "acme" is looked up by
    // host, and with two threads the other is 1 minus it.
    const std::size_t acme = f.thread(0).config.host == "acme" ? 0 : 1;
    EXPECT_EQ(setname(acme), 1);
    // "Just here" limits the name to the current organisation, so the other connection sends no
    // SETNAME.
    EXPECT_EQ(setname(1 - acme), just_here ? 0 : 1);
    EXPECT_TRUE(v.settings_window) << "the window stays open";
  }
}

TEST(SettingsEvents, TurnOnNotificationsGrantsThroughTheClickChannel) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  // Starts as denied, so the grant below must come from the click.
  v.permission = static_cast<std::uint8_t>(NotifyPermission::Denied);
  v.open_settings(std::nullopt);
  // The click waits on the executor's queue, so the permission is checked after run_ready().
  v.settings_window->turn_on_notifications();
  f.ex.run_ready();
  EXPECT_EQ(v.permission, static_cast<std::uint8_t>(NotifyPermission::Granted));
  EXPECT_TRUE(v.settings_window);
}

}  // namespace
}  // namespace velk::desktop
