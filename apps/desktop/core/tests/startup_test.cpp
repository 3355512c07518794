/*
 * Pins down what startup falls back on: the settings built from USER and a home directory alone,
 * and the module levels that the default log filter gives.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "velk/core/logging.hpp"
#include "velk/desktop/startup.hpp"

namespace velk::desktop {
namespace {

TEST(Startup, FallbackUserName) {
  struct Case {
    std::optional<std::string> user;
    std::string expected;
  };
  // The last name holds a byte that isn't valid UTF-8 and gives an empty name, as an unset
  // variable does. The literal is split because the a would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {{"ada", "ada"}, {std::nullopt, ""}, {std::string("ad\xff" "a"), ""}};
  testing::TempDir home;
  for (const auto& c : cases) {
    testing::ScopedEnv env("USER", c.user);
    auto s = fallback_settings(home.path());
    EXPECT_EQ(s.user, c.expected);
    EXPECT_EQ(s.home, home.path());
    EXPECT_FALSE(s.settings.has_value());
    EXPECT_EQ(s.identity, Identity{});
  }
}

TEST(Startup, TheDefaultFilterKeepsToTheClientsModules) {
  auto f = core::LogFilter::parse(DEFAULT_LOG_FILTER);
  ASSERT_TRUE(f.has_value());
  using spdlog::level::level_enum;
  EXPECT_EQ(f->level_for("velk_desktop::wake::linux"), level_enum::info);
  EXPECT_EQ(f->level_for("velk_desktop_core::instance"), level_enum::info);
  EXPECT_EQ(f->level_for("velk_core::connection"), level_enum::off);
  auto debug = core::LogFilter::parse("velk_desktop=debug");
  ASSERT_TRUE(debug.has_value());
  EXPECT_EQ(debug->level_for("velk_desktop::notify"), level_enum::debug);
  // A filter name covers its :: submodules but not a longer name with the same beginning.
  EXPECT_EQ(debug->level_for("velk_desktop_core::x"), level_enum::off);
}

}  // namespace
}  // namespace velk::desktop
