/*
 * Makes two small text elements in the current theme's colours: a bordered tooltip and a bold,
 * muted label.
 */
#include "velk/desktop/view/pieces.hpp"

#include <utility>

namespace velk::desktop::view {

theme::Element text_tooltip(std::string text) {
  const theme::Palette& p = theme::current();
  theme::Element e;
  e.role = theme::Role::Tooltip;
  // The text is needed twice, so it is copied here and moved only into the caption at the end.
  e.accessible_label = text;
  e.padding_rem = {.top = 0.25f, .right = 0.5f, .bottom = 0.25f, .left = 0.5f};
  e.background = theme::color(p.panel);
  e.border_px = 1;
  e.border_color = theme::color(p.rule);
  e.text_size_rem = 0.75f;
  e.text_color = theme::color(p.text);
  e.caption = std::move(text);
  return e;
}

// Has no role or accessible label of its own; the caption carries all the text.
theme::Element status_label(std::string text) {
  theme::Element e;
  e.role = theme::Role::None;
  e.padding_rem = {.top = 0.875f, .right = 0.875f, .bottom = 0.375f, .left = 0.875f};
  e.text_size_rem = 0.6875f;
  e.font_weight = 700;
  e.text_color = theme::muted();
  e.caption = std::move(text);
  return e;
}

}  // namespace velk::desktop::view
