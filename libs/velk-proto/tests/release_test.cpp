/*
 * Pins how the release feed is read into `Latest`, which maps platform keys to releases with two
 * downloads each, and how one is looked up. `release_json` makes the entries. The feed is all or
 * nothing: one bad entry refuses it, even for a platform nobody asks about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "velk/proto/release.hpp"
#include "record_test_util.hpp"

// Expected records leave their unset fields out of the designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velk::proto {
namespace {

using ::testing::HasSubstr;

// `url` sets only the tarball's address; the AppImage's is fixed. The extra `x` and `notes` keys
// make the reader skip unknown values of several types in these entries.
std::string release_json(std::string_view version, std::string_view url = "https://dl.velk.test/v.tar.gz") {
  return std::string(R"({"version":")") + std::string(version) +
         R"(","appimage":{"url":"https://dl.velk.test/v.AppImage","sha256":"aa","x":1},"tarball":{"url":")" +
         std::string(url) + R"(","sha256":"bb"},"notes":[1,{}]})";
}

TEST(Latest, ReadsTheFeedAndLooksUpThisPlatform) {
  // `linux-x86_64` comes twice and the later 0.5.0 wins, so three entries give two platforms. The
  // newlines after the object are accepted.
  std::string feed = R"({"channel":"stable","platforms":{"linux-x86_64":)" + release_json("0.4.1") +
                     R"(,"macos-arm64":)" + release_json("0.9.0") + R"(,"linux-x86_64":)" + release_json("0.5.0") +
                     "}}\n\n";
  auto latest = Latest::from_json(feed);
  ASSERT_TRUE(latest) << latest.error().display();
  EXPECT_EQ(latest->platforms.size(), 2u);
  // With no argument the lookup uses `PLATFORM_KEY`, so the values expected here hold only on a
  // build whose key is `linux-x86_64`.
  std::optional<Release> mine = latest->release();
  ASSERT_TRUE(mine);
  EXPECT_EQ(*mine, (Release{.version = "0.5.0",
                            .appimage = {"https://dl.velk.test/v.AppImage", "aa"},
                            .tarball = {"https://dl.velk.test/v.tar.gz", "bb"}}));
  // A copy: changing it leaves the feed alone.
  mine->version = "9";
  EXPECT_EQ(latest->release(PLATFORM_KEY)->version, "0.5.0");
  EXPECT_EQ(latest->release("windows-x86_64"), std::nullopt);
}

TEST(Latest, AnEmptyFeedOrOneForOtherPlatformsOffersNothing) {
  // `platforms` may be absent, which equals a default `Latest`; a null in its place is refused
  // below.
  EXPECT_EQ(Latest::from_json("{}").value(), Latest{});
  auto other = Latest::from_json(R"({"platforms":{"macos-arm64":)" + release_json("1.0") + "}}");
  ASSERT_TRUE(other) << other.error().display();
  EXPECT_EQ(other->release(), std::nullopt);
}

TEST(Latest, AnyBadEntryFailsTheWholeFeed) {
  struct Case {
    std::string body, error;
  };
  const std::string download = R"({"url":"https://d.test/x","sha256":"aa"})";
  // In the first row the entry for Linux is good and the `bsd` one still fails the feed. An empty
  // `error` matches any text, so those rows check only that the read is refused.
  const Case cases[] = {
      {R"({"platforms":{"linux-x86_64":)" + release_json("1") + R"(,"bsd":{"version":"1","appimage":)" + download +
           "}}}",
       "missing field `tarball`"},
      {R"({"platforms":{"bsd":{"version":"1","appimage":{"url":"https://d.test/x","sha256":null},"tarball":)" +
           download + "}}}",
       "invalid type: null"},
      {R"({"platforms":{"bsd":{"version":2,"appimage":)" + download + R"(,"tarball":)" + download + "}}}",
       "invalid type"},
      {R"({"platforms":{"linux-x86_64":)" + release_json("1", "http://d.test/x") + "}}", "`url`"},
      {R"({"platforms":{"linux-x86_64":)" + release_json("1", "file:///tmp/x") + "}}", "`url`"},
      {R"({"platforms":null})", "invalid type: null"},
      {R"({"platforms":{}} {})", ""},
      {R"({"platforms":{}}x)", ""},
      {R"([])", "expected struct Latest"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto r = Latest::from_json(c.body);
    EXPECT_FALSE(r) << c.body;
    EXPECT_THAT(error_text(r), HasSubstr(c.error)) << c.body;
  }
}

}  // namespace
}  // namespace velk::proto
