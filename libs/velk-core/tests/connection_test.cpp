/*
 * Runs a reconnecting IRC connection on virtual time against a connector whose outcomes are
 * scripted. Each test queues outcomes, then pulls events one at a time; whenever nothing is ready,
 * the harness moves the clock to the next deadline, so waits of seconds or hours take no real
 * time. Status, retry time and telemetry are read between events and describe the state just after
 * the last one taken. The cases cover back-off, the attempt deadline, the sorting of errors into
 * failure kinds, nudges, and a wall clock that jumps.
 */
#include "velk/core/connection/connection.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "support/fake_irc.hpp"

namespace velk::core {
namespace {

using namespace std::chrono_literals;
using testing::FakeLink;
using testing::Outcome;
using testing::ScriptedConnector;
using E = irc::IrcError;

// A Connection on virtual time, driven from the test's thread.
struct Harness {
  explicit Harness(ReconnectPolicy policy = {}) : policy(policy) {}

  // Order matters from here on: `conn` is built from the context, clock, connector and policy, and
  // its callback writes to `counted`, so all of these must be declared before it and are destroyed
  // after it.
  asio::io_context ctx;
  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
  ScriptedConnector script;
  std::vector<proto::TelemetryEvent> counted;
  ReconnectPolicy policy;
  Connection conn{ctx.get_executor(), irc::Config::make("irc.example", 6697, "ada"), policy, script.connector(), time,
                  [this](const proto::TelemetryEvent& e) { counted.push_back(e); }};
  // Null while no wait is running; the inner optional stays empty until the event arrives. The
  // waiting coroutine holds its own reference, so the slot outlives a reset here.
  std::shared_ptr<std::optional<ConnEvent>> pending;

  void run_ready() {
    // A poll that runs out of work leaves the context stopped, and without the restart later polls
    // would return at once.
    ctx.restart();
    ctx.poll();
  }

  // The next event within `span` of virtual time, or none. One wait is kept
  // across calls, so nothing is taken and then lost.
  std::optional<ConnEvent> next_within(std::chrono::nanoseconds span) {
    if (!pending) {
      pending = std::make_shared<std::optional<ConnEvent>>();
      asio::co_spawn(
          ctx, [this, slot = pending]() -> asio::awaitable<void> { *slot = co_await conn.next(); }, asio::detached);
    }
    // Fixed once, so stepping through several timers can't stretch the span. With a span of 10 s
    // and timers at 4 s and 12 s, the clock goes to 4 s, then to 10 s, and the answer is none.
    const MonoTime end = time->mono_now() + span;
    while (true) {
      run_ready();
      if (*pending) {
        auto e = std::move(**pending);
        // Cleared only after the event was moved out; the next call then starts a fresh wait.
        pending.reset();
        return e;
      }
      auto due = time->next_deadline();
      if (!due || *due > end) {
        time->advance(end - time->mono_now());
        run_ready();
        if (*pending) continue;
        return std::nullopt;
      }
      // A deadline already past would give a negative step; clamped to zero, the clock never runs
      // backwards.
      time->advance(std::max<std::chrono::nanoseconds>(*due - time->mono_now(), 0ns));
    }
  }

  ConnEvent next() {
    auto e = next_within(1h);
    EXPECT_TRUE(e) << "no event within an hour";
    // The placeholder lets the test go on after the failed expectation, with a reason that no test
    // expects.
    return e ? std::move(*e) : ConnEvent{ConnEvent::Offline{"(none)"}};
  }

  std::shared_ptr<FakeLink> link(std::set<std::string> caps = {}) {
    return std::make_shared<FakeLink>("ada", std::move(caps));
  }

