#pragma once

// A many-producer channel into the UI thread. Senders are copyable and safe
// from any thread; the receiver takes ready items in batches on the UI
// thread, one queued drain per wake-up, and hears "closed" once every sender
// is gone and the queue is empty. Dropping the receiver makes every later
// send fail. The executor must outlive the receiver.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "velk/desktop/executor.hpp"

namespace velk::desktop {

template <class T>
class UiReceiver;
template <class T>
class UiSender;

namespace detail {

template <class T>
struct UiChannelState : std::enable_shared_from_this<UiChannelState<T>> {
  struct Handlers {
    std::function<void(std::vector<T>)> on_batch;
    std::function<void()> on_closed;
  };

  UiChannelState(UiExecutor& ex, std::size_t cap) : executor(&ex), batch_cap(std::max<std::size_t>(cap, 1)) {}

  // Under the lock: queues one drain unless one is queued already.
  void schedule_locked() {
    if (drain_queued || !receiver_alive || !handlers) return;
    drain_queued = true;
    executor->post([self = this->shared_from_this()] { self->drain(); });
  }

  // On the UI thread.
  void drain() {
    std::vector<T> batch;
    std::shared_ptr<Handlers> h;
    bool closed = false;
    {
      std::lock_guard lock(mutex);
      drain_queued = false;
      if (!receiver_alive || !handlers) return;
      h = handlers;
      std::size_t n = std::min(batch_cap, queue.size());
      batch.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      if (!queue.empty()) {
        schedule_locked();
      } else if (senders == 0 && !closed_told) {
        closed_told = true;
        closed = true;
      }
    }
    if (!batch.empty() && h->on_batch) h->on_batch(std::move(batch));
    if (closed && h->on_closed) {
      bool alive;
      {
        std::lock_guard lock(mutex);
        alive = receiver_alive;
      }
      if (alive) h->on_closed();
    }
  }

  UiExecutor* executor;
  const std::size_t batch_cap;
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
  bool drain_queued = false;
  bool closed_told = false;
  std::shared_ptr<Handlers> handlers;
};

}  // namespace detail

template <class T>
class UiSender {
 public:
  UiSender() = default;
  explicit UiSender(std::shared_ptr<detail::UiChannelState<T>> state) : state_(std::move(state)) {}
  UiSender(const UiSender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  UiSender(UiSender&& other) noexcept : state_(std::move(other.state_)) {}
  UiSender& operator=(UiSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~UiSender() { reset(); }

  // Queues the item; false (and the item dropped) once the receiver is gone.
  bool send(T item) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(item));
    state_->schedule_locked();
    return true;
  }

  // Queues the items in order under one lock, with at most one drain
  // queued for them; false (and the items dropped) once the receiver is gone.
  bool send_all(std::vector<T> items) { return take_all(items); }
  // The same, leaving `items` empty with its storage kept.
  bool take_all(std::vector<T>& items) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) {
      items.clear();
      return false;
    }
    if (items.empty()) return true;
    for (T& item : items) state_->queue.push_back(std::move(item));
    items.clear();
    state_->schedule_locked();
    return true;
  }

  // Whether the receiver is gone.
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  // Drops this sender.
  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) state_->schedule_locked();
    }
    state_.reset();
  }

 private:
  std::shared_ptr<detail::UiChannelState<T>> state_;
};

template <class T>
class UiReceiver {
 public:
  UiReceiver() = default;
  explicit UiReceiver(std::shared_ptr<detail::UiChannelState<T>> state) : state_(std::move(state)) {}
  UiReceiver(const UiReceiver&) = delete;
  UiReceiver& operator=(const UiReceiver&) = delete;
  UiReceiver(UiReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  UiReceiver& operator=(UiReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~UiReceiver() { close(); }

  // On the UI thread: starts delivery. `on_batch` gets at most the channel's
  // cap of items at a time; `on_closed` comes once, after the last item, when
  // every sender is gone. Either may drop this receiver.
  void start(std::function<void(std::vector<T>)> on_batch, std::function<void()> on_closed = {}) {
    if (!state_) return;
    auto h = std::make_shared<typename detail::UiChannelState<T>::Handlers>();
    h->on_batch = std::move(on_batch);
    h->on_closed = std::move(on_closed);
    std::lock_guard lock(state_->mutex);
    state_->handlers = std::move(h);
    if (!state_->queue.empty() || state_->senders == 0) state_->schedule_locked();
  }

  // Drops the receiver: queued items are discarded, later sends fail.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    std::shared_ptr<typename detail::UiChannelState<T>::Handlers> handlers;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
      handlers.swap(state_->handlers);
    }
    state_.reset();
  }

  [[nodiscard]] bool active() const { return state_ != nullptr; }

 private:
  std::shared_ptr<detail::UiChannelState<T>> state_;
};

// A channel whose receiver gets at most `batch_cap` items per call.
template <class T>
std::pair<UiSender<T>, UiReceiver<T>> make_ui_channel(UiExecutor& executor, std::size_t batch_cap = 1024) {
  auto state = std::make_shared<detail::UiChannelState<T>>(executor, batch_cap);
  return {UiSender<T>(state), UiReceiver<T>(state)};
}

}  // namespace velk::desktop
