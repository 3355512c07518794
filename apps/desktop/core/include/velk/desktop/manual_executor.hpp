#pragma once

// An executor for tests: the thread that calls run_ready() is the UI thread,
// time is virtual and moves only through advance(), background jobs run on
// threads of their own that the destructor joins.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "velk/desktop/executor.hpp"

namespace velk::desktop {

class ManualExecutor final : public UiExecutor {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  ManualExecutor() = default;
  ManualExecutor(const ManualExecutor&) = delete;
  ManualExecutor& operator=(const ManualExecutor&) = delete;
  ~ManualExecutor() override;

  void post(Task fn) override;
  TimerHandle post_after(Duration delay, Task fn) override;
  void run_background(Task job) override;

  // Runs queued calls, including those they post, until none is left.
  // Returns how many ran.
  std::size_t run_ready();
  // Waits up to `timeout` of real time for a queued call, then runs what is
  // ready. Returns how many ran.
  std::size_t wait_and_run(std::chrono::milliseconds timeout);
  // Moves virtual time forward, firing due timers in time order and running
  // ready calls after each.
  void advance(Duration by);
  // Waits for every background job started so far.
  void join_background();

  [[nodiscard]] TimePoint now() const { return now_; }
  [[nodiscard]] std::size_t pending_timers() const { return timers_.size(); }

 private:
  struct Timer {
    std::shared_ptr<std::atomic<bool>> cancelled;
    Task fn;
  };

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> ready_;
  TimePoint now_{};
  std::multimap<TimePoint, Timer> timers_;
  std::vector<std::thread> workers_;
};

}  // namespace velk::desktop
