#pragma once

// Events of a view to its subscribers. Each event is delivered through the
// UI executor after the emitting call returns, in emission order; a delivery
// is dropped when the subscriber or the emitter is gone by then.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "velk/desktop/executor.hpp"

namespace velk::desktop {

// Ends one subscription with cancel(); dropping the handle leaves it, and
// it lasts as long as both the subscriber and the emitter.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void cancel() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

template <class Event>
class Emitter {
 public:
  explicit Emitter(UiExecutor& executor) : executor_(&executor), state_(std::make_shared<State>()) {}
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // `fn(subscriber, event)` runs for each event while `subscriber` lives.
  template <class S, class F>
  Subscription subscribe(std::weak_ptr<S> subscriber, F fn) {
    std::uint64_t id = state_->next_id++;
    state_->subs.push_back({id, [subscriber = std::move(subscriber), fn = std::move(fn)](const Event& e) mutable {
                              if (auto s = subscriber.lock()) fn(*s, e);
                            }});
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto st = weak.lock()) std::erase_if(st->subs, [id](const Sub& s) { return s.id == id; });
    });
  }

  void send(Event event) {
    executor_->post([weak = std::weak_ptr<State>(state_), event = std::move(event)] {
      std::vector<Sub> subs;
      if (auto st = weak.lock()) subs = st->subs;
      for (auto& sub : subs) {
        // A handler may drop the emitter or cancel a later subscription.
        auto st = weak.lock();
        if (!st || std::none_of(st->subs.begin(), st->subs.end(), [&](const Sub& s) { return s.id == sub.id; })) {
          if (!st) return;
          continue;
        }
        st.reset();
        sub.deliver(event);
      }
    });
  }

 private:
  struct Sub {
    std::uint64_t id;
    std::function<void(const Event&)> deliver;
  };
  struct State {
    std::vector<Sub> subs;
    std::uint64_t next_id = 0;
  };

  UiExecutor* executor_;
  std::shared_ptr<State> state_;
};

}  // namespace velk::desktop
