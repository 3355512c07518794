#include "velk/core/random.hpp"

#include <cstdint>
#include <random>

namespace velk::core {

namespace {

std::mt19937_64& engine() {
  thread_local std::mt19937_64 e{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  return e;
}

}  // namespace

std::size_t random_below(std::size_t n) { return static_cast<std::size_t>(engine()() % n); }

// The top 53 bits of one draw.
double random_fraction() { return static_cast<double>(engine()() >> 11) * 0x1.0p-53; }

}  // namespace velk::core
