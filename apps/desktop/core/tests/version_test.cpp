/*
 * Pins down which version texts are accepted and how two of them are ordered, following the
 * precedence of semantic versioning. A table drives is_newer_version, and a second test looks at
 * the parts that Version::parse returns.
 */
#include "velk/desktop/update/version.hpp"

#include <gtest/gtest.h>

namespace velk::desktop {
namespace {

TEST(VersionOrder, IsNewerVersion) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // The number 18446744073709551615 is the largest that 64 bits hold, so it reads, and one more
  // does not. A leading zero is refused in the three main numbers and in a numeric pre-release
  // part, as in 0.4.3-01, but allowed in build metadata, as in +001.
  const Case cases[] = {
      {"0.4.2", "0.4.2", false},
      {"0.4.3", "0.4.2", true},
      {"0.10.0", "0.9.9", true},
      {"0.99.99", "1.0.0", false},
      {"1.0.0", "0.99.99", true},
      {"0.4.2-rc.1", "0.4.2", false},
      {"0.4.2-rc.1", "0.4.1", true},
      {"0.4.2", "0.4.2-rc.1", true},
      // Pre-release precedence: numeric before alphanumeric, numbers by
      // value, a longer list after its prefix.
      {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-rc.1", "1.0.0-beta.11", true},
      {"1.0.0-Beta", "1.0.0-alpha", false},  // ASCII: upper case first
      {"18446744073709551615.0.0", "1.0.0", true},
      // Texts that do not read.
      {"v0.4.3", "0.4.2", false},
      {" 0.4.3", "0.4.2", false},
      {"0.4.3 ", "0.4.2", false},
      {"0.4", "0.3.0", false},
      {"0.04.3", "0.4.2", false},
      {"0.4.3-01", "0.4.2", false},
      {"0.4.3-", "0.4.2", false},
      {"0.4.3-a..b", "0.4.2", false},
      {"0.4.3+", "0.4.2", false},
      {"0.4.3+a_b", "0.4.2", false},
      {"0.4.3.1", "0.4.2", false},
      {"18446744073709551616.0.0", "1.0.0", false},
      {"0.4.3", "latest", false},
      {"0.4.3", "", false},
      // Build metadata must be well formed, and is not ordered.
      {"0.4.3+x", "0.4.2", true},
      {"0.4.2+build.7", "0.4.2", false},
      {"0.4.2", "0.4.2+build.7", false},
      {"0.4.2+b", "0.4.2+a", false},
      {"0.4.3-rc.1+001", "0.4.2", true},
  };
  for (const auto& c : cases) {
    // If either text fails to parse the answer is false, so an unreadable current version is never
    // taken as older.
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
  }
}

TEST(VersionOrder, ReadsTheParts) {
  const auto v = Version::parse("1.2.3-rc.1+build.07");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  // The parts stay text, which is why 07 keeps its zero.
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "07"}));
}

}  // namespace
}  // namespace velk::desktop
