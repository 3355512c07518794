#pragma once

// The network thread's wake handle (the connection owns it).

#include "velk/core/nudge.hpp"

namespace velk::desktop {

using core::Nudge;
using core::nudge;

}  // namespace velk::desktop
