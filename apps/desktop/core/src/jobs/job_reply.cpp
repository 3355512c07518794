/*
 * Starts named, detached job threads and keeps one process-wide count of them. Since a detached
 * thread can't be joined, that count is how a caller waits, for a bounded time, until the jobs are
 * done.
 */
#include "velk/desktop/jobs/job_reply.hpp"

#include <pthread.h>

#include <thread>

#include <spdlog/spdlog.h>

#include "velk/core/logging.hpp"

namespace velk::desktop {

void ThreadCount::add() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void ThreadCount::remove() {
  {
    std::lock_guard lock(mutex_);
    --count_;
  }
  // Notified after the unlock, so a woken waiter can take the mutex straight away.
  ended_.notify_all();
}

std::size_t ThreadCount::count() {
  std::lock_guard lock(mutex_);
  return count_;
}

bool ThreadCount::wait_for_none(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // False means the bound ran out with threads still counted.
  return ended_.wait_for(lock, bound, [&] { return count_ == 0; });
}

namespace {

// The job threads still running; never destroyed, as they may outlive main.
ThreadCount& running_jobs() {
  static auto* jobs = new ThreadCount;
  return *jobs;
}

}  // namespace

std::expected<void, std::system_error> spawn_named_thread(std::string name, std::move_only_function<void()> body) {
  ThreadCount& jobs = running_jobs();
  // Counted before the thread exists, so a wait that begins right after this call already sees the
  // job.
  jobs.add();
  try {
    std::thread thread([&jobs, name = std::move(name), body = std::move(body)]() mutable {
      // Linux allows 15 bytes plus the NUL in a thread name; a longer one is refused and the
      // thread would keep its old name.
      const std::string cut = name.substr(0, 15);
      ::pthread_setname_np(::pthread_self(), cut.c_str());
      body();
      // What the body held is gone before the count says so.
      body = nullptr;
      jobs.remove();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& e) {
    // The thread never started, so nobody else would take back the add above.
    jobs.remove();
    return std::unexpected(e);
  }
}

std::size_t running_job_threads() { return running_jobs().count(); }

bool wait_for_job_threads(std::chrono::milliseconds bound) { return running_jobs().wait_for_none(bound); }

SpawnFailure warn_on_spawn_failure(std::string target, std::string prefix) {
  return [log = core::logger(target), prefix = std::move(prefix)](const std::system_error& e) {
    log->warn("{}: {}", prefix, e.code().message());
  };
}

}  // namespace velk::desktop
