/*
 * Checks the connection's timers against a scripted server: the bound on registration, the PING
 * after idle time, the window for its answer, probes and timers that fire late. The fixture puts
 * the clock under manual control, connect() brings up a registered session, and a test then
 * advances the clock and looks at what the peer read, the log or the close reason. Sockets and
 * threads still run in real time, so a test waits for a visible effect before it moves the clock
 * again. A read of 100 ms that gives nothing stands for "nothing was sent".
 */
#include <gtest/gtest.h>

#include <iostream>

#include "support/client_session.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_server.hpp"
#include "velk/irc/clock.hpp"

namespace velk::irc {
namespace {

using namespace testing;

// Every timer of the connection runs on the manual clock; the test moves it.
class IntegrationKeepalive : public ::testing::Test {
 protected:
  // Runs before any test body starts a session, so the connection's timers are set on the manual
  // clock from the beginning.
  void SetUp() override { manual_clock::enable(); }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : log.lines()) std::cerr << "log: " << l << "\n";
    // The session goes first, so that no live connection sees the clock change under it.
    session.reset();
    manual_clock::disable();
  }

  // A registered connection with keepalive 60 s and answer_within 30 s.
  void connect() {
    // The attempt runs in the background because registration needs the peer, which this thread
    // plays. Calling get() before register_client() would wait for answers nobody sends.
    auto attempt = session.start(plain_config(server.port()));
    peer = server.accept();
    ASSERT_TRUE(peer);
    peer->register_client();
    ASSERT_TRUE(session.adopt(attempt.get()));
  }

  // Waits (in real time) until the log holds the text `times` times.
  bool logged(std::string_view text, std::size_t times = 1) {
    // Polls up to 500 times, 10 ms apart, so it gives up after about 5 s. It counts lines that
    // hold the text, not repeats within a line.
    for (int i = 0; i < 500; ++i) {
      std::size_t n = 0;
      for (const auto& l : log.lines()) n += l.find(text) != std::string::npos;
      if (n >= times) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Members are destroyed in reverse order, so the log outlives the session and the server.
  LogCapture log;
  ScriptedServer server;
  ClientSession session;
  std::unique_ptr<ScriptedPeer> peer;
};

TEST_F(IntegrationKeepalive, RegistrationTakesAtMost30Seconds) {
  auto attempt = session.start(plain_config(server.port()));
  peer = server.accept();
  // The peer reads the opening lines but never replies, which keeps registration pending until the
  // bound ends it.
  ASSERT_TRUE(peer->read_until("USER "));
  // The bound starts once the client has seen its last opening line written,
  // a moment after the server read it.
  std::this_thread::sleep_for(50ms);
  manual_clock::advance(29s);
  EXPECT_EQ(attempt.wait_for(100ms), std::future_status::timeout);
  // The first step reaches 30 s and the others are slack for a bound that started a little late.
  // The loop stops as soon as the attempt is ready.
  for (int extra = 0; extra < 5 && attempt.wait_for(100ms) != std::future_status::ready; ++extra)
    manual_clock::advance(1s);
  ASSERT_EQ(attempt.wait_for(1s), std::future_status::ready);
  auto result = attempt.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "registration took longer than 30s");
  EXPECT_TRUE(peer->wait_closed());
}

TEST_F(IntegrationKeepalive, IdlePingAnsweredByAnyLine) {
  connect();
  manual_clock::advance(59s);
  EXPECT_FALSE(peer->read_line(100ms));
  manual_clock::advance(1s);
  EXPECT_EQ(peer->read_line(), "PING velk");
  peer->send("\r\n   \r\n");  // not even a parseable line
  // The log line shows that the client has handled the bytes. Without this wait the clock could
  // move first and the time would count against the outstanding PING.
  ASSERT_TRUE(logged("debug skipping an unparseable line"));
  manual_clock::advance(59s);  // re-armed for keepalive: no second PING yet
  EXPECT_FALSE(peer->read_line(100ms));
  EXPECT_EQ(session.close_reason(), std::nullopt);
  manual_clock::advance(1s);
  EXPECT_EQ(peer->read_line(), "PING velk");
}

TEST_F(IntegrationKeepalive, AnUnansweredPingEndsTheConnection) {
  connect();
  manual_clock::advance(60s);
  EXPECT_EQ(peer->read_line(), "PING velk");
  EXPECT_EQ(session.close_reason(), std::nullopt);
  // 60 s of silence plus the 30 s window give the 90 s in the warning below.
  manual_clock::advance(30s);
  EXPECT_TRUE(session.ends());
  EXPECT_EQ(session.wait_close_reason(), "the server didn't answer in 30s");
  EXPECT_TRUE(log.contains("warning the server hasn't answered a PING in 30s, nor said anything for 90s; disconnecting"));
  EXPECT_EQ(session.close_reason(), "the server didn't answer in 30s");  // set once
}

TEST_F(IntegrationKeepalive, ServerPingsAreAnsweredAndSwallowed) {
  connect();
  // The first three lines are consumed by the connection, so the NOTICE must be the first line
  // that receive() hands out.
  peer->send("PING :abc def\r\nPING\r\n:srv PONG srv :x\r\n:srv NOTICE ana :after\r\n");
  EXPECT_EQ(peer->read_line(), "PONG :abc def");
  EXPECT_EQ(peer->read_line(), "PONG");
  auto line = session.receive();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->command, "NOTICE");
  EXPECT_TRUE(log.contains("trace << PING :abc def"));
  // The log shows the line as written back from its parsed form: ":x" needs no colon and becomes
  // "x".
  EXPECT_TRUE(log.contains("trace << :srv PONG srv x"));
}

