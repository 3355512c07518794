#pragma once

#include <chrono>
#include <cstddef>

namespace velk::desktop {

// How many network threads are still running. They are detached, so a test
// waits for none before it ends: none may outlive what it uses.
std::size_t running_irc_threads();

// Waits until no network thread runs, for `bound` at most, so the program's
// exit does not tear down what a thread still uses. False when some still
// run after `bound`.
bool wait_for_irc_threads(std::chrono::milliseconds bound);

}  // namespace velk::desktop
