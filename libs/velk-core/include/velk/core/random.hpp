#pragma once

// One random generator per thread, seeded from the system, for jitter and
// picks that need no secrecy.

#include <cstddef>

namespace velk::core {

// Uniform in [0, n); n must not be 0.
std::size_t random_below(std::size_t n);
// Uniform in [0, 1).
double random_fraction();

}  // namespace velk::core
