/*
 * Queues tasks onto the event loop of the thread that created the context object, and hands
 * background jobs to Qt's global pool.
 */
#include "qt_executor.hpp"

#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace velk::desktop::ui {

QtExecutor::QtExecutor() : context_(std::make_unique<QObject>()) {}

// The outlet closes while context_ still exists, since members are destroyed after this body.
QtExecutor::~QtExecutor() { close_outlet(); }

void QtExecutor::post(Task fn) {
  // Qt copies functors in places; the task itself is move-only.
  auto task = std::make_shared<Task>(std::move(fn));
  QMetaObject::invokeMethod(context_.get(), [task] { (*task)(); }, Qt::QueuedConnection);
}

TimerHandle QtExecutor::post_after(Duration delay, Task fn) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto task = std::make_shared<Task>(std::move(fn));
  // Rounds up so a fraction is not cut off: 1.2 ms becomes 2 ms.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
  QTimer::singleShot(ms, context_.get(), [cancelled, task] {
    // The flag is shared with the returned handle and read when the timer fires.
    if (!cancelled->load()) (*task)();
  });
  return TimerHandle(std::move(cancelled));
}

void QtExecutor::run_background(Task job) {
  auto task = std::make_shared<Task>(std::move(job));
  QThreadPool::globalInstance()->start([task] { (*task)(); });
}

}  // namespace velk::desktop::ui
