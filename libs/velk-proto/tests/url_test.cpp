/*
 * Checks how text from outside is put into service paths and which addresses pass as https links.
 * The first test fixes the encoding of a single path segment, and the second shows that the login
 * and media path builders apply it to their argument. The last one lists addresses that must pass
 * or fail, mostly by scheme, host, port and stray characters.
 */
#include <gtest/gtest.h>

#include "velk/proto/login.hpp"
#include "velk/proto/media.hpp"
#include "velk/proto/url.hpp"

namespace velk::proto {
namespace {

TEST(PathSegment, LeavesOrdinaryIdsAndNicksAloneAndEncodesTheRest) {
  struct Case {
    std::string_view in, out;
  };
  // Dots are encoded only when the whole segment is "." or "..", so "..." and "..a" stay as they
  // are. Bytes outside ASCII are encoded one by one: é is C3 A9 and gives %C3%A9.
  const Case cases[] = {
      {"abc", "abc"},
      {"Ann-bot_2.x~", "Ann-bot_2.x~"},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"100%", "100%25"},
      {"a b", "a%20b"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"..a", "..a"},
      {std::string_view("a\0b", 3), "a%00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_path_segment(c.in), c.out) << c.in;
  }
}

TEST(PathSegment, EveryServicePathEncodesItsArgument) {
  EXPECT_EQ(login_poll_path("f00d"), "/api/cli/login/f00d");
  // The segment is more than "..", so its dots stay and only the slash is encoded.
  EXPECT_EQ(login_poll_path("../me"), "/api/cli/login/..%2Fme");
  EXPECT_EQ(login_poll_path(".."), "/api/cli/login/%2E%2E");
  EXPECT_EQ(preview_path("abc"), "/api/media/abc/preview");
  EXPECT_EQ(upload_done_path("abc"), "/api/media/abc/done");
  EXPECT_EQ(avatar_path("ann"), "/api/media/avatar/ann");
  EXPECT_EQ(preview_path("a/b?c"), "/api/media/a%2Fb%3Fc/preview");
  EXPECT_EQ(upload_done_path("."), "/api/media/%2E/done");
  EXPECT_EQ(avatar_path("ann#x"), "/api/media/avatar/ann%23x");
}

TEST(HttpsUrl, AcceptsOnlyAbsoluteHttpsAddressesWithAHost) {
  struct Case {
    std::string_view url;
    bool ok;
  };
  const Case cases[] = {
      {"https://velk.chat/device", true},
      {"https://velk.chat", true},
      {"HTTPS://velk.chat/x?y=1#z", true},
      {"https://velk.chat:8443/x", true},
      {"https://user@velk.chat/", true},
      {"https://[::1]:8443/x", true},
      {"https://127.0.0.1/", true},
      {"http://velk.chat/device", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"//velk.chat/x", false},
      {"/device", false},
      {"https://", false},
      {"https:///path", false},
      {"https://user@/x", false},
      {"https://:443/", false},
      {"https://velk.chat:x/", false},
      {"https://[::1/", false},
      {"https://[]/", false},
      {"https://a\\@evil/", false},
      {"https://velk.chat/a b", false},
      {"https://velk.chat/\n", false},
      {" https://velk.chat/", false},
      {std::string_view("https://velk.chat\0.evil/", 24), false},
      {"https://velk.chat/\x7F", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_https_url(c.url), c.ok) << c.url;
  }
}

}  // namespace
}  // namespace velk::proto
