/*
 * Runs the update check against feeds in a temporary file and against addresses that it refuses,
 * and looks at what a run leaves behind: the release returned, the telemetry events counted and
 * the lines logged. A Check owns the directory, the event list and the log capture, so runs on
 * different Checks do not mix. Most cases call run_update_check directly and read the results at
 * once. The last test goes through start_update_check, whose reply arrives by way of an executor
 * that the test has to drive itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/update_check.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using velk::core::testing::LogCapture;
using velk::core::testing::WebFixture;

namespace {

std::string feed(const std::string& version, const std::string& url = "https://dl.velk.example/v.AppImage",
                 const std::string& platform = "linux-x86_64") {
  // Only the AppImage address varies. The tarball stays on https, so the http case fails because
  // of one address alone.
  return R"({"platforms":{")" + platform + R"(":{"version":")" + version + R"(","appimage":{"url":")" + url +
         R"(","sha256":"ab"},"tarball":{"url":"https://dl.velk.example/v.tar.gz","sha256":"cd"}}}})";
}

struct Check {
  velk::testing::TempDir dir;
  std::vector<velk::proto::TelemetryEvent> events;
  LogCapture log{UPDATE_TARGET};
  UpdateCheckOptions options;

  Check() {
    // The callback holds this, so a Check must stay where it was built: a copy would still push
    // into the events of the first object.
    options.count = [this](velk::proto::TelemetryEvent e) { events.push_back(std::move(e)); };
  }
  std::string write(const std::string& text) {
    auto path = (dir / "latest.json").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the check reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::optional<velk::proto::Release> run(const std::string& address) {
    return run_update_check(address, "0.4.2", options);
  }
};

}  // namespace

TEST(UpdateCheck, PicksFromAFile) {
  struct Case {
    std::string name;
    std::string text;
    bool offered;
    bool logged;
  };
  // A feed that reads well but has nothing to offer is silent, even when its version does not
  // parse; a feed that breaks a rule is logged. The padded cases rest on white space being allowed
  // after the JSON: the feed is filled up to exactly 1048576 bytes, which passes, and one more
  // space is refused.
  const std::vector<Case> cases = {
      {"higher patch", feed("0.4.3"), true, false},
      {"same", feed("0.4.2"), false, false},
      {"older", feed("0.3.9"), false, false},
      {"build metadata", feed("0.4.2+build.7"), false, false},
      {"unreadable version", feed("v0.4.3"), false, false},
      {"other platform", feed("0.4.3", "https://x/a", "linux-aarch64"), false, false},
      {"trailing white space", feed("0.4.3") + "  \n\n", true, false},
      {"trailing text", feed("0.4.3") + " x", false, true},
      {"http download", feed("0.4.3", "http://dl.velk.example/v.AppImage"), false, true},
      {"at the cap", feed("0.4.3") + std::string((1 << 20) - feed("0.4.3").size(), ' '), true, false},
      {"over the cap", feed("0.4.3") + std::string((1 << 20) - feed("0.4.3").size() + 1, ' '), false, true},
  };
  for (const auto& c : cases) {
    Check k;
    const std::string path = k.write(c.text);
    auto r = k.run("file://" + path);
    EXPECT_EQ(r.has_value(), c.offered) << c.name;
    // An event is counted only when a release is offered, so a refused or equal version must leave
    // the list empty.
    EXPECT_EQ(k.events.size(), c.offered ? 1u : 0u) << c.name;
    EXPECT_EQ(!k.log.lines().empty(), c.logged) << c.name;
    if (c.logged) {
      EXPECT_TRUE(k.log.lines()[0].starts_with("info no update check: file://" + path + ": ")) << k.log.lines()[0];
    }
  }
  // An endless file stops at the cap.
  {
    Check k;
    EXPECT_FALSE(k.run("file:///dev/zero"));
    ASSERT_EQ(k.log.lines().size(), 1u);
    EXPECT_EQ(k.log.lines()[0], "info no update check: file:///dev/zero: the file is larger than 1048576 bytes");
  }
  Check k;
  auto r = k.run(k.write(feed("0.5.0")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, "0.5.0");
  ASSERT_EQ(k.events.size(), 1u);
  EXPECT_EQ(k.events[0], (velk::proto::TelemetryEvent{velk::proto::TelemetryEvent::UpdateOffered{"0.5.0"}}));
}

TEST(UpdateCheck, AddressesThatAreNotFetched) {
  Check k;
  const std::string path = k.write(feed("0.4.3"));
  EXPECT_FALSE(k.run("HTTPS://velk.example/latest.json"));
  EXPECT_FALSE(k.run(""));
  EXPECT_FALSE(k.run("http://velk.example/desktop/latest.json"));
  // The three runs share one Check, so their lines pile up in the order of the calls.
  auto lines = k.log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("info no update check: HTTPS://velk.example/latest.json: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("info no update check: : ")) << lines[1];
  EXPECT_EQ(lines[2], "info no update check: http://velk.example/desktop/latest.json: only https, or http to this machine");
  EXPECT_TRUE(k.events.empty());
}

TEST(UpdateCheck, StartsItsThreadOrGivesUp) {
  Check k;
  ManualExecutor executor;
  // The outer optional tells whether the reply came, the outcome whether the job ran, and the
  // inner optional whether there is a release.
  std::optional<JobOutcome<std::optional<velk::proto::Release>>> got;
  auto reply = start_update_check(k.write(feed("0.4.3")), "0.4.2", k.options);
  reply.then(executor, [&](auto outcome) { got = std::move(outcome); });
  // Waits at most 100 times 50 ms, about five seconds, so a reply that never comes fails the test
  // and does not hang it.
  for (int i = 0; i < 100 && !got; ++i) executor.wait_and_run(50ms);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->index(), 0u);
  EXPECT_TRUE(std::get<0>(*got));

  // Begun only now, so the single line expected below cannot come from the first check.
  LogCapture warn(UPDATE_TARGET);
  got.reset();
  // Stands in for the thread starter and always refuses. The job passed to it is dropped without
  // being run.
  auto failing = [](std::string, std::move_only_function<void()>) -> std::expected<void, std::system_error> {
    return std::unexpected(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  };
  auto cancelled = start_update_check("unused", "0.4.2", k.options, failing);
  cancelled.then(executor, [&](auto outcome) { got = std::move(outcome); });
  // No thread is running, so there is nothing to wait for: the outcome is already queued.
  executor.run_ready();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->index(), 1u);
  ASSERT_EQ(warn.lines().size(), 1u);
  EXPECT_TRUE(warn.lines()[0].starts_with("warning a thread for the update check: ")) << warn.lines()[0];
}

