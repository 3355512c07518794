#pragma once

// The window's accessible roles as Qt 6.4 names them.

#include <QAccessible>

#include "velk/theme/element.hpp"

namespace velk::desktop::ui {

struct AccessibleRole {
  QAccessible::Role role;
  // A switch is a check box that can be checked.
  bool checkable = false;
};

AccessibleRole accessible_role(theme::Role role);

}  // namespace velk::desktop::ui
