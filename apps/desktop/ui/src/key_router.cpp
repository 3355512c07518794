/*
 * Turns the window's key events into keymap actions. A key first arrives as a shortcut override,
 * where it is resolved along the focus path and claimed if bound; the press that follows reuses
 * that result and dispatches it. Menu actions go another way: they wait until no menu is open,
 * then follow the focus remembered from before. The keymap and the application target are held by
 * reference and must outlive the router.
 */
#include "key_router.hpp"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <utility>

#include "key_context.hpp"

namespace velk::desktop::ui {
namespace {

// Matched by class name, because the class is private to Qt.
bool is_popup_item(const QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

}  // namespace

std::optional<keys::Keystroke> to_keystroke(int key, Qt::KeyboardModifiers modifiers) {
  // Super is Meta here, and stays with the desktop.
  if (modifiers.testFlag(Qt::MetaModifier)) return std::nullopt;
  keys::Keystroke k;
  k.ctrl = modifiers.testFlag(Qt::ControlModifier);
  k.alt = modifiers.testFlag(Qt::AltModifier);
  k.shift = modifiers.testFlag(Qt::ShiftModifier);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: k.key = "enter"; return k;
    // Qt reports Shift+Tab as a key of its own; here it becomes tab with shift again.
    case Qt::Key_Backtab: k.key = "tab"; k.shift = true; return k;
    case Qt::Key_Tab: k.key = "tab"; return k;
    case Qt::Key_Backspace: k.key = "backspace"; return k;
    case Qt::Key_Delete: k.key = "delete"; return k;
    case Qt::Key_Left: k.key = "left"; return k;
    case Qt::Key_Right: k.key = "right"; return k;
    case Qt::Key_Up: k.key = "up"; return k;
    case Qt::Key_Down: k.key = "down"; return k;
    case Qt::Key_Home: k.key = "home"; return k;
    case Qt::Key_End: k.key = "end"; return k;
    case Qt::Key_Escape: k.key = "escape"; return k;
    case Qt::Key_Space: k.key = "space"; return k;
    default: break;
  }
  // Qt's letter codes don't vary with Shift: Key_C gives 'a' + 2, so "c", and shift stays a
  // separate flag.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    k.key = std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
  } else if (key > 0x20 && key < 0x7f) {
    // A symbol: Shift is whatever the layout needs to reach it.
    k.key = std::string(1, static_cast<char>(key));
    // Where "?" is typed with Shift, the keystroke is still a plain "?", so a binding needn't know
    // the layout.
    k.shift = false;
  } else {
    return std::nullopt;
  }
  if (!keys::is_key_name(k.key)) return std::nullopt;
  return k;
}

KeyRouter::KeyRouter(QQuickWindow& window, const keys::Keymap& keymap, keys::ActionTarget& application,
                     QObject* parent)
    : QObject(parent), window_(&window), keymap_(keymap), application_(application) {
  window.installEventFilter(this);
  // Shortcut overrides go to the focus object, not the window.
  QCoreApplication::instance()->installEventFilter(this);
  connect(&window, &QQuickWindow::activeFocusItemChanged, this, &KeyRouter::track_focus);
  // The signal tells only of later changes, so the present focus is taken here.
  track_focus();
}