  [[nodiscard]] std::string offline_reason(const ConnEvent& e) const {
    const auto* off = e.get<ConnEvent::Offline>();
    return off ? off->reason : "(not offline)";
  }
  [[nodiscard]] std::uint32_t attempt() const {
    const auto* c = conn.status().get<NetStatus::Connecting>();
    return c ? c->attempt : 0;
  }
  // Measured on the wall clock, as `retry_at` is. The -1 ns of a connection that isn't offline
  // fails every lower bound checked here.
  [[nodiscard]] std::chrono::nanoseconds retry_in() const {
    const auto* off = conn.status().get<NetStatus::Offline>();
    return off ? off->retry_at - time->wall_now() : -1ns;
  }
};

TEST(Connection, AttemptsCountUpOverFailures) {
  Harness h;
  for (int i = 0; i < 3; ++i) h.script.add(Outcome::fail(testing::refused()));
  for (std::uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(h.next().get<ConnEvent::Connecting>());
    EXPECT_EQ(h.attempt(), n);
    EXPECT_EQ(h.offline_reason(h.next()), "couldn't connect: connection failed: Connection refused");
  }
  ASSERT_TRUE(h.next().get<ConnEvent::Connecting>());
  EXPECT_EQ(h.attempt(), 4u);
  // Every attempt got the policy's keepalive and answer window.
  for (const auto& c : h.script.configs()) {
    EXPECT_EQ(c.keepalive, 30s);
    EXPECT_EQ(c.answer_within, 15s);
  }
  // One count for the run, however many failures.
  ASSERT_EQ(h.counted.size(), 1u);
  EXPECT_EQ(h.counted[0], proto::TelemetryEvent(proto::TelemetryEvent::ConnectionFailed{proto::Failure::network}));
}

TEST(Connection, FirstFailureWaitsUnderASecondAndStatusKeepsItsSince) {
  Harness h;
  h.script.add(Outcome::fail(testing::refused()));
  h.script.add(Outcome::fail(E::Sasl{"bad"}));
  h.next();
  h.next();
  // The delay is drawn from above half of the longest value up to all of it: for a base of 1 s,
  // over 500 ms and at most 1 s.
  EXPECT_GT(h.retry_in(), 500ms);
  EXPECT_LE(h.retry_in(), 1s);
  const auto since = h.conn.status().get<NetStatus::Offline>()->since;
  EXPECT_EQ(since, h.time->wall_now());
  ASSERT_TRUE(h.next().get<ConnEvent::Connecting>());
  EXPECT_EQ(h.offline_reason(h.next()), "couldn't connect: SASL login failed: bad");
  // The second back-off (up to 2 s) is longer than the first could be.
  EXPECT_GT(h.retry_in(), 1s);
  EXPECT_LE(h.retry_in(), 2s);
}

TEST(Connection, BackoffDelays) {
  const ReconnectPolicy p;
  for (int i = 0; i < 2000; ++i) {
    const auto first = backoff_delay(p, 0);
    EXPECT_GT(first, 500ms);
    EXPECT_LE(first, 1s);
    // From index 5 on, doubling passes the cap (32 s against 30 s), so the range stays at 15 to 30
    // s; the huge indexes show that the doubling doesn't overflow.
    for (std::uint32_t n : {5u, 6u, 16u, 17u, 1000u, UINT32_MAX}) {
      const auto d = backoff_delay(p, n);
      EXPECT_GT(d, 15s);
      EXPECT_LE(d, 30s);
    }
  }
  // Before shortening: 1, 2, 4, 8, 16, then the cap.
  const std::chrono::nanoseconds longest[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
  for (std::uint32_t n = 0; n < 7; ++n) EXPECT_EQ(backoff_delay(p, n, 0.0), longest[n]) << n;
  // The last argument is the share of the random half taken off: 8 s less 0.5 of 4 s is 6 s.
  EXPECT_EQ(backoff_delay(p, 3, 0.5), 6s);
  // A base too large to double saturates before the cap.
  ReconnectPolicy huge;
  huge.backoff_base = std::chrono::nanoseconds::max() / 2;
  huge.backoff_cap = std::chrono::hours(24 * 365);
  EXPECT_EQ(backoff_delay(huge, 16, 0.0), huge.backoff_cap);
}

TEST(Connection, DropAfterStableUptimeStartsTheSequenceAgain) {
  // Three failures come first. After 61 s up, the delay is that of a first failure, at most 1 s;
  // after 59 s the count goes on, and the fourth delay is at most 8 s.
  for (const auto& [uptime, low, high] : {std::tuple{61s, 500ms, 1000ms}, std::tuple{59s, 4000ms, 8000ms}}) {
    Harness h;
    for (int i = 0; i < 3; ++i) h.script.add(Outcome::fail(testing::refused()));
    auto link = h.link();
    h.script.add(Outcome::succeed(link));
    for (int i = 0; i < 6; ++i) h.next();
    ASSERT_TRUE(h.next().get<ConnEvent::Connecting>());
    ASSERT_TRUE(h.next().get<ConnEvent::Up>());
    ASSERT_TRUE(h.conn.is_up());
    EXPECT_TRUE(h.conn.status().get<NetStatus::Connected>());
    // Passes the uptime and leaves the wait pending; that same wait then takes the loss.
    EXPECT_FALSE(h.next_within(uptime));
    link->end();
    EXPECT_EQ(h.offline_reason(h.next()), "the connection was lost");
    EXPECT_GT(h.retry_in(), low) << uptime.count();
    EXPECT_LE(h.retry_in(), high) << uptime.count();
  }
}

TEST(Connection, AttemptDeadline) {
  Harness h;
  // This attempt never finishes by itself, so only the deadline can end it.
  h.script.add(Outcome::hang());
  ASSERT_TRUE(h.next().get<ConnEvent::Connecting>());
  const MonoTime start = h.time->mono_now();
  EXPECT_EQ(h.offline_reason(h.next()), "couldn't connect in 20s");
  EXPECT_EQ(h.time->mono_now() - start, 20s);
  ASSERT_EQ(h.counted.size(), 1u);
  EXPECT_EQ(h.counted[0], proto::TelemetryEvent(proto::TelemetryEvent::ConnectionFailed{proto::Failure::timeout}));
}

TEST(Connection, FailureOfEachError) {
  const std::pair<E, proto::Failure> cases[] = {
      {testing::refused(), proto::Failure::network},
      {E::Tls{"bad certificate"}, proto::Failure::tls},
      {E::Unreadable{std::make_error_code(std::errc::bad_message)}, proto::Failure::other},
      {E::RegistrationTimeout{30s}, proto::Failure::timeout},
      {E::Closed{"bye"}, proto::Failure::closed},
      {E::PasswordRefused{}, proto::Failure::password},
      {E::Sasl{"no"}, proto::Failure::sasl},
      {E::NickRejected{"ada"}, proto::Failure::nick},
      {E::TooLong{512}, proto::Failure::other},
      {E::InvalidLine{"bad"}, proto::Failure::other},
      {E::NotConnected{}, proto::Failure::other},
  };
  for (const auto& [error, failure] : cases) EXPECT_EQ(failure_of(error), failure) << error.display();
  EXPECT_EQ(error_chain(E::Closed{"bye"}), "server closed the connection: bye");
}

TEST(Connection, NudgeWhileWaitingStartsAttemptOneAndCountsAgain) {
  ReconnectPolicy p;
  p.backoff_base = 30s;
  p.backoff_cap = 60s;
  Harness h(p);
  for (int i = 0; i < 3; ++i) h.script.add(Outcome::fail(testing::refused()));
  h.next();
  h.next();
  h.next();
  h.next();  // waiting out at least 30 s after the second failure
  ASSERT_EQ(h.conn.attempts(), 2u);
  EXPECT_GT(h.retry_in(), 30s);
  // At least 20 s of back-off remain after this, so a `Connecting` with no time passing can only
  // come from the nudge.
  EXPECT_FALSE(h.next_within(10s));
  nudge(h.conn.nudge());
  nudge(h.conn.nudge());
  const MonoTime before = h.time->mono_now();
  ASSERT_TRUE(h.next_within(0ns).value().get<ConnEvent::Connecting>());
  EXPECT_EQ(h.time->mono_now(), before);
  EXPECT_EQ(h.attempt(), 1u);
  // The second nudge was the same wake-up: the attempt is left alone.
  EXPECT_EQ(h.offline_reason(h.next()), "couldn't connect: connection failed: Connection refused");
  // One count for the two failures before the nudge and one for the run it started.
  EXPECT_EQ(h.counted.size(), 2u);
}

TEST(Connection, NudgeWhileUpProbesOnce) {
  Harness h;
  auto link = h.link();
  h.script.add(Outcome::succeed(link));
  h.next();
  ASSERT_TRUE(h.next().get<ConnEvent::Up>());
  nudge(h.conn.nudge());
  nudge(h.conn.nudge());
  EXPECT_FALSE(h.next_within(1s));
  // Two nudges before the loop runs merge into a single probe, and the link is kept.
  EXPECT_EQ(link->probes(), std::vector<std::chrono::nanoseconds>{10s});
  EXPECT_TRUE(h.conn.is_up());
  EXPECT_EQ(h.script.attempts(), 1u);
  link->push_line(irc::Line::make("PING", "x"));
  link->push_line(irc::Line::make("PRIVMSG", "#a", "hi"));
  const auto first = h.next();
  const auto second = h.next();
  ASSERT_TRUE(first.get<ConnEvent::Line>() && second.get<ConnEvent::Line>());
  EXPECT_EQ(first.get<ConnEvent::Line>()->line.command, "PING");
  EXPECT_EQ(second.get<ConnEvent::Line>()->line.params.back(), "hi");
  link->end("server closed the connection: bye");
  EXPECT_EQ(h.offline_reason(h.next()), "server closed the connection: bye");
  EXPECT_EQ(h.conn.client(), nullptr);
}

TEST(Connection, WallClockJumpAtTickMeansTheMachineSlept) {
  for (const auto& [jump, wakes] : {std::pair{60s, true}, std::pair{9s, false}}) {
    ReconnectPolicy p;
    // Puts the retry more than 15 s away, beyond the 6 s this test spends, so an early attempt can
    // only come from the tick noticing the jump.
    p.backoff_base = 30s;
    Harness h(p);
    h.script.add(Outcome::fail(testing::refused()));
    h.next();
    h.next();
    ASSERT_FALSE(h.next_within(1s));  // the first tick is due 5 s after creation
    h.time->jump_wall(jump);
    const auto e = h.next_within(5s);
    EXPECT_EQ(e.has_value(), wakes) << jump.count();
    if (e) {
      EXPECT_TRUE(e->get<ConnEvent::Connecting>());
      EXPECT_EQ(h.attempt(), 1u);
    }
  }
}

}  // namespace
}  // namespace velk::core
