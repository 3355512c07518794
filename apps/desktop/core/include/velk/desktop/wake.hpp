#pragma once

// The wake watcher's toolkit-free half: the process-wide list of network
// threads to nudge, and when the two system-bus signals fire.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/desktop/net/nudge.hpp"

namespace velk::desktop {

class WakeListeners {
 public:
  // Replaces the list, releasing the previous nudges.
  void set(std::vector<Nudge> nudges);
  // Logs "{reason}: checking the connection" and nudges every listener in
  // order, holding the lock (a nudge never blocks).
  void fire(std::string_view reason);

 private:
  std::mutex mutex_;
  std::vector<Nudge> nudges_;
};

namespace wake {

// One watched signal: its service (the only sender heard), object path,
// interface and member.
struct Watch {
  std::string_view service;
  std::string_view path;
  std::string_view interface;
  std::string_view member;
};

inline constexpr Watch SLEEP{"org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "PrepareForSleep"};
inline constexpr Watch NETWORK{"org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                               "org.freedesktop.NetworkManager", "StateChanged"};

inline constexpr std::string_view MACHINE_WOKE = "the machine woke";
inline constexpr std::string_view NETWORK_CHANGED = "the network changed";

// The process-wide list.
WakeListeners& listeners();
void set_listeners(std::vector<Nudge> nudges);
void fire(std::string_view reason);

// PrepareForSleep(false) means the machine resumed.
inline bool sleep_signal_fires(bool going_to_sleep) { return !going_to_sleep; }

// StateChanged fires on the first state heard and on every change.
class NetworkRule {
 public:
  bool fires(std::uint32_t state) {
    if (last_ == state) return false;
    last_ = state;
    return true;
  }

 private:
  std::optional<std::uint32_t> last_;
};

}  // namespace wake
}  // namespace velk::desktop
