#pragma once

// The menu bar: four menus of action items and separators, and the rows the
// Linux menu bar shows of them, each with its key text.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk/desktop/keys/keymap.hpp"

namespace velk::desktop::keys {

struct MenuItem {
  enum class Kind { Action, Separator, Services };
  Kind kind = Kind::Action;
  std::string_view label;
  Action action = Action::About;
};

struct Menu {
  std::string_view name;
  std::span<const MenuItem> items;
};

// "velk", "Edit", "Window", "Help".
std::span<const Menu> menus();

// Whether the desktop can carry the action out; hide, hide others and show
// all have no counterpart on Linux.
constexpr bool available_on_linux(Action a) {
  return a != Action::Hide && a != Action::HideOthers && a != Action::ShowAll;
}

struct MenuRow {
  bool separator = false;
  std::string label;
  // The action's first binding as a label ("Ctrl+Shift+I"); empty for none.
  std::string key;
  Action action = Action::About;
  bool enabled = true;

  bool operator==(const MenuRow&) const = default;
};

// What the menu bar shows of `menu`: the Services submenu has no Linux
// counterpart and goes, with the separator that would then double. The key
// text comes from the action's first binding that has no context or the
// context "TextInput".
std::vector<MenuRow> menu_rows(const Menu& menu, const Keymap& keymap);

}  // namespace velk::desktop::keys
