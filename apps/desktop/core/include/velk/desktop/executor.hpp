#pragma once

// The UI-thread executor port. Views live on the UI thread; other threads
// reach them only through queued calls and weak handles checked there.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace velk::desktop {

using Task = std::move_only_function<void()>;

// The handle of a delayed call. Dropping it leaves the call scheduled;
// cancel() (on the UI thread) stops it for good.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

  void cancel() {
    if (cancelled_) cancelled_->store(true);
  }
  [[nodiscard]] bool cancelled() const { return cancelled_ && cancelled_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

class UiExecutor {
 public:
  using Duration = std::chrono::steady_clock::duration;

  virtual ~UiExecutor() = default;

  // From any thread: runs `fn` on the UI thread, in posting order, never
  // inline.
  virtual void post(Task fn) = 0;

  // On the UI thread: runs `fn` once `delay` has passed on the executor's
  // clock, unless cancelled first.
  virtual TimerHandle post_after(Duration delay, Task fn) = 0;

  // Runs `job` on a worker thread (not the UI thread).
  virtual void run_background(Task job) = 0;

  // From any thread: runs `fn(view)` on the UI thread while the view lives;
  // the call is dropped silently when it is gone by then.
  template <class V, class F>
  void post_to(std::weak_ptr<V> view, F fn) {
    post([view = std::move(view), fn = std::move(fn)]() mutable {
      if (auto v = view.lock()) fn(*v);
    });
  }
};

// Runs `job()` on a worker thread and hands its result to `apply(view,
// result)` on the UI thread, unless the view is gone by then (the result is
// then destroyed there, unused).
template <class V, class Job, class Apply>
void run_job(UiExecutor& executor, std::weak_ptr<V> view, Job job, Apply apply) {
  executor.run_background([&executor, view = std::move(view), job = std::move(job),
                           apply = std::move(apply)]() mutable {
    auto result = job();
    executor.post_to(std::move(view), [result = std::move(result), apply = std::move(apply)](V& v) mutable {
      apply(v, std::move(result));
    });
  });
}

}  // namespace velk::desktop
