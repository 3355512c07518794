/*
 * Keeps one IRC link alive as a state machine that moves between Down, Connecting, Up and Waiting.
 * Connecting and receiving run as detached coroutines; they leave their results in an Attempt or
 * Inbox shared with the Connection and then wake the waiter. poll turns those results, nudges and
 * clock ticks into events, and next repeats it, sleeping until a wake or the nearest deadline. A
 * failed or lost link leads to Waiting with a growing delay and then to a new attempt. The shared
 * records carry no lock, so they rely on the coroutines and the Connection not running at the same
 * time.
 */
#include "velk/core/connection/connection.hpp"

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "velk/core/logging.hpp"
#include "velk/core/random.hpp"
#include "velk/irc/duration.hpp"

namespace velk::core {

// Owned jointly by the Connection and run_attempt, so it outlives whichever lets go first. An
// empty outcome means the attempt is still running.
struct Connection::Attempt {
  std::optional<LinkResult> outcome;
  bool abandoned = false;
  asio::cancellation_signal cancel;
};

// The queue between pump_lines and poll_state. When ended is set, lines may still be waiting, and
// they are delivered before the loss is reported.
struct Connection::Inbox {
  std::deque<irc::Line> lines;
  bool ended = false;
  bool abandoned = false;
  asio::cancellation_signal cancel;
};

namespace {

// The parameters are taken by value because the coroutine is detached and goes on after
// start_connecting has returned.
asio::awaitable<void> run_attempt(Connector connector, irc::Config config, std::shared_ptr<Connection::Attempt> attempt,
                                  std::shared_ptr<Waker> waker) {
  LinkResult result = co_await connector(std::move(config));
  if (attempt->abandoned) {
    // Too late: the attempt was given up while it finished.
    if (result) (void)(*result)->quit("closed");
    co_return;
  }
  attempt->outcome = std::move(result);
  waker->wake();
}

asio::awaitable<void> pump_lines(std::shared_ptr<IrcLink> link, std::shared_ptr<Connection::Inbox> inbox,
                                 std::shared_ptr<Waker> waker) {
  constexpr int BURST = 64;
  const auto executor = co_await asio::this_coro::executor;
  int run = 0;
  while (true) {
    // Lines that come without a wait are handed over in bursts, so the
    // loop takes them while more arrive.
    if (++run == BURST) {
      run = 0;
      // Posting lets other handlers on the executor run, even if receive never has to wait. The
      // first yield comes after 63 lines, later ones after 64 more.
      co_await asio::post(executor, asio::use_awaitable);
    }
    std::optional<irc::Line> line = co_await link->receive();
    // The inbox may have been given up during the wait, so this is tested before it is touched;
    // the line is then dropped and nobody is woken.
    if (inbox->abandoned) co_return;
    if (!line) {
      inbox->ended = true;
      waker->wake();
      co_return;
    }
    inbox->lines.push_back(std::move(*line));
    waker->wake();
  }
}

}  // namespace

// Doubles the base for each failure, applies the cap and takes off up to half by chance. With a
// base of 1 s, a cap of 60 s and 3 failures the delay is 8 s; a fraction of 0.5 makes it 6 s, and
// 1 makes it 4 s. The spread keeps many clients from retrying in step.
nanoseconds backoff_delay(const ReconnectPolicy& policy, std::uint32_t failures, double fraction) {
  // The limit keeps the shift within the width of the type; the factor is at most 65536.
  const unsigned k = std::min<std::uint32_t>(failures, 16);
  const auto base = policy.backoff_base.count();
  const auto max = std::numeric_limits<nanoseconds::rep>::max();
  // Comparing with max >> k detects overflow before the shift is made. An overflowing delay
  // becomes the largest duration, which the cap then cuts down.
  nanoseconds d = base > (max >> k) ? nanoseconds::max() : nanoseconds(base << k);
  d = std::min(d, policy.backoff_cap);
  const double r = std::min(std::max(fraction, 0.0), 1.0);
  const double secs = std::chrono::duration<double>(d).count() * (1.0 - 0.5 * r);
  return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(secs));
}

nanoseconds backoff_delay(const ReconnectPolicy& policy, std::uint32_t failures) {
  return backoff_delay(policy, failures, random_fraction());
}

proto::Failure failure_of(const irc::IrcError& error) {
  using E = irc::IrcError;
  using proto::Failure;
  if (error.is<E::Connect>()) return Failure::network;
  if (error.is<E::Tls>()) return Failure::tls;
  if (error.is<E::RegistrationTimeout>()) return Failure::timeout;
  if (error.is<E::Closed>()) return Failure::closed;
  if (error.is<E::PasswordRefused>()) return Failure::password;
  if (error.is<E::Sasl>()) return Failure::sasl;
  if (error.is<E::NickRejected>()) return Failure::nick;
  return Failure::other;
}

std::string error_chain(const irc::IrcError& error) { return error.to_error().display(); }

void stop_program(std::string_view message) {
  logger("velk_core::connection")->error("{}", message);
  // The precision argument is needed because a string_view need not end in a null byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so stderr is flushed by hand first.
  std::_Exit(1);
}

