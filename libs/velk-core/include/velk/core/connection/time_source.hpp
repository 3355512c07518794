#pragma once

// The clocks and the one waiter of the network thread: the system's clocks
// on Asio timers, or virtual clocks that tests move by hand.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "velk/core/connection/status.hpp"

namespace velk::core {

using MonoTime = std::chrono::steady_clock::time_point;

// One waiter on one executor, woken at a deadline or by wake(). A wake with
// nobody waiting is kept for the next wait. Use it on the executor's thread.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
  // Returns at `deadline`, on a wake, or when the wait is cancelled; the
  // caller checks again what is ready.
  virtual asio::awaitable<void> wait_until(MonoTime deadline) = 0;
};

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual MonoTime mono_now() = 0;
  virtual UtcTime wall_now() = 0;
  virtual std::shared_ptr<Waker> make_waker(const asio::any_io_executor& executor) = 0;
};

// The steady and system clocks.
std::shared_ptr<TimeSource> system_time();

// Waits until the monotonic clock reaches `deadline`. A cancelled sleep
// throws operation_aborted.
asio::awaitable<void> sleep_until(TimeSource& time, MonoTime deadline);
asio::awaitable<void> sleep_for(TimeSource& time, std::chrono::nanoseconds span);

// A wake-up any thread may call: it posts a wake of `waker` to the
// executor. Whoever holds it must stop calling it before the executor's
// context goes.
std::function<void()> remote_wake(asio::any_io_executor executor, std::weak_ptr<Waker> waker);

// Throws operation_aborted when the calling coroutine has been cancelled.
asio::awaitable<void> throw_if_cancelled();

// Clocks that move only by advance() and jump_wall(). Use it on the
// executor's thread.
class VirtualTime final : public TimeSource {
 public:
  explicit VirtualTime(UtcTime wall = UtcTime(std::chrono::sys_days(std::chrono::year(2025) / 1 / 1)));

  MonoTime mono_now() override { return mono_; }
  UtcTime wall_now() override { return wall_; }
  std::shared_ptr<Waker> make_waker(const asio::any_io_executor& executor) override;

  // Moves both clocks and wakes the waiters whose deadline has come.
  void advance(std::chrono::nanoseconds span);
  // Moves the wall clock alone (a suspended machine, a clock step).
  void jump_wall(std::chrono::nanoseconds span) { wall_ += span; }
  // The earliest deadline somebody waits for.
  [[nodiscard]] std::optional<MonoTime> next_deadline() const;

  class VirtualWaker;

 private:
  MonoTime mono_ = MonoTime(std::chrono::hours(1));
  UtcTime wall_;
  std::vector<std::weak_ptr<VirtualWaker>> wakers_;
};

}  // namespace velk::core
