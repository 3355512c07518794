#pragma once

// Feeds every key of the main window through the keymap: a keystroke that
// resolves on the focus path is dispatched along it and consumed; any other
// key goes on to Qt's normal delivery (typing, Tab between controls).

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

class QKeyEvent;

#include <optional>
#include <string_view>
#include <vector>

#include "velk/desktop/keys/dispatch.hpp"
#include "velk/desktop/keys/keymap.hpp"

namespace velk::desktop::ui {

// The keystroke of a Qt key; none for a key no binding can name (modifier
// keys, Meta held, keys outside the keystroke notation).
std::optional<keys::Keystroke> to_keystroke(int key, Qt::KeyboardModifiers modifiers);

struct FocusPath {
  // Root first.
  std::vector<std::string_view> contexts;
  // Innermost first; the window's root target last.
  std::vector<keys::ActionTarget*> targets;
  // The focus lies in a popup (a menu, a dialog) that has no key context.
  bool in_popup = false;
};

class KeyRouter : public QObject {
  Q_OBJECT

 public:
  KeyRouter(QQuickWindow& window, const keys::Keymap& keymap, keys::ActionTarget& application,
            QObject* parent = nullptr);
  ~KeyRouter() override;

  // The target that ends every path of the window; null for none.
  void set_root_target(keys::ActionTarget* target) { root_ = target; }
  [[nodiscard]] keys::ActionTarget* root_target() const { return root_; }

  [[nodiscard]] FocusPath focus_path(QQuickItem* focus) const;

  // Dispatches along the path of `focus`; true when a target handled it.
  bool dispatch(keys::Action action, QQuickItem* focus);

  // An action of a menu item: dispatched once no menu is open, along the
  // focus path that held before the menu took the focus.
  void dispatch_from_menu(keys::Action action);
  void menu_opened();
  void menu_closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ours(QObject* receiver) const;
  void track_focus();
  void flush_menu_actions();

  // A key's resolution at its shortcut override, for its press.
  struct Resolved {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QQuickItem* focus = nullptr;
    std::optional<keys::Action> action;
    std::vector<keys::ActionTarget*> targets;
  };

  [[nodiscard]] Resolved resolve_event(const QKeyEvent& key) const;

  QPointer<QQuickWindow> window_;
  const keys::Keymap& keymap_;
  keys::ActionTarget& application_;
  keys::ActionTarget* root_ = nullptr;
  QPointer<QQuickItem> last_focus_;
  std::vector<keys::Action> menu_actions_;
  int open_menus_ = 0;
  std::optional<Resolved> overridden_;
};

}  // namespace velk::desktop::ui
