/*
 * Supplies the current time and wait lengths, from either the real steady clock or one moved by
 * hand. Process-wide atomics hold the switch and the manual time, so every caller changes over
 * together.
 */
#include "velk/irc/clock.hpp"

#include <atomic>

namespace velk::irc {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<IrcClock::rep> g_manual_now{0};

constexpr auto kSlice = std::chrono::milliseconds(2);

}  // namespace

IrcClock::time_point IrcClock::now() noexcept {
  if (g_manual.load(std::memory_order_acquire)) return time_point(duration(g_manual_now.load()));
  return time_point(std::chrono::steady_clock::now().time_since_epoch());
}

IrcClock::duration IrcWaitTraits::to_wait_duration(const IrcClock::duration& d) {
  // Manual time moves without waking a real timer, so a 30 s wait becomes 2 ms and the waiter soon
  // looks at now() again.
  if (g_manual.load(std::memory_order_acquire) && d > kSlice) return kSlice;
  return d;
}

IrcClock::duration IrcWaitTraits::to_wait_duration(const IrcClock::time_point& t) {
  return to_wait_duration(t - IrcClock::now());
}

namespace manual_clock {

void enable() {
  // The start time is stored before the release on the flag, so a thread that sees the flag set
  // also sees this time.
  g_manual_now.store(std::chrono::steady_clock::now().time_since_epoch().count());
  g_manual.store(true, std::memory_order_release);
}

void disable() { g_manual.store(false, std::memory_order_release); }

void advance(IrcClock::duration d) { g_manual_now.fetch_add(d.count()); }

}  // namespace manual_clock
}  // namespace velk::irc
