/*
 * Checks how the text of the update feed is fetched, from a file and from a web server, and how
 * the process learns its package kind and feed address from the environment. Files go straight to
 * fetch_feed, while the download test plays scripted replies from a local server and compares the
 * exact error texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/update_check.hpp"

using namespace velk::desktop;
using velk::core::testing::WebFixture;

TEST(UpdateFeed, ReadsFiles) {
  velk::testing::TempDir dir;
  const std::string path = (dir / "latest.json").string();
  std::ofstream(path, std::ios::binary) << "{\"platforms\":{}}";
  EXPECT_EQ(fetch_feed("file://" + path), "{\"platforms\":{}}");
  EXPECT_EQ(fetch_feed(path), "{\"platforms\":{}}");
  // The scheme in capitals is no web address: a file that is not there.
  for (const std::string& address : {std::string("HTTPS://velk.example/latest.json"), std::string(""),
                                     "file://" + path + ".gone"}) {
    auto r = fetch_feed(address);
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error().display(), "No such file or directory (os error 2)") << address;
  }
  // The byte 0xFF cannot occur in UTF-8. A file that holds it is refused, while a download has it
  // replaced, as the next test shows.
  std::ofstream(path, std::ios::binary) << "\xff";
  EXPECT_FALSE(fetch_feed(path));
}

TEST(IntegrationUpdateFeed, DownloadsOverHttpsOnly) {
  WebFixture f;
  // The replies are used up in order, one for each fetch of url below, so the calls and this list
  // must be kept in step.
  f.web.script({{200, "feed \xff"}, {404, "gone"}, {200, std::string((1 << 20) + 1, ' ')}});
  const std::string url = f.web.base_url() + "/desktop/latest.json";
  // EF BF BD is U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(fetch_feed(url, f.options()), "feed \xef\xbf\xbd");
  EXPECT_EQ(f.web.requests()[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(fetch_feed(url, f.options()).error().display(), url + " answered 404 Not Found");
  EXPECT_EQ(fetch_feed(url, f.options()).error().display(), "the reply is larger than 1048576 bytes");
  EXPECT_EQ(fetch_feed("http://velk.example/desktop/latest.json").error().display(),
            "only https, or http to this machine");
}

TEST(UpdateFeed, AppImageAndFeedAddress) {
  ::setenv("APPIMAGE", "", 1);
  EXPECT_TRUE(running_as_appimage());
  ::unsetenv("APPIMAGE");
  EXPECT_FALSE(running_as_appimage());
  ::setenv("DOZE_VUZEVO_ZOD", "", 1);
  EXPECT_EQ(update_feed_url(), "");
  ::unsetenv("DOZE_VUZEVO_ZOD");
  // With the variable removed the default address applies; only its scheme and its ending are
  // fixed here.
  EXPECT_TRUE(update_feed_url().starts_with("https://"));
  EXPECT_TRUE(update_feed_url().ends_with("/desktop/latest.json"));
}