KeyRouter::~KeyRouter() {
  // At shutdown the application object may be gone before the router.
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

FocusPath KeyRouter::focus_path(QQuickItem* focus) const {
  FocusPath path;
  bool participated = false;
  for (QQuickItem* item = focus; item != nullptr; item = item->parentItem()) {
    // Counts only a popup met before any participant: a field with its own key context inside a
    // dialog keeps its bindings. An item that is both popup and participant still counts as a
    // popup, as this test comes first.
    if (!participated && is_popup_item(item)) path.in_popup = true;
    std::string_view context;
    keys::ActionTarget* target = nullptr;
    if (auto* p = dynamic_cast<KeyParticipant*>(item)) {
      context = p->key_context();
      target = p->action_target();
      participated = true;
    } else if (KeyContext* attached = KeyContext::of(item)) {
      context = attached->context();
      target = attached->action_target();
      participated = true;
    }
    // These are views of text the items own, so a path is for use at once, not for keeping.
    if (!context.empty()) path.contexts.push_back(context);
    if (target != nullptr) path.targets.push_back(target);
  }
  // The walk gathers innermost first, which is the order targets keep. Contexts found as
  // TextInput, Panel, Window are turned into Window, Panel, TextInput.
  std::reverse(path.contexts.begin(), path.contexts.end());
  // The root target may already stand on the path through an item; it is not added a second time.
  if (root_ != nullptr && std::find(path.targets.begin(), path.targets.end(), root_) == path.targets.end()) {
    path.targets.push_back(root_);
  }
  return path;
}

bool KeyRouter::dispatch(keys::Action action, QQuickItem* focus) {
  // The path's in_popup is not consulted here: only key events give way to a popup.
  FocusPath path = focus_path(focus);
  return keys::dispatch(action, path.targets, &application_);
}

KeyRouter::Resolved KeyRouter::resolve_event(const QKeyEvent& key) const {
  QQuickItem* focus = window_->activeFocusItem();
  Resolved out{key.key(), key.modifiers(), focus, std::nullopt, {}};
  // Most keys (typing) have no binding at all: no path to build.
  auto k = to_keystroke(key.key(), key.modifiers());
  if (!k || !keymap_.binds(*k)) return out;
  FocusPath path = focus_path(focus);
  // With no action set the event goes on to Qt, so that a popup gets its own keys.
  if (path.in_popup) return out;
  out.action = keymap_.resolve(*k, path.contexts);
  out.targets = std::move(path.targets);
  return out;
}

// The application-wide filter sees events for other windows too; this keeps their keys out of the
// keymap.
bool KeyRouter::ours(QObject* receiver) const {
  if (!window_) return false;
  if (receiver == window_) return true;
  auto* item = qobject_cast<QQuickItem*>(receiver);
  return item != nullptr && item->window() == window_;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::ShortcutOverride && ours(watched)) {
    // Claim bound keys before any Qt shortcut can take them.
    // The press that follows resolves the same way.
    overridden_ = resolve_event(*static_cast<QKeyEvent*>(event));
    // Accepting the override makes Qt deliver the key as a press instead of trying its shortcuts.
    // A result without an action is kept as well, to spare the press a second look.
    if (overridden_->action) {
      event->accept();
      return true;
    }
  } else if (type == QEvent::KeyPress && watched == window_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Taken out whatever comes next, so that an old result can't serve a later press.
    std::optional<Resolved> done = std::exchange(overridden_, std::nullopt);
    // A press that had no override, or whose key, modifiers or focus differ from it, is resolved
    // anew.
    if (!done || done->key != key->key() || done->modifiers != key->modifiers() ||
        done->focus != window_->activeFocusItem()) {
      done = resolve_event(*key);
    }
    if (done->action) {
      // The press is consumed even if no target handles the action.
      keys::dispatch(*done->action, done->targets, &application_);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void KeyRouter::track_focus() {
  if (!window_) return;
  QQuickItem* item = window_->activeFocusItem();
  // Opening a menu moves the focus to the bar and the menu; the action of
  // its item is for what held the focus before.
  auto* bar = window_->property("menuBar").value<QQuickItem*>();
  for (QQuickItem* up = item; up != nullptr; up = up->parentItem()) {
    // Returning here leaves last_focus_ at the item that had the focus before the menu.
    if (is_popup_item(up) || (bar != nullptr && up == bar)) return;
  }
  last_focus_ = item;
}

void KeyRouter::dispatch_from_menu(keys::Action action) {
  // The action may come before or after its menu reports closing, so both queue a flush. The first
  // flush to find no menu open sends the actions; a later one finds the list empty.
  menu_actions_.push_back(action);
  QMetaObject::invokeMethod(this, &KeyRouter::flush_menu_actions, Qt::QueuedConnection);
}

void KeyRouter::menu_opened() { ++open_menus_; }

void KeyRouter::menu_closed() {
  // Held at zero: were a stray close to give -1, the next menu to open would bring the count to 0
  // and pass for closed.
  open_menus_ = std::max(0, open_menus_ - 1);
  QMetaObject::invokeMethod(this, &KeyRouter::flush_menu_actions, Qt::QueuedConnection);
}

void KeyRouter::flush_menu_actions() {
  if (open_menus_ > 0 || menu_actions_.empty()) return;
  // Taken out before dispatching, since an action may add to menu_actions_ while the loop runs;
  // such additions wait for their own flush.
  auto actions = std::move(menu_actions_);
  menu_actions_.clear();
  // If the remembered item has been destroyed the pointer is null, and the path holds just the
  // root target, if one is set.
  for (keys::Action a : actions) dispatch(a, last_focus_.data());
}

}  // namespace velk::desktop::ui
