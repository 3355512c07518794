#pragma once

// The wake handle of one network thread. Copies share one notice; any thread
// may nudge, a nudge never blocks, and at most one notice is kept pending
// until the network thread takes it.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velk::core {

class Nudge {
 public:
  Nudge() : state_(std::make_shared<State>()) {}

  // Keeps one pending notice and tells the waker, if one is set, when the
  // notice was not pending yet.
  void nudge() const {
    if (state_->pending.exchange(true)) return;
    std::lock_guard lock(state_->mutex);
    if (state_->waker) state_->waker();
  }

  // Takes the pending notice: true when there was one.
  bool take() const { return state_->pending.exchange(false); }
  [[nodiscard]] bool pending() const { return state_->pending.load(); }

  // The network thread's wake-up; it must not block (it runs on the
  // nudging thread).
  void set_waker(std::function<void()> waker) const {
    std::lock_guard lock(state_->mutex);
    state_->waker = std::move(waker);
  }

  // Whether two handles share one notice.
  friend bool operator==(const Nudge& a, const Nudge& b) { return a.state_ == b.state_; }

 private:
  struct State {
    std::atomic<bool> pending{false};
    std::mutex mutex;
    std::function<void()> waker;
  };
  std::shared_ptr<State> state_;
};

inline void nudge(const Nudge& n) { n.nudge(); }

}  // namespace velk::core
