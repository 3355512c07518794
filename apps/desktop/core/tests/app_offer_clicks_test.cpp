// A file box's click through the one opener, and the notification offer's
// buttons by their ids.

#include <gtest/gtest.h>

#include <filesystem>

#include "app_tasks_fixture.hpp"
#include "log_capture.hpp"

namespace velk::desktop {
namespace {

using testing::TaskFixture;

// One view takes all the clicks, so the opener's list must match the accepted addresses in order
// as well as in number.
TEST(FileBoxClick, OpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://web.test/f/notes.txt", true},
      {"http://example.org/a.png", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://", false},
  };
  TaskFixture f;
  testing::LogCapture log(APP_TARGET);
  AppView& v = f.start_tasks(f.server_settings());
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    v.click_file(c.url);
    if (c.opens) expected.emplace_back(c.url);
  }
  EXPECT_EQ(f.opener.opened, expected);
  EXPECT_EQ(log.count("INFO not opening "), 3u);
}

TEST(NotifyOffer, TheTwoButtonsByTheirIds) {
  struct Case {
    const char* id;
    bool handled;
    bool asked;
    bool granted;
  };
  const Case cases[] = {
      {"notify:later", true, true, false},
      {"notify:enable", true, true, true},
      {"notify:mentions", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Fresh for each case, since the answer is saved in the home directory and would carry over.
    TaskFixture f;
    AppView& v = f.start_tasks(f.server_settings());
    // Starts undecided, so a grant at the end can only come from the button.
    v.permission = static_cast<std::uint8_t>(NotifyPermission::Undetermined);
    EXPECT_EQ(v.click_notify_offer(c.id), c.handled);
    f.ex.run_ready();
    EXPECT_EQ(v.settings.identity.notifications.asked, c.asked);
    // An id that isn't handled must not write the settings file at all.
    EXPECT_EQ(std::filesystem::exists(desktop_path(f.home.path())), c.asked);
    if (c.asked) {
      // Read back from disk, which shows that the answer survives a restart and isn't just held in
      // memory.
      EXPECT_TRUE(load_settings(f.home.path(), *f.store)->identity.notifications.asked);
    }
    EXPECT_EQ(v.permission == static_cast<std::uint8_t>(NotifyPermission::Granted), c.granted);
  }
}

}  // namespace
}  // namespace velk::desktop
