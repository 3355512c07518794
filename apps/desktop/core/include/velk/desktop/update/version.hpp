#pragma once

// Release versions (MAJOR.MINOR.PATCH[-pre][+build]) and their precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::desktop {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata: read, not ordered

  // None unless the whole text is one well-formed version.
  static std::optional<Version> parse(std::string_view text);
};

// Precedence: build metadata takes no part.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

// Whether `candidate` orders strictly after `current`; false when either
// text is not a version.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace velk::desktop
