#pragma once

// A toolkit-free description of an interactive element: what a view draws
// for a themed control, with the hover styles elements put on themselves.

#include <cstdint>
#include <optional>
#include <string>

#include "velk/theme/colors.hpp"

namespace velk::theme {

// Button and Switch first: controls built before the window's other roles.
enum class Role : std::uint8_t {
  Button,
  Switch,
  None,
  Application,
  Status,
  List,
  ListItem,
  Link,
  Log,
  Banner,
  Alert,
  Menu,
  MenuItem,
  Tooltip,
  Dialog,
  Complementary,
  CheckBox,
};
enum class Cursor : std::uint8_t { Default, PointingHand, ColumnResize };

struct Edges {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;
  bool operator==(const Edges&) const = default;
};

// A style applied on top of the element's own while the pointer is over it.
struct HoverStyle {
  std::optional<Hsla> background{};
  std::optional<Hsla> text_color{};
  std::optional<Hsla> border_color{};
  bool operator==(const HoverStyle&) const = default;
};

struct Element {
  std::string id;
  Role role = Role::Button;
  // What assistive technology announces.
  std::string accessible_label;
  float border_px = 0;
  std::optional<Hsla> border_color;
  Edges padding_rem;
  Cursor cursor = Cursor::Default;
  // None: transparent, or inherited for the text values.
  std::optional<Hsla> background;
  std::optional<Hsla> text_color;
  std::optional<std::uint16_t> font_weight;
  std::optional<float> text_size_rem;
  // At most one; installing another replaces it whole.
  std::optional<HoverStyle> hover;
  // The one text child.
  std::string caption;
  bool operator==(const Element&) const = default;
};

// Hover: text colour "text" of the current palette.
Element hover_text(Element e);
// Hover: background selected() ("signal" at alpha 0.12).
Element hover_bg_tint(Element e);
// Hover: border colour "muted".
Element hover_muted(Element e);
// Hover: background "rule".
Element hover_bg_rule(Element e);
// Hover: background "panel".
Element hover_bg_panel(Element e);

}  // namespace velk::theme
