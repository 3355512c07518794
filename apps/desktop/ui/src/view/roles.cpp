#include "view/roles.hpp"

namespace velk::desktop::ui {

AccessibleRole accessible_role(theme::Role role) {
  using R = theme::Role;
  switch (role) {
    // The bridge serves Application objects as the tree's root, hiding
    // what is below them; the window's root is its client area.
    case R::Application: return {QAccessible::Client};
    case R::Status: return {QAccessible::StatusBar};
    case R::List:
    case R::Log: return {QAccessible::List};
    case R::ListItem: return {QAccessible::ListItem};
    case R::Button: return {QAccessible::Button};
    case R::Link: return {QAccessible::Link};
    case R::Banner: return {QAccessible::Pane};
    case R::Alert: return {QAccessible::AlertMessage};
    case R::Menu: return {QAccessible::PopupMenu};
    case R::MenuItem: return {QAccessible::MenuItem};
    case R::Tooltip: return {QAccessible::ToolTip};
    case R::Dialog: return {QAccessible::Dialog};
    case R::Complementary: return {QAccessible::ComplementaryContent};
    case R::Switch:
    case R::CheckBox: return {QAccessible::CheckBox, true};
    case R::None: break;
  }
  return {QAccessible::NoRole};
}

}  // namespace velk::desktop::ui
