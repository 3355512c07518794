/*
 * Formats a duration as short text in the largest unit that fits, with no trailing zeros.
 */
#include "velk/irc/duration.hpp"

#include <cstdint>

namespace velk::irc {

std::string short_duration(std::chrono::nanoseconds d) {
  std::string out;
  std::int64_t ns = d.count();
  if (ns < 0) {
    out += '-';
    ns = -ns;
  }
  struct Unit {
    std::int64_t size;
    const char* name;
    int digits;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000, "s", 9}, {1'000'000, "ms", 6}, {1'000, "\xC2\xB5s", 3}, {1, "ns", 0}};
  // Zero matches no unit in the loop and stays with this default, giving "0ns".
  const Unit* unit = &kUnits[3];
  for (const Unit& u : kUnits) {
    if (ns >= u.size) {
      unit = &u;
      break;
    }
  }
  out += std::to_string(ns / unit->size);
  std::int64_t rest = ns % unit->size;
  if (rest != 0) {
    std::string frac = std::to_string(rest);
    // Leading zeros lost by to_string are put back: 1,050,000 ns leaves a rest of 50000, padded to
    // 050000 and trimmed to 05, so the result is "1.05ms".
    frac.insert(0, std::size_t(unit->digits) - frac.size(), '0');
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += unit->name;
  return out;
}

}  // namespace velk::irc
