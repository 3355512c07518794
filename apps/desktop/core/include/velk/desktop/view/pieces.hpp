#pragma once

// Small shared pieces of the main window's drawing: the text tooltip and
// the section caption. Colours come from the current palette when built.

#include <string>

#include "velk/theme/element.hpp"

namespace velk::desktop::view {

// The tooltip box around `text`, laid out as the text element lays it out.
theme::Element text_tooltip(std::string text);

// A small upper-case section caption ("AGENT", "PEOPLE").
theme::Element status_label(std::string text);

}  // namespace velk::desktop::view
