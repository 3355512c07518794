/*
 * Runs run_queries against a scripted daemon on a local socket and checks the requests sent, the
 * mode read from the answer and the text of each failure. The last test starts the same job on a
 * thread, where the outcome comes back through a reply that runs on an executor the test drives by
 * hand.
 */
#include <gtest/gtest.h>

#include "support/fake_daemon.hpp"
#include "support/log_capture.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/queries_job.hpp"

using namespace std::chrono_literals;
using namespace velk::core::testing;
using velk::core::ipc::QueryMode;
using velk::desktop::run_queries;
using velk::core::testing::LogCapture;

TEST(IntegrationQueriesJob, AsksAndSets) {
  // One script for each connection, used in order: each run_queries call connects anew and takes
  // the next answer.
  FakeDaemon daemon({answer(R"({"kind":"queries","queries":"mine"})" "\n"),
                     answer(R"({"kind":"queries","queries":"anyone"})" "\n")});
  EXPECT_EQ(run_queries(daemon.socket_path(), std::nullopt), QueryMode::Mine);
  EXPECT_EQ(run_queries(daemon.socket_path(), QueryMode::Anyone), QueryMode::Anyone);
  // Both connections must be over before the received lines are compared, or the list could still
  // be growing.
  daemon.wait_closed(2);
  EXPECT_EQ(daemon.received(),
            (std::vector<std::string>{R"({"v":1,"op":"queries"})" "\n", R"({"v":1,"op":"queries","set":"anyone"})" "\n"}));
}

TEST(IntegrationQueriesJob, Failures) {
  struct Case {
    DaemonScript script;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{step::read_line(), step::close()}, "vorod closed the connection without answering"},
      {answer("not json\n"), "unreadable message: "},
      {answer(R"({"kind":"error","message":"no such thing"})" "\n"), "no such thing"},
      {answer(R"({"kind":"done"})" "\n"), "vorod answered "},
      {{step::read_line(), step::wait_hangup()}, "can't reach vorod: "},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon(c.script);
    // The short timeout ends the last case, where the daemon reads the request and then stays
    // silent until the client hangs up.
    auto r = run_queries(daemon.socket_path(), std::nullopt, {.timeout = 300ms});
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.text)) << r.error();
    // The daemon's own message must come through with nothing added, which the prefix check alone
    // wouldn't notice.
    if (c.text == "no such thing") {
      EXPECT_EQ(r.error(), c.text);
    }
  }
  TempDir dir;
  auto none = run_queries(dir.path() + "/vorod.sock", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("can't reach vorod: ")) << none.error();
}

TEST(IntegrationQueriesJob, SocketPathLength) {
  TempDir dir;
  const std::string base = dir.path() + "/";
  // Pads the name so that the whole path is n bytes. n must not be below the base's length, or the
  // unsigned subtraction wraps.
  auto path_of = [&](std::size_t n) { return base + std::string(n - base.size(), 's'); };
  // A Linux socket address has room for 108 bytes including the closing zero, so 107 is the
  // longest path that fits.
  auto too_long = run_queries(path_of(108), std::nullopt);
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("can't reach vorod: ")) << too_long.error();
  EXPECT_NE(too_long.error().find("108 bytes"), std::string::npos) << too_long.error();
  FakeDaemon daemon(answer(R"({"kind":"queries","queries":"off"})" "\n"), path_of(107));
  EXPECT_EQ(run_queries(daemon.socket_path(), std::nullopt), QueryMode::Off);
}

TEST(IntegrationQueriesJob, OnItsOwnThread) {
  using velk::desktop::JobOutcome;
  using Outcome = std::expected<QueryMode, std::string>;
  velk::desktop::ManualExecutor executor;
  FakeDaemon daemon({answer(R"({"kind":"queries","queries":"mine"})" "\n")});
  std::optional<JobOutcome<Outcome>> got;
  auto reply = velk::desktop::start_queries_thread(daemon.socket_path(), std::nullopt);
  reply.then(executor, [&](JobOutcome<Outcome> o) { got = std::move(o); });
  // Waits at most 100 × 50 ms, five seconds, and stops as soon as the outcome is in.
  for (int i = 0; i < 100 && !got; ++i) executor.wait_and_run(50ms);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->index(), 0u);
  EXPECT_EQ(std::get<0>(*got), QueryMode::Mine);

  // Dropped before the answer: the job still runs to its end.
  FakeDaemon slow(DaemonScript{step::read_line(), step::wait_release(),
                               step::send(R"({"kind":"queries","queries":"off"})" "\n"), step::close()});
  {
    // The reply goes at the end of this block while the daemon still waits for release(), so the
    // answer can't arrive before the drop.
    auto dropped = velk::desktop::start_queries_thread(slow.socket_path(), std::nullopt);
  }
  slow.release();
  slow.wait_closed(1);

  LogCapture warn("velk_desktop_core::net");
  // Without the reset, the first job's outcome would satisfy the check below.
  got.reset();
  // Stands in for a thread that can't be started: the work is never run, so the outcome must be
  // the second alternative, along with one warning.
  auto failing = [](std::string, std::move_only_function<void()>) -> std::expected<void, std::system_error> {
    return std::unexpected(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  };
  auto cancelled = velk::desktop::start_queries_thread("unused", std::nullopt, {}, failing);
  cancelled.then(executor, [&](JobOutcome<Outcome> o) { got = std::move(o); });
  executor.run_ready();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->index(), 1u);
  ASSERT_EQ(warn.lines().size(), 1u);
  EXPECT_TRUE(warn.lines()[0].starts_with("warning asking vorod: ")) << warn.lines()[0];
}
