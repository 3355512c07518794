#pragma once

// The menu bar of the main window: the four menus of the core model, each
// item showing its key text and triggering its action through the key
// router, as a key would.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "key_router.hpp"
#include "velk/desktop/keys/keymap.hpp"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace velk::desktop::ui {

// What the menu QML calls back.
class MenuBarModel : public QObject {
  Q_OBJECT

 public:
  explicit MenuBarModel(KeyRouter& router, QObject* parent = nullptr) : QObject(parent), router_(&router) {}

  Q_INVOKABLE void trigger(int action);
  Q_INVOKABLE void menuOpened();
  Q_INVOKABLE void menuClosed();

 private:
  QPointer<KeyRouter> router_;
};

// Builds the bar with its menus, puts it into the window's menuBar slot and
// returns it; null when the QML fails, with its errors added to `errors`.
// The menus' items are made once the window's first frame is out, or when
// a menu first opens.
QQuickItem* install_menu_bar(QQmlEngine& engine, QQuickWindow& window, const keys::Keymap& keymap,
                             MenuBarModel& model, QStringList& errors);

}  // namespace velk::desktop::ui
