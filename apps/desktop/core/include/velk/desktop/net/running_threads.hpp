#pragma once

#include <cstddef>

namespace velk::desktop {

// How many network threads are still running. They are detached, so a test
// waits for none before it ends: none may outlive what it uses.
std::size_t running_irc_threads();

}  // namespace velk::desktop
