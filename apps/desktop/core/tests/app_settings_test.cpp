// The main window with its settings window: opening, saving and closing.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "velk/desktop/settings/settings_view.hpp"

using namespace velk::desktop;
using velk::desktop::testing::AppFixture;

// Follows one settings window from a start without a server to the connection that its save brings
// about.
TEST(AppSettings, ASavedServerClosesTheWindowAndConnects) {
  AppFixture f;
  DesktopSettings s = f.server_settings();
  // With no server there is nothing to connect to, so the start opens the settings window and
  // makes no thread.
  s.identity.server.reset();
  AppView& view = f.start(s);
  ASSERT_TRUE(view.settings_window);
  EXPECT_TRUE(f.net.threads.empty());
  // A second request keeps the first window and drops its notice.
  auto first = view.settings_window;
  view.open_settings("again");
  EXPECT_EQ(view.settings_window, first);
  EXPECT_FALSE(first->error);
  view.tell_settings(SettingsMessage{SettingsMessage::Code{"ABCD", "https://web.test/c"}});
  EXPECT_EQ(first->signin, (SettingsMessage{SettingsMessage::Code{"ABCD", "https://web.test/c"}}));

  // Escape without a server keeps it open.
  settings::handle(*first, keys::Action::SettingsCancel);
  // A close reaches the window through the executor, so the queue is run first. Checked at once,
  // the window would still be there either way.
  f.ex.run_ready();
  ASSERT_TRUE(view.settings_window);

  first->field("host")->input->set_text("irc.saved");
  first->field("port")->input->set_text("7000");
  first->save();
  EXPECT_TRUE(view.settings_window) << "delivered after save returned";
  f.ex.run_ready();
  EXPECT_FALSE(view.settings_window);
  EXPECT_FALSE(view.settings_view);
  ASSERT_TRUE(view.settings.identity.server);
  EXPECT_EQ(view.settings.identity.server->host, "irc.saved");
  // The start made no thread, so the single one here comes from the save and index 0 is its
  // connection.
  ASSERT_EQ(f.net.threads.size(), 1u);
  EXPECT_EQ(f.thread(0).config.host, "irc.saved");
  EXPECT_EQ(f.thread(0).config.port, 7000);
}

TEST(AppSettings, CancelWithAServerClosesWithoutConnectingAgain) {
  AppFixture f;
  AppView& view = f.start(f.server_settings(), "a notice");
  ASSERT_TRUE(view.settings_window);
  ASSERT_TRUE(view.settings_window->error);
  EXPECT_EQ(view.settings_window->error->message, "a notice");
  // Counted after the start has connected, so that any rise after the cancel would be a second
  // connection.
  const std::size_t threads = f.net.threads.size();
  settings::handle(*view.settings_window, keys::Action::SettingsCancel);
  f.ex.run_ready();
  EXPECT_FALSE(view.settings_window);
  EXPECT_EQ(f.net.threads.size(), threads);
}
