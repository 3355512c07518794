#pragma once

// The themed controls: a bracketed text button and an on/off toggle, drawn
// from the palette of the current appearance at each call. Callers add the
// click handler.

#include <string>
#include <string_view>

#include "velk/theme/element.hpp"

namespace velk::theme {

// "[ label ]"; primary: bold "on-signal" on "signal", else "text" with a
// "rule-strong" border and a tinted hover.
Element button(std::string id, std::string_view label, bool primary);

// "[x] label" in "signal" when on, "[ ] label" in "muted" when off; the hint
// is only the accessible label.
Element toggle(std::string id, std::string_view label, std::string hint, bool on);

}  // namespace velk::theme
