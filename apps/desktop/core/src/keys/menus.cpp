/*
 * Holds the fixed menu tables and turns one menu into rows to draw. menu_rows looks up each
 * action's key in the keymap, so the labels follow the current bindings, and it tidies separators
 * around items that yield no row.
 */
#include "velk/desktop/keys/menus.hpp"

namespace velk::desktop::keys {
namespace {

using K = MenuItem::Kind;

constexpr MenuItem SEPARATOR{K::Separator, {}};

// The stated length has to match the entries: with a larger number std::array would quietly fill
// up with value-initialized items.
constexpr std::array<MenuItem, 12> APP_MENU{{
    {K::Action, "About velk", Action::About},
    {K::Action, "Check for Updates\u2026", Action::CheckForUpdates},
    SEPARATOR,
    {K::Action, "Settings\u2026", Action::OpenSettings},
    SEPARATOR,
    {K::Services, "Services"},
    SEPARATOR,
    {K::Action, "Hide velk", Action::Hide},
    {K::Action, "Hide Others", Action::HideOthers},
    {K::Action, "Show All", Action::ShowAll},
    SEPARATOR,
    {K::Action, "Quit velk", Action::Quit},
}};

constexpr std::array<MenuItem, 4> EDIT_MENU{{
    {K::Action, "Cut", Action::TextInputCut},
    {K::Action, "Copy", Action::TextInputCopy},
    {K::Action, "Paste", Action::TextInputPaste},
    {K::Action, "Select All", Action::TextInputSelectAll},
}};

constexpr std::array<MenuItem, 14> WINDOW_MENU{{
    {K::Action, "Previous Channel", Action::PreviousChannel},
    {K::Action, "Next Channel", Action::NextChannel},
    {K::Action, "Previous Unread", Action::PreviousUnread},
    {K::Action, "Next Unread", Action::NextUnread},
    {K::Action, "New Message", Action::NewMessage},
    {K::Action, "Jump To\u2026", Action::JumpTo},
    {K::Action, "Details", Action::ToggleDetails},
    {K::Action, "Mark Read", Action::MarkRead},
    {K::Action, "Mark All Read", Action::MarkAllRead},
    SEPARATOR,
    {K::Action, "Minimize", Action::Minimize},
    {K::Action, "Zoom", Action::Zoom},
    SEPARATOR,
    {K::Action, "Close Window", Action::CloseWindow},
}};

constexpr std::array<MenuItem, 1> HELP_MENU{{
    {K::Action, "Keyboard Shortcuts", Action::ShowShortcuts},
}};

constexpr std::array<Menu, 4> MENUS{{
    {"velk", APP_MENU},
    {"Edit", EDIT_MENU},
    {"Window", WINDOW_MENU},
    {"Help", HELP_MENU},
}};

}  // namespace

// The tables are compile-time constants with static storage, so the span stays valid for the whole
// run.
std::span<const Menu> menus() { return MENUS; }

std::vector<MenuRow> menu_rows(const Menu& menu, const Keymap& keymap) {
  std::vector<MenuRow> rows;
  for (const MenuItem& item : menu.items) {
    switch (item.kind) {
      // Yields no row, which may leave the separators on either side of it next to each other.
      case K::Services:
        break;
      case K::Separator:
        // Drops a separator that would come first or follow another. In APP_MENU the two around
        // Services become one, so its 12 items give 10 rows: 7 actions and 3 separators.
        if (!rows.empty() && !rows.back().separator) rows.emplace_back().separator = true;
        break;
      case K::Action: {
        MenuRow row;
        row.label = std::string(item.label);
        row.action = item.action;
        // An action that isn't available keeps its row but is disabled, so the menu keeps its
        // shape.
        row.enabled = available_on_linux(item.action);
        // Takes the first binding that has no context or exactly "TextInput", so shortcuts bound
        // only in text fields show up too. Without one, the row's key is left unset.
        if (const Binding* b = keymap.first_binding(item.action, "TextInput")) row.key = key_label(b->keystroke);
        rows.push_back(std::move(row));
        break;
      }
    }
  }
  // A separator can still be last when nothing after it gave a row.
  if (!rows.empty() && rows.back().separator) rows.pop_back();
  return rows;
}

}  // namespace velk::desktop::keys
