#pragma once

// The plain text box the row pieces start from.

#include <string>

#include "velk/theme/element.hpp"

namespace velk::desktop::view::detail {

inline theme::Element text_box(std::string text) {
  theme::Element e;
  e.role = theme::Role::None;
  e.caption = std::move(text);
  return e;
}

}  // namespace velk::desktop::view::detail
