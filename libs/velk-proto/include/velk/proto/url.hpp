#pragma once

// Small address helpers shared by the web service's paths and the checks of
// addresses that come from the service.

#include <string>
#include <string_view>

namespace velk::proto {

// Appends `text` percent-encoded as one path segment: every byte outside
// A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex), and a segment that is
// "." or ".." has its dots written %2E, so the segment can never leave its
// place in the path.
void append_path_segment(std::string& out, std::string_view text);
[[nodiscard]] std::string encode_path_segment(std::string_view text);

// True for an absolute https:// address with a non-empty host, and without
// white space or control characters anywhere. The scheme is compared without
// regard to ASCII case.
[[nodiscard]] bool is_https_url(std::string_view url);

}  // namespace velk::proto
