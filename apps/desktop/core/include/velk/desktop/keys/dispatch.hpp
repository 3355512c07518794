#pragma once

// Dispatch of an action along the focus path: from the focused element
// outward to the window's root target, then to the application's handlers.
// The first target that handles the action ends it; an action nobody
// handles is dropped.

#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "velk/desktop/keys/action.hpp"

namespace velk::desktop::keys {

enum class Outcome {
  Handled,
  // Not taken: the next target outward gets the action.
  GoesOn,
};

class ActionTarget {
 public:
  virtual ~ActionTarget() = default;
  virtual Outcome handle(Action action) = 0;
};

// A target made of handlers, each attached for one action.
class ActionHandlers : public ActionTarget {
 public:
  using Handler = std::function<Outcome()>;

  // Attaches `fn` for `action`, replacing an earlier one. A handler that
  // returns nothing handles every action it gets. Not while one of this
  // target's handlers runs.
  template <class F>
  void on(Action action, F fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      set(action, [fn = std::move(fn)]() mutable {
        fn();
        return Outcome::Handled;
      });
    } else {
      set(action, Handler(std::move(fn)));
    }
  }

  [[nodiscard]] bool handles(Action action) const;
  Outcome handle(Action action) override;

 private:
  void set(Action action, Handler fn);

  std::vector<std::pair<Action, Handler>> handlers_;
};

// Offers `action` to each target of `path` in order (innermost first, the
// window's root last), then to `application`. True when one handled it.
bool dispatch(Action action, std::span<ActionTarget* const> path, ActionTarget* application);

}  // namespace velk::desktop::keys
