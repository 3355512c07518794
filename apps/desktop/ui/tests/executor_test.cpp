/*
 * Runs work from worker threads, timers and background jobs through the executor and checks that
 * it ends up on the thread of the event loop, or is dropped when its target or the executor is
 * gone. Each case makes its own executor, and posted work runs only once the case lets the event
 * loop turn, through QTRY_ or qWait. Atomic flags hold a worker back until the case has destroyed
 * what the worker will report to.
 */
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

#include "qt_executor.hpp"
#include "velk/desktop/ui_channel.hpp"

using velk::desktop::ui::QtExecutor;

class UiExecutorTest : public QObject {
  Q_OBJECT

 private slots:
  void posts_from_threads_run_on_the_ui_thread_in_order() {
    QtExecutor ex;
    std::vector<int> order;
    bool on_ui = true;
    QThread* ui = QThread::currentThread();
    std::unique_ptr<QThread> worker(QThread::create([&] {
      for (int i = 0; i < 100; ++i) {
        // The index is captured by value because the call runs after the loop has ended. The flag
        // and the vector need no lock, as the calls that change them are expected on the UI thread
        // alone.
        ex.post([&, i] {
          on_ui = on_ui && QThread::currentThread() == ui;
          order.push_back(i);
        });
      }
    }));
    worker->start();
    // This blocks the UI thread without running its event loop, so all 100 calls are queued and
    // none has run at the next check.
    worker->wait();
    QVERIFY(order.empty());
    QTRY_COMPARE(order.size(), std::size_t{100});
    QVERIFY(on_ui);
    for (int i = 0; i < 100; ++i) QCOMPARE(order[static_cast<std::size_t>(i)], i);
  }

  void timers_fire_unless_cancelled() {
    QtExecutor ex;
    int fired = 0;
    ex.post_after(std::chrono::milliseconds(10), [&] { ++fired; });
    // Adding 100 tells the two timers apart: a cancelled timer that still fired would make the
    // count 101, not 1.
    auto cancelled = ex.post_after(std::chrono::milliseconds(10), [&] { fired += 100; });
    cancelled.cancel();
    QTRY_COMPARE(fired, 1);
    QTest::qWait(50);
    QCOMPARE(fired, 1);
  }

  void calls_to_destroyed_objects_are_dropped() {
    QtExecutor ex;
    auto* object = new QObject;
    QPointer<QObject> held(object);
    std::atomic<bool> ran{false};
    std::atomic<bool> release{false};
    // A worker's result arrives after the object is gone.
    ex.run_background([&, held] {
      while (!release) QThread::msleep(1);
      ex.post_to(held, [&](QObject&) { ran = true; });
    });
    delete object;
    // The job is let go only after the delete, so its post always finds the pointer cleared.
    release = true;
    QTest::qWait(100);
    QVERIFY(!ran);

    QObject alive;
    // The same call with a living object must run, which shows that the first one was dropped
    // because its object was gone.
    ex.post_to(QPointer<QObject>(&alive), [&](QObject&) { ran = true; });
    QTRY_VERIFY(ran);
  }

  void a_job_that_outlives_its_executor_drops_its_result() {
    // The view outlives the whole case, so a result that fails to arrive was dropped because of
    // the executor, not because the view had expired.
    auto view = std::make_shared<int>(0);
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    auto result = std::make_shared<int>(7);
    std::weak_ptr<int> result_alive = result;
    {
      QtExecutor ex;
      velk::desktop::run_job(
          ex, std::weak_ptr<int>(view),
          [&, result = std::move(result)]() mutable {
            while (!release) QThread::msleep(1);
            done = true;
            // Moving the capture out leaves no reference in the closure, so the weak pointer can
            // show whether the dropped result was freed.
            return std::move(result);
          },
          [](int& v, std::shared_ptr<int> r) { v = *r; });
    }
    release = true;
    QTRY_VERIFY(done.load());
    // The flag is set before the job returns, so it does not show that the job has ended; this
    // waits for the rest.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
    QCOMPARE(*view, 0);
    QVERIFY(result_alive.expired());
  }

  void channel_batches_arrive_on_the_event_loop() {
    QtExecutor ex;
    auto [tx, rx] = velk::desktop::make_ui_channel<int>(ex, 8);
    int got = 0;
    bool closed = false;
    rx.start([&](std::vector<int> batch) { got += static_cast<int>(batch.size()); }, [&] { closed = true; });
    std::unique_ptr<QThread> worker(QThread::create([tx = std::move(tx)]() mutable {
      for (int i = 0; i < 1000; ++i) tx.send(i);
    }));
    worker->start();
    worker->wait();
    // Deletes the thread along with the function that owns the sender. The close callback is
    // awaited with no sender left.
    worker.reset();
    QTRY_VERIFY(closed);
    // The batches may have any size, so only their sum is checked. Counting after the close shows
    // that no value was still on its way by then.
    QCOMPARE(got, 1000);
  }
};

QTEST_MAIN(UiExecutorTest)
#include "executor_test.moc"
