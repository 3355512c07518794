/*
 * An executor driven by hand: posted tasks and timers run only when the caller asks, on the
 * caller's thread, against a clock that moves only in advance. Background jobs get real threads,
 * and what they post waits in ready_ until the next run.
 */
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop {

ManualExecutor::~ManualExecutor() {
  // The workers are joined while the members they post to still exist.
  close_outlet();
  join_background();
}

void ManualExecutor::post(Task fn) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(fn));
  }
  posted_.notify_all();
}

// timers_ and now_ aren't guarded by mutex_, so call this on the thread that calls advance.
TimerHandle ManualExecutor::post_after(Duration delay, Task fn) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  timers_.emplace(now_ + delay, Timer{cancelled, std::move(fn)});
  return TimerHandle(std::move(cancelled));
}

void ManualExecutor::run_background(Task job) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back([job = std::move(job)]() mutable { job(); });
}

std::size_t ManualExecutor::run_ready() {
  std::size_t ran = 0;
  while (true) {
    Task next;
    {
      std::lock_guard lock(mutex_);
      if (ready_.empty()) return ran;
      next = std::move(ready_.front());
      ready_.pop_front();
    }
    // Runs without the lock, so a task may post more; those run in this same loop and are counted.
    next();
    ++ran;
  }
}

std::size_t ManualExecutor::wait_and_run(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, timeout, [&] { return !ready_.empty(); });
  }
  return run_ready();
}

void ManualExecutor::advance(Duration by) {
  const TimePoint until = now_ + by;
  run_ready();
  while (!timers_.empty() && timers_.begin()->first <= until) {
    // Taken out before it runs, so its task may add timers. From 0, advance(10) fires a timer due
    // at 3; if that sets another 4 later, it fires at 7 in the same call, and the clock ends at
    // 10.
    auto node = timers_.extract(timers_.begin());
    now_ = node.key();
    if (!node.mapped().cancelled->load()) node.mapped().fn();
    run_ready();
  }
  now_ = until;
}

void ManualExecutor::join_background() {
  while (true) {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    if (workers.empty()) return;
    // Joined without the lock, because a worker that posts needs it to finish. The outer loop then
    // picks up workers started in the meantime.
    for (auto& t : workers) t.join();
  }
}

}  // namespace velk::desktop