// The policy's keepalive and answer_within replace those in config. When no waker is given, one is
// made from time_ and executor_, so both must be declared before waker_ in the class, as members
// are initialised in that order.
Connection::Connection(asio::any_io_executor executor, irc::Config config, ReconnectPolicy policy,
                       Connector connector, std::shared_ptr<TimeSource> time, UsageSink usage,
                       std::shared_ptr<Waker> waker)
    : executor_(std::move(executor)),
      config_(std::move(config)),
      policy_(policy),
      connector_(std::move(connector)),
      time_(std::move(time)),
      usage_(std::move(usage)),
      waker_(waker ? std::move(waker) : time_->make_waker(executor_)),
      log_(logger("velk_core::connection")) {
  config_.keepalive = policy_.keepalive;
  config_.answer_within = policy_.answer_within;
  // Tested before the doubling below, which would otherwise overflow.
  if (policy_.tick_every > nanoseconds::max() / 2) stop_program("overflow when multiplying duration by scalar");
  slack_ = policy_.tick_every * 2;
  last_instant_ = time_->mono_now();
  last_wall_ = time_->wall_now();
  next_tick_ = last_instant_ + policy_.tick_every;
  // A nudge from any thread wakes the waiter on this executor.
  nudge_.set_waker(remote_wake(executor_, waker_));
}

Connection::~Connection() {
  // The nudge is detached first, so that later nudges no longer wake this waiter; the running
  // coroutine is given up after that.
  nudge_.set_waker({});
  drop_state();
}

// The pointer is not owning and is valid only until the next change of state; it is null unless
// the link is up.
IrcLink* Connection::client() const {
  const auto* up = std::get_if<Up>(&state_);
  return up ? up->client.get() : nullptr;
}

// Cancelling alone is not enough, since the coroutine may already have finished its wait and be
// about to run. The abandoned flag covers that case. The coroutine holds its own reference to the
// record, so replacing state_ doesn't pull it away.
void Connection::drop_state() {
  if (auto* c = std::get_if<Connecting>(&state_)) {
    c->attempt->abandoned = true;
    c->attempt->cancel.emit(asio::cancellation_type::terminal);
  } else if (auto* u = std::get_if<Up>(&state_)) {
    u->lines->abandoned = true;
    u->lines->cancel.emit(asio::cancellation_type::terminal);
  }
  state_ = Down{};
}

ConnEvent Connection::start_connecting() {
  drop_state();
  auto attempt = std::make_shared<Attempt>();
  asio::co_spawn(executor_, run_attempt(connector_, config_, attempt, waker_),
                 asio::bind_cancellation_slot(attempt->cancel.slot(), asio::detached));
  state_ = Connecting{std::move(attempt), time_->mono_now() + policy_.connect_within};
  // attempts_ counts past failures, so the attempt shown is one more: 0 is shown as 1. At the
  // largest value it stays put instead of wrapping to 0.
  const std::uint32_t n = attempts_ == std::numeric_limits<std::uint32_t>::max() ? attempts_ : attempts_ + 1;
  status_ = NetStatus{NetStatus::Connecting{n}};
  return ConnEvent{ConnEvent::Connecting{}};
}

ConnEvent Connection::went_up(std::shared_ptr<IrcLink> client) {
  log_->info("connected to {} as {}", config_.host, client->summary().nick);
  status_ = NetStatus{NetStatus::Connected{time_->wall_now()}};
  auto inbox = std::make_shared<Inbox>();
  asio::co_spawn(executor_, pump_lines(client, inbox, waker_),
                 asio::bind_cancellation_slot(inbox->cancel.slot(), asio::detached));
  // The Connecting state is replaced without drop_state because its attempt has already finished.
  // attempts_ is left alone: only a link that proves stable, or a wake, clears it.
  state_ = Up{std::move(client), time_->mono_now(), std::move(inbox)};
  return ConnEvent{ConnEvent::Up{}};
}

ConnEvent Connection::went_offline(std::string reason, std::optional<MonoTime> up_since) {
  log_->warn("offline: {}", reason);
  // A link that fell sooner keeps the old count, so one that keeps connecting and dropping still
  // backs off further each time. Attempts that never connected pass no up_since.
  if (up_since && time_->mono_now() - *up_since >= policy_.stable_after) attempts_ = 0;
  // The delay is taken before the count goes up, so the first failure waits on the plain base.
  const nanoseconds delay = backoff_delay(policy_, attempts_);
  if (attempts_ != std::numeric_limits<std::uint32_t>::max()) ++attempts_;
  const UtcTime now = time_->wall_now();
  const auto* before = status_.get<NetStatus::Offline>();
  const UtcTime since = before ? before->since : now;
  status_ = NetStatus{NetStatus::Offline{reason, since, now + delay}};
  // After a timeout the attempt is still running, and this is what cancels it.
  drop_state();
  state_ = Waiting{time_->mono_now() + delay};
  return ConnEvent{ConnEvent::Offline{std::move(reason)}};
}

// Counts only the first failure of a series, so retries don't report again. It must run before
// went_offline, which raises attempts_.
void Connection::count_connect_failure(proto::Failure reason) {
  if (attempts_ == 0 && usage_) usage_(proto::TelemetryEvent::ConnectionFailed{reason});
}

