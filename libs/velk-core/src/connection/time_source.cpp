/*
 * Supplies clocks and wakers in a real and a virtual form, so that waiting code can run on either.
 * A TimerWaker suspends one coroutine until its timer expires or wake cancels it. Under
 * VirtualTime the timer never expires by itself; advance moves the clocks and wakes those whose
 * deadline has come. A wait may end early, so callers check the time and their state again.
 */
#include "velk/core/connection/time_source.hpp"

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velk::core {
namespace {

// The timer expires at the deadline (real clocks) or never (virtual ones,
// whose owner wakes it).
class TimerWaker : public Waker {
 public:
  explicit TimerWaker(const asio::any_io_executor& executor) : timer_(executor) {}

  void wake() override {
    // Remembered even when nobody is waiting, so that a wake between a caller's check and its wait
    // is not lost.
    woken_ = true;
    if (waiting_) timer_.cancel();
  }

  asio::awaitable<void> wait_until(MonoTime deadline) override {
    if (woken_ || ready(deadline)) {
      woken_ = false;
      co_return;
    }
    deadline_ = deadline;
    timer_.expires_at(expiry(deadline));
    waiting_ = true;
    std::error_code ec;
    // Cancelling the timer would normally throw here; the error goes to ec instead. Expiry, wake
    // and cancellation all end the wait alike, and callers use throw_if_cancelled to tell the last
    // one apart.
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    waiting_ = false;
    woken_ = false;
    deadline_ = MonoTime::max();
  }

  // Without a waiter there is no deadline, so advance and next_deadline pass this waker over.
  [[nodiscard]] MonoTime deadline() const { return waiting_ ? deadline_ : MonoTime::max(); }

 protected:
  virtual bool ready(MonoTime) { return false; }
  virtual MonoTime expiry(MonoTime deadline) { return deadline; }

 private:
  asio::steady_timer timer_;
  MonoTime deadline_ = MonoTime::max();
  bool woken_ = false;
  bool waiting_ = false;
};

class SystemTime final : public TimeSource {
 public:
  MonoTime mono_now() override { return std::chrono::steady_clock::now(); }
  UtcTime wall_now() override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }
  std::shared_ptr<Waker> make_waker(const asio::any_io_executor& executor) override {
    return std::make_shared<TimerWaker>(executor);
  }
};

}  // namespace

class VirtualTime::VirtualWaker final : public TimerWaker {
 public:
  VirtualWaker(const asio::any_io_executor& executor, VirtualTime& time) : TimerWaker(executor), time_(&time) {}

 protected:
  // A deadline already reached must end the wait here, because the timer would not fire for it.
  bool ready(MonoTime deadline) override { return time_->mono_now() >= deadline; }
  MonoTime expiry(MonoTime) override { return MonoTime::max(); }

 private:
  // Not owning: the VirtualTime has to outlive any wait on this waker.
  VirtualTime* time_;
};

std::shared_ptr<TimeSource> system_time() {
  static const auto time = std::make_shared<SystemTime>();
  return time;
}

// The returned function may be called from another thread. It posts the wake to the executor
// because the waker's flags and timer have no lock, and the weak pointer makes a late call
// harmless once the waker is gone.
std::function<void()> remote_wake(asio::any_io_executor executor, std::weak_ptr<Waker> waker) {
  return [executor = std::move(executor), waker = std::move(waker)] {
    asio::post(executor, [waker] {
      if (auto w = waker.lock()) w->wake();
    });
  };
}

asio::awaitable<void> throw_if_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) throw asio::system_error(asio::error::operation_aborted);
}

asio::awaitable<void> sleep_until(TimeSource& time, MonoTime deadline) {
  auto waker = time.make_waker(co_await asio::this_coro::executor);
  // A wake can come before the deadline, so the time is tested again after each wait. A deadline
  // in the past returns without waiting.
  while (time.mono_now() < deadline) {
    co_await waker->wait_until(deadline);
    co_await throw_if_cancelled();
  }
}

asio::awaitable<void> sleep_for(TimeSource& time, std::chrono::nanoseconds span) {
  co_await sleep_until(time, time.mono_now() + span);
}

VirtualTime::VirtualTime(UtcTime wall) : wall_(wall) {}

std::shared_ptr<Waker> VirtualTime::make_waker(const asio::any_io_executor& executor) {
  auto waker = std::make_shared<VirtualWaker>(executor, *this);
  // Expired entries are cleared whenever a waker is added, which keeps the list from growing with
  // each sleep.
  std::erase_if(wakers_, [](const auto& w) { return w.expired(); });
  wakers_.push_back(waker);
  return waker;
}

// Both clocks move by the same span, so Connection::tick sees no gap between them. They move
// before the wakes, so resumed code reads the new time; cancelling a timer doesn't resume its
// waiter inside this loop.
void VirtualTime::advance(std::chrono::nanoseconds span) {
  mono_ += span;
  wall_ += span;
  for (const auto& weak : wakers_) {
    if (auto w = weak.lock(); w && w->deadline() <= mono_) w->wake();
  }
}

// Gives the earliest deadline being waited for, or nothing if nobody waits with one.
std::optional<MonoTime> VirtualTime::next_deadline() const {
  std::optional<MonoTime> best;
  for (const auto& weak : wakers_) {
    if (auto w = weak.lock(); w && w->deadline() != MonoTime::max()) {
      if (!best || w->deadline() < *best) best = w->deadline();
    }
  }
  return best;
}

}  // namespace velk::core
