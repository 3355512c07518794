#pragma once

// Texts from other people as the window shows them on one line.

#include <string>
#include <string_view>

namespace velk::desktop::view {

// The text without directional embeddings, overrides and isolates
// (U+202A–U+202E, U+2066–U+2069), with LF, CR, U+2028 and U+2029 turned
// into spaces, so a nick or a topic cannot reorder or break the label it
// sits in. Ids and model keys keep the original text.
std::string one_line_label(std::string_view text);
// The same, the text itself moved out when it holds none of those.
std::string one_line_label(std::string&& text);
inline std::string one_line_label(const char* text) { return one_line_label(std::string_view(text)); }

}  // namespace velk::desktop::view
