/*
 * Checks how work reaches the UI thread: tasks and timers on the manual executor, background jobs,
 * the channel that delivers batches, and the nudge that wakes a reader. Nothing posted runs until
 * the test calls run_ready, advance or wait_and_run, which lets a test destroy a view or close a
 * receiver between posting and delivery. Most tests use that gap to show that late results are
 * dropped. The test with many senders is the one that puts real threads on the channel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velk/desktop/executor.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/net/nudge.hpp"
#include "velk/desktop/ui_channel.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;

struct View {
  std::vector<std::string> seen;
};

TEST(ManualExecutor, PostsRunInOrderAndNeverInline) {
  ManualExecutor ex;
  std::vector<int> order;
  ex.post([&] {
    order.push_back(1);
    // Posted while the queue is being run, so it goes behind the task already waiting. run_ready
    // also runs such late tasks, which is why it counts 3.
    ex.post([&] { order.push_back(3); });
  });
  ex.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ex.run_ready(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualExecutor, TimersFireOnVirtualTimeAndCancelledOnesNever) {
  ManualExecutor ex;
  std::vector<std::string> fired;
  // Registered in the wrong order on purpose: timers fire by due time, not by order of
  // registration.
  ex.post_after(2s, [&] { fired.push_back("2s"); });
  ex.post_after(1s, [&] { fired.push_back("1s"); });
  TimerHandle cancelled = ex.post_after(1500ms, [&] { fired.push_back("cancelled"); });
  cancelled.cancel();
  // One millisecond before the first timer is due. The next step reaches exactly 1s, and that is
  // enough to fire it.
  ex.advance(999ms);
  EXPECT_TRUE(fired.empty());
  ex.advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"1s"}));
  ex.advance(10s);
  EXPECT_EQ(fired, (std::vector<std::string>{"1s", "2s"}));
  EXPECT_EQ(ex.pending_timers(), 0u);
}

TEST(ManualExecutor, WeakHandleCallsAreDroppedOnceTheViewIsGone) {
  ManualExecutor ex;
  auto view = std::make_shared<View>();
  ex.post_to(std::weak_ptr<View>(view), [](View& v) { v.seen.push_back("alive"); });
  ex.run_ready();
  EXPECT_EQ(view->seen.size(), 1u);

  std::weak_ptr<View> weak = view;
  ex.post_to(weak, [](View&) { FAIL() << "ran on a destroyed view"; });
  // The view goes after posting but before running, so the weak pointer has to be looked at when
  // the task runs.
  view.reset();
  ex.run_ready();
}

TEST(ManualExecutor, BackgroundJobResultsReachLiveViewsOnly) {
  ManualExecutor ex;
  auto view = std::make_shared<View>();
  const auto ui_thread = std::this_thread::get_id();
  // Atomic because the job writes it from another thread.
  std::atomic<bool> job_off_ui{false};
  run_job(ex, std::weak_ptr<View>(view),
          [&] {
            job_off_ui = std::this_thread::get_id() != ui_thread;
            return std::string("done");
          },
          [&](View& v, std::string result) {
            EXPECT_EQ(std::this_thread::get_id(), ui_thread);
            v.seen.push_back(result);
          });
  // Waits for the job to finish and post its result. Without it, run_ready could come too early
  // and find nothing to run.
  ex.join_background();
  ex.run_ready();
  EXPECT_TRUE(job_off_ui);
  EXPECT_EQ(view->seen, (std::vector<std::string>{"done"}));

  // The view goes while the job runs: its result is posted after, and dropped.
  auto result = std::make_shared<int>(7);
  std::weak_ptr<int> result_alive = result;
  // Holds the job in its loop until the view is gone, so the order of events doesn't depend on
  // thread timing. The job captures it by reference and must be joined before the test ends.
  std::atomic<bool> release{false};
  run_job(ex, std::weak_ptr<View>(view),
          [&, result]() mutable {
            while (!release) std::this_thread::yield();
            return std::move(result);
          },
          [](View&, std::shared_ptr<int>) { FAIL() << "applied to a destroyed view"; });
  // Drops the test's own reference; from here the value lives only in the job and then in its
  // posted result. The last check thus shows that a dropped result is also destroyed.
  result.reset();
  view.reset();
  release = true;
  ex.join_background();
  ex.run_ready();
  EXPECT_TRUE(result_alive.expired());
}

// Four threads, each sending one item at a time or in runs of `chunk`.
void many_senders(std::size_t chunk) {
  ManualExecutor ex;
  constexpr std::size_t cap = 64;
  constexpr int per_sender = 10000;
  auto [tx, rx] = make_ui_channel<std::pair<int, int>>(ex, cap);
  // The number expected next from each sender. The receiver's callbacks run on this thread alone,
  // so these counters need no lock.
  std::vector<int> next(4, 0);
  std::size_t largest = 0;
  bool closed = false;
  int received = 0;
  rx.start(
      [&](std::vector<std::pair<int, int>> batch) {
        largest = std::max(largest, batch.size());
        for (auto [sender, n] : batch) {
          EXPECT_EQ(n, next[sender]) << "sender " << sender;
          next[sender] = n + 1;
          ++received;
        }
      },
      [&] { closed = true; });

  std::vector<std::thread> threads;
  for (int s = 0; s < 4; ++s) {
    // Each thread owns a copy of the sender, destroyed with the closure when the thread is done.
    threads.emplace_back([tx = tx, s, chunk]() mutable {
      // Zero selects single sends. Otherwise the last run may be shorter: with 3000, a sender's
      // 10000 items go out as 3000, 3000, 3000 and 1000.
      if (chunk == 0) {
        for (int i = 0; i < per_sender; ++i) ASSERT_TRUE(tx.send({s, i}));
        return;
      }
      for (int i = 0; i < per_sender;) {
        std::vector<std::pair<int, int>> run;
        for (std::size_t k = 0; k < chunk && i < per_sender; ++k) run.emplace_back(s, i++);
        ASSERT_TRUE(tx.send_all(std::move(run)));
      }
    });
  }
  // The channel closes when the last sender is gone, so this original must go too or the loop
  // below would run to its deadline.
  tx.reset();
  // All senders finish before the executor runs anything, so 40000 items wait at once: sending
  // must not block on the receiver, and the cap limits a batch, not the queue.
  for (auto& t : threads) t.join();
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!closed && std::chrono::steady_clock::now() < deadline) ex.wait_and_run(100ms);

  EXPECT_TRUE(closed);
  EXPECT_EQ(received, 4 * per_sender);
  EXPECT_LE(largest, cap);
  EXPECT_GT(largest, 0u);
}

TEST(UiChannel, ManySendersArriveInEachSendersOrderWithinTheBatchCap) {
  for (std::size_t chunk : {0, 1, 100, 3000}) {
    SCOPED_TRACE(chunk);
    many_senders(chunk);
  }
}

TEST(UiChannel, ClosedComesOnceAfterTheLastItem) {
  ManualExecutor ex;
  auto [tx, rx] = make_ui_channel<int>(ex, 2);
  std::vector<int> got;
  int closed = 0;
  rx.start([&](std::vector<int> b) { got.insert(got.end(), b.begin(), b.end()); },
           [&] {
             // Five items at a cap of 2 need several batches, and closing must wait for the last
             // of them.
             EXPECT_EQ(got.size(), 5u);
             ++closed;
           });
  auto tx2 = tx;
  for (int i = 0; i < 5; ++i) tx.send(i);
  tx.reset();
  ex.run_ready();
  EXPECT_EQ(closed, 0);  // one sender remains
  tx2.reset();
  ex.run_ready();
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(closed, 1);
}

TEST(UiChannel, SendFailsOnceTheReceiverIsDropped) {
  ManualExecutor ex;
  auto [tx, rx] = make_ui_channel<std::shared_ptr<int>>(ex);
  auto item = std::make_shared<int>(1);
  std::weak_ptr<int> queued = item;
  rx.start([](auto) { FAIL() << "delivered after the receiver was dropped"; });
  EXPECT_TRUE(tx.send(std::move(item)));
  // Closing destroys what is still queued, not just future deliveries; the weak pointer shows it.
  rx.close();
  EXPECT_TRUE(queued.expired());
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(std::make_shared<int>(2)));
  std::vector<std::shared_ptr<int>> run{std::make_shared<int>(3)};
  EXPECT_FALSE(tx.send_all(std::move(run)));
  std::vector<std::shared_ptr<int>> kept{std::make_shared<int>(4)};
  // take_all works on the caller's vector and empties it even when it fails, so the items can't be
  // sent again from there.
  EXPECT_FALSE(tx.take_all(kept));
  EXPECT_TRUE(kept.empty());
  ex.run_ready();
}

TEST(UiChannel, AReceiverMayDropItselfFromItsBatch) {
  ManualExecutor ex;
  auto channel = make_ui_channel<int>(ex, 1);
  auto& [tx, rx] = channel;
  int batches = 0;
  rx.start([&](std::vector<int>) {
    ++batches;
    // Closes the receiver from inside its own callback. With a cap of 1 the second item would be a
    // second batch, and it must not arrive.
    channel.second.close();
  });
  tx.send(1);
  tx.send(2);
  ex.run_ready();
  EXPECT_EQ(batches, 1);
  EXPECT_FALSE(tx.send(3));
}

TEST(Nudge, KeepsOnePendingNoticeAcrossCopies) {
  Nudge a;
  Nudge b = a;
  int woken = 0;
  a.set_waker([&] { ++woken; });
  // Copies share one pending notice: the second nudge finds it set and doesn't wake again. Taking
  // it through a clears it for b too, and only then does a new nudge wake once more.
  nudge(b);
  nudge(a);
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(a.take());
  EXPECT_FALSE(b.take());
  nudge(b);
  EXPECT_EQ(woken, 2);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == Nudge());
}

}  // namespace
}  // namespace velk::desktop
