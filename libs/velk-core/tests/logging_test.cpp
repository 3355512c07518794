/*
 * Checks how filter directives choose a level for a target, how the environment overrides the
 * default filter, and what the installed logger writes. The filter tests call the parser directly,
 * while the output tests go through capture, which sets logging up on a temporary file and reads
 * it back. Environment variables and the logging set-up are shared by the whole process, so the
 * tests clear the variables they use and capture switches logging off before it returns.
 */
#include "velk/core/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>

using spdlog::level::level_enum;
using velk::core::LogFilter;

TEST(LogFilter, DirectivesAgainstTargets) {
  struct Case {
    std::string_view filter;
    std::string_view target;
    level_enum want;
  };
  // A target takes the level of the most specific directive that covers it, wherever that stands
  // in the list; a bare level covers the rest, and without one the answer is off. So
  // "error,velk_irc=trace" gives trace for velk_irc::line and err for velk_chat. Spaces around
  // names and levels are ignored, and WARNING is accepted for warn.
  const Case cases[] = {
      {"velk_desktop=info,velk_desktop_core=info", "velk_desktop", level_enum::info},
      {"velk_desktop=info,velk_desktop_core=info", "velk_desktop::app", level_enum::info},
      {"velk_desktop=info", "velk_desktop_core", level_enum::off},  // prefix only on "::"
      {"velk_desktop=info", "velk_desktopx::a", level_enum::off},
      {"velk_desktop=info", "velk_irc", level_enum::off},             // nothing matches
      {"velk_desktop=info", "velk", level_enum::off},
      {"velk_desktop=warn,velk_desktop::net=trace", "velk_desktop::net::tls", level_enum::trace},
      {"velk_desktop::net=trace,velk_desktop=warn", "velk_desktop::net", level_enum::trace},  // longest wins
      {"velk_desktop::net=trace,velk_desktop=warn", "velk_desktop::app", level_enum::warn},
      {"debug", "anything::at::all", level_enum::debug},              // bare level
      {"error,velk_irc=trace", "velk_irc::line", level_enum::trace},
      {"error,velk_irc=trace", "velk_chat", level_enum::err},
      {" velk_irc = WARNING , off ", "velk_irc", level_enum::warn},
      {"velk_irc=off", "velk_irc", level_enum::off},
      {"a=info,a=debug", "a", level_enum::debug},                     // the later of two equals
  };
  for (const auto& c : cases) {
    auto f = LogFilter::parse(c.filter);
    // Stops before the next line dereferences a filter that failed to parse.
    ASSERT_TRUE(f.has_value()) << c.filter;
    EXPECT_EQ(f->level_for(c.target), c.want) << c.filter << " / " << c.target;
  }
  // One bad directive makes the whole filter invalid. A word without "=" is read as a level, so
  // "velk_irc" alone is refused and not taken as a target with some default level.
  for (std::string_view bad : {"", ",", "loud", "velk=loud", "=info", "a=b=info", "velk_irc"}) {
    EXPECT_FALSE(LogFilter::parse(bad).has_value()) << bad;
  }
}

TEST(LogFilter, EnvironmentFallsBackToTheDefault) {
  const char* def = "velk_desktop=info";
  unsetenv("SPDLOG_LEVEL");
  EXPECT_EQ(velk::core::filter_from_env(def).level_for("velk_desktop::app"), level_enum::info);
  // A valid variable replaces the default entirely and isn't merged with it, which is why
  // velk_desktop::app drops to off.
  setenv("SPDLOG_LEVEL", "velk_irc=debug", 1);
  EXPECT_EQ(velk::core::filter_from_env(def).level_for("velk_desktop::app"), level_enum::off);
  EXPECT_EQ(velk::core::filter_from_env(def).level_for("velk_irc"), level_enum::debug);
  // A value that doesn't parse is ignored as a whole, so the default applies again and velk_irc is
  // back to off.
  setenv("SPDLOG_LEVEL", "velk_irc=chatty", 1);
  EXPECT_EQ(velk::core::filter_from_env(def).level_for("velk_desktop::app"), level_enum::info);
  EXPECT_EQ(velk::core::filter_from_env(def).level_for("velk_irc"), level_enum::off);
  unsetenv("SPDLOG_LEVEL");
}

namespace {

// Logs through a fresh set-up into a temporary file and gives what was written.
std::string capture(const char* no_color, const std::function<void()>& log) {
  // A null pointer means the variable is absent, which differs from being set to an empty value.
  // The environment is settled before init_logging so that the set-up sees it.
  if (no_color) {
    setenv("NO_COLOR", no_color, 1);
  } else {
    unsetenv("NO_COLOR");
  }
  unsetenv("SPDLOG_LEVEL");
  std::FILE* f = std::tmpfile();
  velk::core::init_logging("velk_desktop=info,velk_desktop_core=warn", f);
  log();
  std::fflush(f);
  // Switching one stream from writing to reading needs a reposition in between, and reading has to
  // start at the beginning.
  std::rewind(f);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  // Detach the sink from the file before it closes.
  velk::core::init_logging("off", stdout);
  std::fclose(f);
  unsetenv("NO_COLOR");
  return out;
}

}  // namespace

TEST(Logging, WritesFilteredLinesWithoutColourUnderNoColor) {
  // Made before the set-up: picks up the filter once it is installed.
  auto early = velk::core::logger("velk_desktop::app");
  // Of five messages two get through: debug is below info, info is below the warn set for
  // velk_desktop_core, and velk_irc matches no directive, so even its error is dropped.
  std::string out = capture("1", [&] {
    early->info("hello {}", 42);
    early->debug("too fine");
    velk::core::logger("velk_desktop_core::net")->info("below warn");
    velk::core::logger("velk_desktop_core::net")->error("broken");
    velk::core::logger("velk_irc")->error("not ours");
  });
  // Times are in UTC with six decimals, and level names are padded on the left to five characters,
  // hence the space in " INFO".
  std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) ( INFO|ERROR) (\S+): (.*))");
  std::vector<std::string> got;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t nl = out.find('\n', start);
    ASSERT_NE(nl, std::string::npos);
    std::string l = out.substr(start, nl - start);
    // The match refers to the characters of l, so its parts are copied out with str() before l
    // goes out of scope.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    got.push_back(m[2].str() + " " + m[3].str() + " " + m[4].str());
    start = nl + 1;
  }
  EXPECT_EQ(got, (std::vector<std::string>{" INFO velk_desktop::app hello 42",
                                           "ERROR velk_desktop_core::net broken"}));
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // Asking for the same target again gives the same logger, even though capture has set logging up
  // twice since it was made.
  EXPECT_EQ(velk::core::logger("velk_desktop::app"), early);
}

TEST(Logging, ColoursUnlessNoColorIsNonEmpty) {
  auto write = [] { velk::core::logger("velk_desktop")->warn("careful"); };
  std::string coloured = capture(nullptr, write);
  EXPECT_NE(coloured.find("\x1b["), std::string::npos) << coloured;
  // Finding this text unbroken shows that no colour code falls between the target and the end of
  // the line.
  EXPECT_NE(coloured.find("velk_desktop: careful\n"), std::string::npos);
  EXPECT_NE(capture("", write).find("\x1b["), std::string::npos);
  EXPECT_EQ(capture("yes", write).find("\x1b"), std::string::npos);
}
