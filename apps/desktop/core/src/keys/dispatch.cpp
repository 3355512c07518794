/*
 * Offers an action to each target in path order and then to the application, stopping at the first
 * that answers Handled. ActionHandlers keeps at most one handler per action and answers GoesOn for
 * an action it lacks.
 */
#include "velk/desktop/keys/dispatch.hpp"

namespace velk::desktop::keys {

// Setting an action again replaces its handler.
void ActionHandlers::set(Action action, Handler fn) {
  for (auto& [a, h] : handlers_) {
    if (a == action) {
      h = std::move(fn);
      return;
    }
  }
  handlers_.emplace_back(action, std::move(fn));
}

bool ActionHandlers::handles(Action action) const {
  for (const auto& [a, h] : handlers_) {
    if (a == action) return true;
  }
  return false;
}

Outcome ActionHandlers::handle(Action action) {
  for (auto& [a, h] : handlers_) {
    if (a == action) return h();
  }
  return Outcome::GoesOn;
}

bool dispatch(Action action, std::span<ActionTarget* const> path, ActionTarget* application) {
  for (ActionTarget* target : path) {
    if (target != nullptr && target->handle(action) == Outcome::Handled) return true;
  }
  return application != nullptr && application->handle(action) == Outcome::Handled;
}

}  // namespace velk::desktop::keys
