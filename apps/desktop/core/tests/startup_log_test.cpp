/*
 * Drives a client session against a scripted IRC server under a manual clock and checks which of
 * the client's log lines come out on stdout. The order is the same throughout: SPDLOG_LEVEL is
 * set, install_log_writer puts the filter into effect, and then the client logs or its logger is
 * asked what it would let through. The fixture resets both the clock and the client logger after
 * each test, since both are global.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "support/client_session.hpp"
#include "support/scripted_server.hpp"
#include "support/temp_dir.hpp"
#include "velk/desktop/startup.hpp"
#include "velk/irc/client.hpp"
#include "velk/irc/clock.hpp"

#include <spdlog/spdlog.h>

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class IntegrationStartupLog : public ::testing::Test {
 protected:
  void SetUp() override { irc::manual_clock::enable(); }
  void TearDown() override {
    irc::manual_clock::disable();
    irc::set_client_logger(nullptr);
  }
};

// The IRC client's lines reach the program's log, filtered by SPDLOG_LEVEL.
TEST_F(IntegrationStartupLog, TheIrcClientsWarningsAndDebugLinesReachTheLog) {
  velk::testing::ScopedEnv level("SPDLOG_LEVEL", "velk_irc=debug");
  velk::testing::ScopedEnv colour("NO_COLOR", "1");
  ::testing::internal::CaptureStdout();
  install_log_writer();
  {
    irc::testing::ScriptedServer server;
    irc::testing::ClientSession session;
    auto attempt = session.start(irc::testing::plain_config(server.port()));
    auto peer = server.accept();
    // An ASSERT here would return from the test with stdout still captured, so a failed step just
    // skips the rest.
    if (peer) {
      peer->register_client();
      if (session.adopt(attempt.get())) {
        peer->send("\r\n   \r\nPING :sync\r\n");
        EXPECT_EQ(peer->read_line(), "PONG sync");  // the line before it is handled
        irc::manual_clock::advance(60s);
        EXPECT_EQ(peer->read_line(), "PING velk");
        // 60s of silence brings the PING and 30s more without an answer ends the session, which
        // makes the 90s in the expected warning.
        irc::manual_clock::advance(30s);
        EXPECT_TRUE(session.ends());
      }
    }
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (HasFailure()) std::cerr << out;  // failures above were written into it
  EXPECT_THAT(out, HasSubstr("DEBUG velk_irc::client: skipping an unparseable line\n"));
  EXPECT_THAT(out, HasSubstr(" WARN velk_irc::client: the server hasn't answered a PING in 30s, nor said anything "
                             "for 90s; disconnecting\n"));
}

TEST_F(IntegrationStartupLog, TheDefaultFilterLeavesTheIrcClientOut) {
  velk::testing::ScopedEnv level("SPDLOG_LEVEL", std::nullopt);
  install_log_writer();
  EXPECT_FALSE(irc::client_logger()->should_log(spdlog::level::warn));
  velk::testing::ScopedEnv warn("SPDLOG_LEVEL", "velk_irc=warn");
  // Installing again picks up the new variable. The level is a floor: warn passes and debug
  // doesn't.
  install_log_writer();
  EXPECT_TRUE(irc::client_logger()->should_log(spdlog::level::warn));
  EXPECT_FALSE(irc::client_logger()->should_log(spdlog::level::debug));
}

}  // namespace
}  // namespace velk::desktop
