#pragma once

// The one clock of the IRC connection's timers: the steady clock, or a
// manual clock that tests move by hand.

#include <asio/basic_waitable_timer.hpp>
#include <chrono>

namespace velk::irc {

struct IrcClock {
  using duration = std::chrono::steady_clock::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<IrcClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept;
};

// While the manual clock runs, timers wait in short slices so they notice
// when it moves.
struct IrcWaitTraits {
  static IrcClock::duration to_wait_duration(const IrcClock::duration& d);
  static IrcClock::duration to_wait_duration(const IrcClock::time_point& t);
};

using IrcTimer = asio::basic_waitable_timer<IrcClock, IrcWaitTraits>;

// For tests: IrcClock stands still from enable() on and moves only by
// advance(); disable() returns it to the steady clock.
namespace manual_clock {
void enable();
void disable();
void advance(IrcClock::duration d);
}  // namespace manual_clock

}  // namespace velk::irc
