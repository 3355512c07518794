#pragma once

// The UI-thread executor on Qt's event loop: queued calls on a context
// object the executor owns, QTimer for delays, QThreadPool for jobs.

#include <QObject>
#include <QPointer>

#include <memory>

#include "velk/desktop/executor.hpp"

namespace velk::desktop::ui {

class QtExecutor final : public UiExecutor {
 public:
  // Create on the UI thread; it must outlive every channel and job it serves.
  QtExecutor();
  ~QtExecutor() override;
  QtExecutor(const QtExecutor&) = delete;
  QtExecutor& operator=(const QtExecutor&) = delete;

  void post(Task fn) override;
  TimerHandle post_after(Duration delay, Task fn) override;
  void run_background(Task job) override;

  // From any thread: runs `fn(object)` on the UI thread unless the object
  // was destroyed by then.
  template <class O, class F>
  void post_to(QPointer<O> object, F fn) {
    post([object, fn = std::move(fn)]() mutable {
      if (object) fn(*object);
    });
  }
  using UiExecutor::post_to;

  [[nodiscard]] QObject* context() const { return context_.get(); }

 private:
  std::unique_ptr<QObject> context_;
};

}  // namespace velk::desktop::ui
