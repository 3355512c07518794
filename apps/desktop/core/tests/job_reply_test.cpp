/*
 * Checks the one-shot reply that carries a job's result from its own thread back to the UI. A sent
 * value reaches the receiver's callback once, when the test pumps the ManualExecutor, and a sender
 * that goes away without sending arrives as Cancelled. The tests cover both ends vanishing in
 * either order, jobs that throw or never get a thread, and the count of running job threads that
 * lets a program wait before it exits.
 */
#include "velk/desktop/jobs/job_reply.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <future>
#include <thread>

#include "log_capture.hpp"
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;

// Counts its destructions and remembers the thread of the last one.
struct Tracked {
  explicit Tracked(int v, std::atomic<int>* deaths) : value(v), deaths(deaths) {}
  // The source gives up its counter, so a value moved through several hands still counts a single
  // death, that of its last holder.
  Tracked(Tracked&& o) noexcept : value(o.value), deaths(std::exchange(o.deaths, nullptr)) {}
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() {
    if (deaths) deaths->fetch_add(1);
  }
  int value;
  std::atomic<int>* deaths;
};

// Pumps up to 200 times 10 ms, about 2 s, for the first outcome, then drains once more so that a
// second delivery would show in the vector. An empty vector means that nothing arrived. The
// callback shares ownership of the vector because `rx` is the caller's and may outlive this call.
std::vector<JobOutcome<int>> collect(ManualExecutor& ex, JobReceiver<int>& rx) {
  auto got = std::make_shared<std::vector<JobOutcome<int>>>();
  rx.then(ex, [got](JobOutcome<int> o) { got->push_back(std::move(o)); });
  for (int i = 0; i < 200 && got->empty(); ++i) ex.wait_and_run(10ms);
  ex.run_ready();
  return *got;
}

TEST(JobReply, Outcomes) {
  ManualExecutor ex;
  {
    // A value sent from another thread arrives once.
    auto [tx, rx] = make_job_reply<int>();
    // The join ends the sending thread before anyone waits on `rx`, so the reply has to keep the
    // value until then.
    std::thread([tx = std::move(tx)]() mutable { tx.send(7); }).join();
    EXPECT_EQ(collect(ex, rx), std::vector<JobOutcome<int>>{7});
  }
  {
    // A sender dropped unsent, before or after the receiver waits.
    auto [tx, rx] = make_job_reply<int>();
    { auto gone = std::move(tx); }
    EXPECT_EQ(collect(ex, rx), std::vector<JobOutcome<int>>{Cancelled{}});
  }
  {
    // A job that throws cancels; one that returns sends.
    auto throws = start_named_job<int>("job-test", []() -> int { throw std::runtime_error("no"); }, {});
    // An exception that left a thread's function would end the whole program, so getting here also
    // shows that it was caught.
    EXPECT_EQ(collect(ex, throws), std::vector<JobOutcome<int>>{Cancelled{}});
  }
  {
    // Two jobs, each its own reply.
    auto first = start_named_job<int>("job-test", [] { return 1; }, {});
    auto second = start_named_job<int>("job-test", [] { return 2; }, {});
    // Collected in the reverse of the start order, so a mix-up of the two replies would show.
    EXPECT_EQ(collect(ex, second), std::vector<JobOutcome<int>>{2});
    EXPECT_EQ(collect(ex, first), std::vector<JobOutcome<int>>{1});
  }
}

