#pragma once

// The UI-thread executor port. Views live on the UI thread; other threads
// reach them only through queued calls and weak handles checked there.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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

class UiExecutor;

// Posts to an executor from any thread, also once the executor may be gone:
// the call is then dropped. Workers that outlive the UI hold one of these,
// never the executor itself.
class Outlet {
 public:
  explicit Outlet(UiExecutor* executor) : executor_(executor) {}

  // Queues `fn` on the UI thread; false (and `fn` destroyed here) once the
  // executor is closed.
  bool post(Task fn);
  void close() {
    std::lock_guard lock(mutex_);
    executor_ = nullptr;
  }

 private:
  std::mutex mutex_;
  UiExecutor* executor_;
};

class UiExecutor {
 public:
  using Duration = std::chrono::steady_clock::duration;

  UiExecutor() = default;
  UiExecutor(const UiExecutor&) = delete;
  UiExecutor& operator=(const UiExecutor&) = delete;
  virtual ~UiExecutor() { outlet_->close(); }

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

  // A way back to this executor for work that may outlive it.
  [[nodiscard]] std::shared_ptr<Outlet> outlet() const { return outlet_; }

 protected:
  // The first step of every executor's destructor, before anything that
  // post() uses is torn down.
  void close_outlet() { outlet_->close(); }

 private:
  std::shared_ptr<Outlet> outlet_ = std::make_shared<Outlet>(this);
};

inline bool Outlet::post(Task fn) {
  Task dropped;
  std::lock_guard lock(mutex_);
  if (!executor_) {
    dropped = std::move(fn);
    return false;
  }
  executor_->post(std::move(fn));
  return true;
}

// Runs `job()` on a worker thread and hands its result to `apply(view,
// result)` on the UI thread, unless the view is gone by then (the result is
// then destroyed there, unused). A job that ends after the executor is gone
// drops its result on the worker.
template <class V, class Job, class Apply>
void run_job(UiExecutor& executor, std::weak_ptr<V> view, Job job, Apply apply) {
  executor.run_background([outlet = executor.outlet(), view = std::move(view), job = std::move(job),
                           apply = std::move(apply)]() mutable {
    auto result = job();
    outlet->post([view = std::move(view), result = std::move(result), apply = std::move(apply)]() mutable {
      if (auto v = view.lock()) apply(*v, std::move(result));
    });
  });
}

}  // namespace velk::desktop
