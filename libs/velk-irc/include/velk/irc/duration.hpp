#pragma once

#include <chrono>
#include <string>

namespace velk::irc {

// The short form of a duration: the amount in the largest of s, ms, µs and
// ns that gives at least 1, with only the fraction digits needed (30s, 1.5s,
// 250ms).
std::string short_duration(std::chrono::nanoseconds d);

}  // namespace velk::irc