TEST_F(IntegrationKeepalive, OnlyTheProbeAnswerRearmsTheTimer) {
  connect();
  ASSERT_TRUE(session.probe(10s));
  EXPECT_EQ(peer->read_line(), "PING velk-probe");
  peer->send(":srv NOTICE ana :ordinary\r\n");
  // Receiving the NOTICE also proves it was handled before the clock moves. An idle PING would
  // have been satisfied by it, a probe is not.
  ASSERT_TRUE(session.receive());  // handed on, but no answer to the probe
  manual_clock::advance(10s);
  EXPECT_TRUE(session.ends());
  EXPECT_EQ(session.wait_close_reason(), "the server didn't answer in 10s");
  // Once the connection has ended, probe() fails and gives back the wait it was asked for.
  EXPECT_EQ(session.probe(5s), std::unexpected(std::chrono::nanoseconds(5s)));
}

TEST_F(IntegrationKeepalive, AProbeAnswerRearmsForKeepalive) {
  connect();
  ASSERT_TRUE(session.probe(10s));
  EXPECT_EQ(peer->read_line(), "PING velk-probe");
  // The PONG isn't handed on, so the NOTICE behind it serves as the sign that the PONG has been
  // processed.
  peer->send(":srv PONG srv :velk-probe\r\n:srv NOTICE ana :marker\r\n");
  ASSERT_TRUE(session.receive());
  manual_clock::advance(59s);
  EXPECT_FALSE(peer->read_line(100ms));
  EXPECT_EQ(session.close_reason(), std::nullopt);
  manual_clock::advance(1s);
  EXPECT_EQ(peer->read_line(), "PING velk");
}

TEST_F(IntegrationKeepalive, AProbeWhileAnIdlePingIsOutstanding) {
  connect();
  manual_clock::advance(60s);
  EXPECT_EQ(peer->read_line(), "PING velk");
  manual_clock::advance(5s);  // 25 s of the window left
  // Counted from the connect, the idle PING went out at 60 s and its window ends at 90 s. At 65 s
  // this probe asks for an answer by 75 s, which is sooner, so it is sent and takes over the
  // deadline. The next one would end at 105 s and changes nothing.
  ASSERT_TRUE(session.probe(10s));
  EXPECT_EQ(peer->read_line(), "PING velk-probe");
  ASSERT_TRUE(session.probe(40s));  // later than the deadline: nothing sent
  EXPECT_FALSE(peer->read_line(100ms));
  manual_clock::advance(10s);
  EXPECT_TRUE(session.ends());
  EXPECT_EQ(session.wait_close_reason(), "the server didn't answer in 10s");
}

TEST_F(IntegrationKeepalive, ALateTimerIsNotBlamedOnTheServer) {
  connect();
  manual_clock::advance(80s);  // fires 20 s late: more than half of answer_within
  // The timer has to be set anew at 80 s before the clock moves on, or the next advance would be
  // measured from the wrong point.
  ASSERT_TRUE(logged("warning couldn't run for 20s; waiting on the server again"));
  EXPECT_FALSE(peer->read_line(100ms));
  manual_clock::advance(60s);
  EXPECT_EQ(peer->read_line(), "PING velk");
  manual_clock::advance(50s);  // the outstanding window restarts on lateness too
  ASSERT_TRUE(logged("warning couldn't run for 20s; waiting on the server again", 2));
  EXPECT_EQ(session.close_reason(), std::nullopt);
  // The window began again at the late firing, so a full 30 s without an answer is needed to
  // close.
  manual_clock::advance(30s);
  EXPECT_EQ(session.wait_close_reason(), "the server didn't answer in 30s");
}

TEST_F(IntegrationKeepalive, ATimerTenSecondsLateTakesTheNormalCourse) {
  connect();
  // 10 s late is below half of answer_within, 15 s, so the PING goes out as usual.
  manual_clock::advance(70s);
  EXPECT_EQ(peer->read_line(), "PING velk");
  EXPECT_FALSE(log.contains("couldn't run"));
}

}  // namespace
}  // namespace velk::irc
