/*
 * Holds one process-wide list of nudges, which set_listeners replaces as a whole and fire calls in
 * order, both under one mutex.
 */
#include "velk/desktop/wake.hpp"

#include "velk/core/logging.hpp"

namespace velk::desktop {

void WakeListeners::set(std::vector<Nudge> nudges) {
  // Declared outside the locked block, so the replaced nudges are destroyed after the mutex is
  // released.
  std::vector<Nudge> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(nudges_);
    nudges_ = std::move(nudges);
  }
}

void WakeListeners::fire(std::string_view reason) {
  core::logger("velk_desktop::wake")->info("{}: checking the connection", reason);
  std::lock_guard lock(mutex_);
  // The nudges run with the mutex held, so a set from another thread waits until the round is
  // over.
  for (const auto& n : nudges_) n.nudge();
}

namespace wake {

WakeListeners& listeners() {
  static WakeListeners list;
  return list;
}

void set_listeners(std::vector<Nudge> nudges) { listeners().set(std::move(nudges)); }
void fire(std::string_view reason) { listeners().fire(reason); }

}  // namespace wake
}  // namespace velk::desktop
