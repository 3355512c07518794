/*
 * Builds the window's menu bar from QML and carries chosen items back to the key router.
 * install_menu_bar makes the bar and its empty menus at once and leaves the rows to MenuRows,
 * whose make() fills every menu in one go. Each row carries its action as a number, which
 * MenuBarModel::trigger turns back into an action for the router.
 */
#include "menu_bar.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>
#include <vector>

#include "velk/core/logging.hpp"
#include "velk/desktop/keys/menus.hpp"

namespace velk::desktop::ui {
namespace {

// The length is passed along because a string_view need not end in a null.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Null with the component's errors in `errors` when it fails.
QObject* make(QQmlEngine& engine, const char* file, const QVariantMap& properties, QStringList& errors) {
  // The object comes back without a parent, so the caller has to give it one or delete it.
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velk/") + QLatin1String(file)));
  // Creating from a component that failed to load crashes.
  QObject* object = component.isError() ? nullptr : component.createWithInitialProperties(properties);
  if (object == nullptr) {
    for (const auto& e : component.errors()) errors << e.toString();
    // The general line is added only while the whole list is empty, so a failure always leaves the
    // caller some reason.
    if (errors.isEmpty()) errors << QStringLiteral("%1 made no object").arg(QLatin1String(file));
  }
  return object;
}

}  // namespace

void MenuBarModel::trigger(int action) {
  // The number comes from QML, so its range is checked before the cast; -1, for one, is ignored.
  // The router pointer clears itself when the router is destroyed, and calls after that do
  // nothing.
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

// The rows of the bar's menus, made once: after the window's first frame,
// or when a menu first opens, whichever comes first.
class MenuRows : public QObject {
  Q_OBJECT

 public:
  // Both components are loaded once here and reused for every row.
  MenuRows(QQmlEngine& engine, QVariant model, QObject* parent)
      : QObject(parent),
        model_(std::move(model)),
        item_(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velk/AppMenuItem.qml"))),
        separator_(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velk/AppMenuSeparator.qml"))) {}

  // The components' load errors; none when both can make rows.
  [[nodiscard]] QStringList errors() const {
    QStringList out;
    for (const QQmlComponent* c : {&item_, &separator_}) {
      for (const auto& e : c->errors()) out << e.toString();
    }
    return out;
  }

  // The rows are kept as they were worked out at this point; make() doesn't look at the keymap
  // again.
  void add(QObject* menu, std::vector<keys::MenuRow> rows) { menus_.emplace_back(menu, std::move(rows)); }

 public slots:
  void make() {
    // Taken whole, so a second call, or one after a failure, makes nothing.
    for (auto& [menu, rows] : std::exchange(menus_, {})) {
      for (const keys::MenuRow& row : rows) {
        // A menu destroyed while its rows were waiting reads as null here, and its rows are
        // skipped.
        if (!menu) break;
        QQmlComponent& component = row.separator ? separator_ : item_;
        QObject* item = row.separator
                            ? component.create()
                            : component.createWithInitialProperties({{"label", QString::fromStdString(row.label)},
                                                                     {"keyText", QString::fromStdString(row.key)},
                                                                     {"actionId", static_cast<int>(row.action)},
                                                                     {"enabled", row.enabled},
                                                                     {"model", model_}});
        // One failed row stops the whole fill. The list has already been emptied, so the remaining
        // rows stay unmade and the warning is logged once.
        if (item == nullptr) {
          core::logger("velk_desktop")
              ->warn("couldn't make the menu bar's rows: {}", errors().join(QStringLiteral(": ")).toStdString());
          return;
        }
        // The menu owns the item from here on.
        item->setParent(menu);
        QMetaObject::invokeMethod(menu, "addItem", Q_ARG(QQuickItem*, qobject_cast<QQuickItem*>(item)));
      }
    }
  }

 private:
  QVariant model_;
  QQmlComponent item_;
  QQmlComponent separator_;
  std::vector<std::pair<QPointer<QObject>, std::vector<keys::MenuRow>>> menus_;
};

QQuickItem* install_menu_bar(QQmlEngine& engine, QQuickWindow& window, const keys::Keymap& keymap,
                             MenuBarModel& model, QStringList& errors) {
  auto* bar = qobject_cast<QQuickItem*>(make(engine, "AppMenuBar.qml", {}, errors));
  if (bar == nullptr) return nullptr;
  // The window owns the bar, and the bar owns MenuRows and the menus. Deleting the bar on a later
  // failure therefore clears away all that was made so far.
  bar->setParent(&window);
  const QVariant model_value = QVariant::fromValue<QObject*>(&model);
  auto* rows = new MenuRows(engine, model_value, bar);
  // Checked now, while the caller can still be told; once make() runs, a failure can only be
  // logged.
  if (const QStringList failed = rows->errors(); !failed.isEmpty()) {
    errors << failed;
    delete bar;
    return nullptr;
  }
  for (const keys::Menu& menu : keys::menus()) {
    QObject* m = make(engine, "AppMenu.qml", {{"title", qs(menu.name)}, {"model", model_value}}, errors);
    if (m == nullptr) {
      delete bar;
      return nullptr;
    }
    m->setParent(bar);
    rows->add(m, keys::menu_rows(menu, keymap));
    // Connected by name, since a menu is known here only as a QObject. The rows are made during
    // the signal, before the menu shows.
    QObject::connect(m, SIGNAL(aboutToShow()), rows, SLOT(make()));
    // The parameter type is private to Qt; a menu is a QObject at the same address.
    QMetaObject::invokeMethod(bar, "addMenu", QArgument<QObject*>("QQuickMenu*", m));
  }
  // frameSwapped may come from the render thread; queuing runs make() on the thread that owns
  // `rows`. Single shot drops the connection after the first frame.
  QObject::connect(&window, &QQuickWindow::frameSwapped, rows, &MenuRows::make,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  // Set last, so that the window gets the bar only with all its menus in place.
  window.setProperty("menuBar", QVariant::fromValue(bar));
  return bar;
}

}  // namespace velk::desktop::ui

#include "menu_bar.moc"
