// The main window hands an opened settings window its web access.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "velk/desktop/settings/settings_view.hpp"

using namespace velk::desktop;
using velk::desktop::testing::AppFixture;

TEST(AppProfile, TheSettingsWindowGetsAProfileFormWithWebAccess) {
  struct Case {
    std::vector<std::string> orgs;
    bool form;
    bool several;
  };
  // Covers no sign-in, one and two: the form needs at least one, and `several` needs more than
  // one.
  for (const Case& c : {Case{{}, false, false}, Case{{"acme"}, true, false}, Case{{"acme", "other"}, true, true}}) {
    AppFixture f;
    DesktopSettings s = c.orgs.empty() ? f.server_settings() : f.signed_in(c.orgs);
    // Nothing listens there: the fetch fails at once.
    for (SignIn& in : s.identity.signin) in.web = "https://127.0.0.1:1";
    AppView& view = f.start(s);
    view.open_settings(std::nullopt);
    ASSERT_TRUE(view.settings_window);
    const auto& profile = view.settings_window->profile;
    // Compared before the skip below, so a missing form passes only where none is expected.
    ASSERT_EQ(profile.has_value(), c.form) << c.orgs.size();
    if (!profile) continue;
    EXPECT_EQ(profile->several, c.several);
    EXPECT_EQ(profile->access, view.web_access);
    // With two organisations, the form works on the first sign-in's.
    EXPECT_EQ(profile->access->org, "acme");
    // The executor hasn't run since the window opened, so even a fetch that failed at once is
    // still shown as being asked.
    EXPECT_EQ(profile->me, settings::ProfileLoad{settings::ProfileLoad::Asking{}});
  }
}
