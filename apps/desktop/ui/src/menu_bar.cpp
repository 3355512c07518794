#include "menu_bar.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "velk/desktop/keys/menus.hpp"

namespace velk::desktop::ui {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Null with the component's errors in `errors` when it fails.
QObject* make(QQmlEngine& engine, const char* file, const QVariantMap& properties, QStringList& errors) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velk/") + QLatin1String(file)));
  // Creating from a component that failed to load crashes.
  QObject* object = component.isError() ? nullptr : component.createWithInitialProperties(properties);
  if (object == nullptr) {
    for (const auto& e : component.errors()) errors << e.toString();
    if (errors.isEmpty()) errors << QStringLiteral("%1 made no object").arg(QLatin1String(file));
  }
  return object;
}

}  // namespace

void MenuBarModel::trigger(int action) {
  if (router_ && action >= 0 && static_cast<std::size_t>(action) < keys::ACTION_COUNT) {
    router_->dispatch_from_menu(static_cast<keys::Action>(action));
  }
}

void MenuBarModel::menuOpened() {
  if (router_) router_->menu_opened();
}

void MenuBarModel::menuClosed() {
  if (router_) router_->menu_closed();
}

QQuickItem* install_menu_bar(QQmlEngine& engine, QQuickWindow& window, const keys::Keymap& keymap,
                             MenuBarModel& model, QStringList& errors) {
  auto* bar = qobject_cast<QQuickItem*>(make(engine, "AppMenuBar.qml", {}, errors));
  if (bar == nullptr) return nullptr;
  bar->setParent(&window);
  const QVariant model_value = QVariant::fromValue<QObject*>(&model);
  for (const keys::Menu& menu : keys::menus()) {
    QObject* m = make(engine, "AppMenu.qml", {{"title", qs(menu.name)}, {"model", model_value}}, errors);
    if (m == nullptr) return nullptr;
    m->setParent(bar);
    for (const keys::MenuRow& row : keys::menu_rows(menu, keymap)) {
      QObject* item = row.separator ? make(engine, "AppMenuSeparator.qml", {}, errors)
                                    : make(engine, "AppMenuItem.qml",
                                           {{"label", QString::fromStdString(row.label)},
                                            {"keyText", QString::fromStdString(row.key)},
                                            {"actionId", static_cast<int>(row.action)},
                                            {"enabled", row.enabled},
                                            {"model", model_value}},
                                           errors);
      if (item == nullptr) return nullptr;
      item->setParent(m);
      QMetaObject::invokeMethod(m, "addItem", Q_ARG(QQuickItem*, qobject_cast<QQuickItem*>(item)));
    }
    // The parameter type is private to Qt; a menu is a QObject at the same address.
    QMetaObject::invokeMethod(bar, "addMenu", QArgument<QObject*>("QQuickMenu*", m));
  }
  window.setProperty("menuBar", QVariant::fromValue(bar));
  return bar;
}

}  // namespace velk::desktop::ui