// Returns true when the wall clock has moved further than the steady clock by more than two ticks,
// the sign of a sleep on systems where the steady clock stops. With ticks of 5 s, a wall step of
// 60 s against a steady step of 5 s exceeds 15 s. A wall clock set back counts as no movement.
bool Connection::tick() {
  const MonoTime mono_now = time_->mono_now();
  const UtcTime wall_now = time_->wall_now();
  next_tick_ = mono_now + policy_.tick_every;  // a late tick moves the next ones back
  const nanoseconds mono = mono_now - last_instant_;
  const nanoseconds wall = wall_now < last_wall_ ? nanoseconds::zero() : wall_now - last_wall_;
  last_instant_ = mono_now;
  last_wall_ = wall_now;
  if (mono > nanoseconds::max() - slack_) stop_program("overflow when adding durations");
  return wall > mono + slack_;
}

// A live link is only probed, because it may have survived. A waiting or running attempt is
// replaced at once, as its delay or route may no longer make sense.
std::optional<ConnEvent> Connection::woke() {
  log_->info("the network changed or the machine woke");
  attempts_ = 0;
  if (auto* up = std::get_if<Up>(&state_)) {
    up->client->probe(policy_.probe_within);
    return std::nullopt;
  }
  if (std::holds_alternative<Waiting>(state_) || std::holds_alternative<Connecting>(state_)) {
    return start_connecting();
  }
  return std::nullopt;
}

std::optional<ConnEvent> Connection::poll_state() {
  if (const auto* w = std::get_if<Waiting>(&state_)) {
    if (time_->mono_now() >= w->until) return start_connecting();
    return std::nullopt;
  }
  if (auto* c = std::get_if<Connecting>(&state_)) {
    if (c->attempt->outcome) {
      // The outcome is moved to a local because went_up and went_offline replace state_, and with
      // it the attempt.
      LinkResult outcome = std::move(*c->attempt->outcome);
      c->attempt->outcome.reset();
      if (outcome) return went_up(std::move(*outcome));
      count_connect_failure(failure_of(outcome.error()));
      return went_offline(fmt::format("couldn't connect: {}", error_chain(outcome.error())), std::nullopt);
    }
    // Tested after the outcome, so a result that arrived by the deadline is still used.
    if (time_->mono_now() >= c->deadline) {
      count_connect_failure(proto::Failure::timeout);
      return went_offline(fmt::format("couldn't connect in {}", irc::short_duration(policy_.connect_within)),
                          std::nullopt);
    }
    return std::nullopt;
  }
  if (auto* u = std::get_if<Up>(&state_)) {
    // One line is handed out per call, and queued lines go before the end of the link, so nothing
    // received is lost.
    if (!u->lines->lines.empty()) {
      ConnEvent e{ConnEvent::Line{std::move(u->lines->lines.front())}};
      u->lines->lines.pop_front();
      return e;
    }
    if (u->lines->ended) {
      const MonoTime since = u->up_since;
      return went_offline(u->client->closed_reason().value_or("the connection was lost"), since);
    }
  }
  return std::nullopt;
}

std::optional<ConnEvent> Connection::poll() {
  if (std::holds_alternative<Down>(state_)) return start_connecting();
  constexpr std::size_t SOURCES = 3;
  while (true) {
    // Every wait takes its ready sources starting from a random one.
    const std::size_t first = random_below(SOURCES);
    bool again = false;
    for (std::size_t i = 0; i < SOURCES && !again; ++i) {
      switch (static_cast<Source>((first + i) % SOURCES)) {
        case Source::Ready:
          if (auto e = poll_state()) return e;
          break;
        case Source::Nudge:
          if (nudge_.take()) {
            if (auto e = woke()) return e;
            // A nudge or tick that gave no event may still have changed the state, so every source
            // is looked at again before poll reports nothing.
            again = true;
          }
          break;
        case Source::Tick:
          if (time_->mono_now() >= next_tick_) {
            if (tick()) {
              if (auto e = woke()) return e;
            }
            again = true;
          }
          break;
      }
    }
    if (!again) return std::nullopt;
  }
}

MonoTime Connection::next_deadline() const {
  MonoTime at = next_tick_;
  if (const auto* w = std::get_if<Waiting>(&state_)) at = std::min(at, w->until);
  if (const auto* c = std::get_if<Connecting>(&state_)) at = std::min(at, c->deadline);
  // Down has nothing to wait for: the earliest possible time makes the wait end at once, and poll
  // then starts an attempt.
  if (std::holds_alternative<Down>(state_)) at = MonoTime::min();
  return at;
}

asio::awaitable<ConnEvent> Connection::next() {
  while (true) {
    std::optional<ConnEvent> event = poll();
    if (event) co_return std::move(*event);
    // The wait may end without any event being ready, so the loop polls again. A wake that came
    // before the wait began is remembered by TimerWaker and ends it at once.
    co_await waker_->wait_until(next_deadline());
    co_await throw_if_cancelled();
  }
}

}  // namespace velk::core
