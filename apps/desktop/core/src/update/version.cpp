/*
 * Parses version strings of three numbers with optional pre-release and build parts, and orders
 * them by Semantic Versioning precedence. Version::parse cuts the parts off from the right,
 * checking each with identifiers or number, and one bad part rejects the whole text. Build
 * identifiers are checked and kept, but compare_precedence does not look at them.
 */
#include "velk/desktop/update/version.hpp"

#include <algorithm>
#include <limits>

namespace velk::desktop {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty string as well, so number and identifiers test for emptiness first.
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// "0" or a number without leading zeros that fits in 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, as an unsigned value would wrap silently. With v at
    // 1844674407370955161 a last digit of 5 still fits and gives the 64-bit maximum, while 6
    // lowers the limit by one and is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric pre-release
// identifiers have no leading zeros.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    // Only an identifier with no dot after it ends the loop. After a trailing dot, as in "rc.",
    // the next pass finds an empty identifier and refuses the text.
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) {
    // No leading zeros: the longer number is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Digits of equal length sort as text just as they do as numbers, so identifiers too long for
    // 64 bits compare correctly too.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier orders before one with letters, so 1.0.0-1 comes before 1.0.0-alpha.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  Version v;
  // The build part has to go first because it may hold a dash: in 1.2.3+a-b the dash belongs to
  // the build and starts no pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  // Only the first dash separates; in 1.0.0-x-y the pre-release is the single identifier "x-y".
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release orders after its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list is the later version: alpha comes before
  // alpha.1.
  return a.pre.size() <=> b.pre.size();
}

// False when either text does not parse, so a malformed version on one side reads as "not newer"
// and not as an error.
bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto a = Version::parse(candidate);
  const auto b = Version::parse(current);
  return a && b && compare_precedence(*a, *b) > 0;
}

}  // namespace velk::desktop