TEST(JobReply, ReceiverGoneFirstLeavesTheValueToTheJobThread) {
  ManualExecutor ex;
  testing::LogCapture log("velk_desktop_core::net");
  std::atomic<int> deaths{0};
  std::promise<std::thread::id> died_on;
  auto [tx, rx] = make_job_reply<Tracked>();
  rx.then(ex, [](JobOutcome<Tracked>) { ADD_FAILURE() << "delivered"; });
  { auto gone = std::move(rx); }
  std::thread job([tx = std::move(tx), &deaths, &died_on]() mutable {
    tx.send(Tracked(1, &deaths));
    // Reports this thread's id only if the value was already destroyed when send returned;
    // otherwise an empty id makes the comparison below fail.
    died_on.set_value(deaths.load() == 1 ? std::this_thread::get_id() : std::thread::id());
  });
  // Read before the join, after which get_id would return the same empty id that marks a failure.
  const auto job_id = job.get_id();
  job.join();
  EXPECT_EQ(died_on.get_future().get(), job_id);
  EXPECT_EQ(deaths.load(), 1);
  EXPECT_EQ(ex.run_ready(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(JobReply, DropRacingSendDestroysTheValueOnce) {
  ManualExecutor ex;
  // Many rounds, so that the drop lands before, during and after the send. Whichever side ends up
  // with the value, it must die exactly once.
  for (int i = 0; i < 500; ++i) {
    std::atomic<int> deaths{0};
    {
      auto [tx, rx] = make_job_reply<Tracked>();
      rx.then(ex, [](JobOutcome<Tracked>) {});
      std::thread job([tx = std::move(tx), &deaths, i]() mutable { tx.send(Tracked(i, &deaths)); });
      { auto gone = std::move(rx); }
      job.join();
      // Runs whatever the send had queued before the receiver went; the deaths are counted after
      // the scope, when both ends are gone.
      ex.run_ready();
    }
    ASSERT_EQ(deaths.load(), 1) << i;
  }
}

TEST(JobReply, FailedSpawnWarnsAndCancels) {
  ManualExecutor ex;
  testing::LogCapture log("velk_desktop_core::net");
  // Stands in for a system that refuses a new thread; the job is dropped without being run.
  const ThreadSpawner failing = [](std::string, std::move_only_function<void()>) -> std::expected<void, std::system_error> {
    return std::unexpected(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  };
  auto rx = start_named_job<int>("vorod-queries", [] { return 1; },
                                 warn_on_spawn_failure("velk_desktop_core::net", "asking vorod"), failing);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN asking vorod: Resource temporarily unavailable"});
  // The job never ran, yet the receiver is told, so the UI is not left waiting.
  EXPECT_EQ(collect(ex, rx), std::vector<JobOutcome<int>>{Cancelled{}});
}

TEST(JobReply, NamedThreadAndOwnRuntime) {
  ManualExecutor ex;
  auto rx = start_named_job<std::string>(
      "vorod-queries",
      [] {
        // Linux limits a thread name to 16 bytes with its terminator; "vorod-queries" has 13
        // characters and fits.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        // The timer completes only if an event loop really runs on this thread, and the call hands
        // back the coroutine's result.
        auto slept = run_on_own_runtime<int>([]() -> asio::awaitable<int> {
          asio::steady_timer t(co_await asio::this_coro::executor, 1ms);
          co_await t.async_wait(asio::use_awaitable);
          co_return 5;
        });
        return std::string(name) + (slept == 5 ? " ran" : " failed");
      },
      {});
  // The outer optional tells "nothing yet" from an outcome, so the pump loop knows when to stop.
  auto got = std::make_shared<std::optional<JobOutcome<std::string>>>();
  rx.then(ex, [got](JobOutcome<std::string> o) { *got = std::move(o); });
  for (int i = 0; i < 200 && !*got; ++i) ex.wait_and_run(10ms);
  ASSERT_TRUE(*got);
  EXPECT_EQ(std::get<0>(**got), "vorod-queries ran");
}

// Exit waits for the job threads: it would tear down what they still use.
TEST(JobReply, JobThreadsAreCountedUntilTheyEnd) {
  // The count covers the whole program, so threads from earlier tests must be gone before exactly
  // 1 can be expected below.
  ASSERT_TRUE(wait_for_job_threads(5s));
  std::promise<void> release;
  auto gate = release.get_future().share();
  ASSERT_TRUE(spawn_named_thread("velk-test-job", [gate] { gate.wait(); }));
  // Read straight after the spawn, so a thread has to be counted by the time spawn returns, not
  // only once it gets to run.
  EXPECT_EQ(running_job_threads(), 1U);
  EXPECT_FALSE(wait_for_job_threads(100ms));
  release.set_value();
  EXPECT_TRUE(wait_for_job_threads(5s));
  EXPECT_EQ(running_job_threads(), 0U);
}

}  // namespace
}  // namespace velk::desktop
