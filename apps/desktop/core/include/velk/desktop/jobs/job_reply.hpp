#pragma once

// The frame of background jobs: the one-shot reply of a job on a named
// thread, the thread's start, and the build-run-drop of a job's own
// single-threaded runtime.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "velk/desktop/executor.hpp"

namespace velk::desktop {

// What a receiver gets when the job ended without sending.
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};

template <class T>
using JobOutcome = std::variant<T, Cancelled>;

namespace detail {

// The record both halves share. `closed` is set by whichever half goes
// first; each half reads it only while it lives, so to each it means "the
// other side is gone".
template <class T>
struct JobReplyState {
  std::atomic<bool> closed{false};
  std::mutex value_mutex;
  std::optional<T> value;
  std::mutex waker_mutex;
  std::function<void()> waker;

  void wake() {
    std::lock_guard lock(waker_mutex);
    if (waker) waker();
  }
  std::optional<T> take() {
    std::lock_guard lock(value_mutex);
    std::optional<T> out;
    if (value) out.emplace(std::move(*value));
    value.reset();
    return out;
  }
};

}  // namespace detail

// The sending half, moved into the job's thread; sends at most once.
// Dropping it unsent tells the receiver the job was cancelled.
template <class T>
class JobSender {
 public:
  explicit JobSender(std::shared_ptr<detail::JobReplyState<T>> state) : state_(std::move(state)) {}
  JobSender(JobSender&&) noexcept = default;
  JobSender& operator=(JobSender&&) = delete;
  JobSender(const JobSender&) = delete;
  ~JobSender() {
    if (!state_) return;
    state_->closed.store(true);
    state_->wake();
  }

  void send(T value) {
    auto state = std::move(state_);
    if (!state) return;
    // The receiver is gone: the value dies here, on the job's thread.
    if (state->closed.load()) return;
    {
      std::lock_guard lock(state->value_mutex);
      state->value.emplace(std::move(value));
    }
    if (state->closed.load()) {
      // The receiver went while the value was stored: take it back.
      (void)state->take();
      return;
    }
    state->closed.store(true);
    state->wake();
  }

 private:
  std::shared_ptr<detail::JobReplyState<T>> state_;
};

// The receiving half, kept on the UI thread. Dropping it throws away
// whatever the job sends later.
template <class T>
class JobReceiver {
 public:
  explicit JobReceiver(std::shared_ptr<detail::JobReplyState<T>> state) : state_(std::move(state)) {}
  JobReceiver(JobReceiver&&) noexcept = default;
  JobReceiver& operator=(JobReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
      handler_ = std::move(other.handler_);
    }
    return *this;
  }
  JobReceiver(const JobReceiver&) = delete;
  ~JobReceiver() { close(); }

  // Hands the value, or Cancelled, to `fn` once, through a queued call on
  // the executor; nothing is delivered once this receiver is gone.
  void then(UiExecutor& executor, std::function<void(JobOutcome<T>)> fn) {
    if (!state_) return;
    handler_ = std::make_shared<Handler>(Handler{std::move(fn), false});
    std::weak_ptr<Handler> weak = handler_;
    auto deliver = [&executor, weak, state = std::weak_ptr(state_)] {
      executor.post([weak, state] {
        auto h = weak.lock();
        auto s = state.lock();
        if (!h || !s || h->delivered) return;
        if (auto value = s->take()) {
          h->delivered = true;
          h->fn(JobOutcome<T>(std::in_place_index<0>, std::move(*value)));
        } else if (s->closed.load()) {
          h->delivered = true;
          h->fn(JobOutcome<T>(std::in_place_index<1>));
        }
      });
    };
    {
      std::lock_guard lock(state_->waker_mutex);
      state_->waker = deliver;
    }
    if (state_->closed.load()) deliver();
  }

 private:
  struct Handler {
    std::function<void(JobOutcome<T>)> fn;
    bool delivered;
  };

  void close() {
    if (!state_) return;
    state_->closed.store(true);
    {
      std::lock_guard lock(state_->waker_mutex);
      state_->waker = nullptr;
    }
    state_.reset();
    handler_.reset();
  }

  std::shared_ptr<detail::JobReplyState<T>> state_;
  std::shared_ptr<Handler> handler_;
};

template <class T>
std::pair<JobSender<T>, JobReceiver<T>> make_job_reply() {
  auto state = std::make_shared<detail::JobReplyState<T>>();
  return {JobSender<T>(state), JobReceiver<T>(state)};
}

// Starts `body` on a detached thread; the error when no thread can be made.
using ThreadSpawner =
    std::function<std::expected<void, std::system_error>(std::string name, std::move_only_function<void()> body)>;

// A detached thread named `name` (Linux keeps 15 bytes of it).
std::expected<void, std::system_error> spawn_named_thread(std::string name, std::move_only_function<void()> body);

// A count of running detached threads, and a wait for it to reach none.
class ThreadCount {
 public:
  void add();
  void remove();
  [[nodiscard]] std::size_t count();
  // False when some still run after `bound`.
  bool wait_for_none(std::chrono::milliseconds bound);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t count_ = 0;
};

// How many threads of spawn_named_thread still run.
std::size_t running_job_threads();
// Waits until none of them runs, for `bound` at most, so the program's exit
// does not tear down what a job still uses. False when some still run.
bool wait_for_job_threads(std::chrono::milliseconds bound);

// What a job's entry does when its thread can't be made.
using SpawnFailure = std::function<void(const std::system_error&)>;
// Logs a warning "{prefix}: {error}" under the target and goes on.
SpawnFailure warn_on_spawn_failure(std::string target, std::string prefix);

// A job on a thread of its own: `job()` runs there and its result is sent;
// a job that throws sends nothing, so the receiver gets Cancelled.
template <class T, class Job>
JobReceiver<T> start_named_job(std::string name, Job job, const SpawnFailure& on_failure,
                               const ThreadSpawner& spawner = spawn_named_thread) {
  auto [sender, receiver] = make_job_reply<T>();
  auto started = spawner(std::move(name), [sender = std::move(sender), job = std::move(job)]() mutable {
    try {
      sender.send(job());
    } catch (...) {
      // The sender goes unsent.
    }
  });
  if (!started && on_failure) on_failure(started.error());
  return std::move(receiver);
}

// Builds a single-threaded runtime, runs `operation` on it to completion,
// drops the runtime, then gives the result; the system's error text when
// the runtime can't be built. Exceptions of the operation pass through.
template <class R, class Op>
std::expected<R, std::string> run_on_own_runtime(Op operation) {
  std::optional<R> result;
  std::exception_ptr failure;
  try {
    asio::io_context runtime(1);
    asio::co_spawn(runtime, operation(), [&](std::exception_ptr e, R r) {
      if (e) {
        failure = e;
      } else {
        result.emplace(std::move(r));
      }
    });
    runtime.run();
  } catch (const std::system_error& e) {
    if (!result && !failure) return std::unexpected(e.code().message());
    throw;
  }
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace velk::desktop
