/*
 * Builds the descriptions of the themed button and toggle, and the hover styles they share with
 * other elements. Each function takes its colours from the current palette when called, so an
 * element built before a change of appearance keeps the old ones until it is built again. The
 * hover functions take an element by value and return it changed, so they can be chained, but the
 * last one wins.
 */
#include "velk/theme/controls.hpp"

#include <utility>

namespace velk::theme {

Element hover_text(Element e) {
  e.hover = HoverStyle{.text_color = color(current().text)};
  return e;
}

Element hover_bg_tint(Element e) {
  e.hover = HoverStyle{.background = selected()};
  return e;
}

Element hover_muted(Element e) {
  e.hover = HoverStyle{.border_color = color(current().muted)};
  return e;
}

Element hover_bg_rule(Element e) {
  e.hover = HoverStyle{.background = color(current().rule)};
  return e;
}

Element hover_bg_panel(Element e) {
  e.hover = HoverStyle{.background = color(current().panel)};
  return e;
}

Element button(std::string id, std::string_view label, bool primary) {
  const Palette& p = current();
  Element e;
  e.id = std::move(id);
  e.role = Role::Button;
  e.caption = tokens().button(label);
  // What the toolkit announces for a button: its text.
  e.accessible_label = e.caption;
  e.border_px = 1;
  e.padding_rem = {.top = 0.3125f, .right = 0.75f, .bottom = 0.3125f, .left = 0.75f};
  e.cursor = Cursor::PointingHand;
  if (primary) {
    e.background = color(p.signal);
    e.border_color = color(p.signal);
    e.text_color = color(p.on_signal);
    // Returning here leaves a primary button without a hover style.
    e.font_weight = 700;
    return e;
  }
  e.border_color = color(p.rule_strong);
  e.text_color = color(p.text);
  return hover_bg_tint(std::move(e));
}

Element toggle(std::string id, std::string_view label, std::string hint, bool on) {
  Element e;
  e.id = std::move(id);
  e.role = Role::Switch;
  e.accessible_label = std::move(hint);
  e.text_size_rem = 0.75f;
  e.cursor = Cursor::PointingHand;
  e.text_color = color(on ? current().signal : current().muted);
  // Gives "[x] label" or "[ ] label", equally long in characters.
  e.caption.append("[").append(on ? "x" : " ").append("] ").append(label);
  return hover_text(std::move(e));
}

}  // namespace velk::theme
