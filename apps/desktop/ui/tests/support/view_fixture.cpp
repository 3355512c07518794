/*
 * Launches a Shell around a test's QML and gives tests ways to find, wait for and photograph what
 * it shows. The launch calls back to build the root item, and the lookups then walk either the
 * visual item tree or the accessibility tree. The lookups through ViewFixture need a launched
 * shell, because window() dereferences it.
 */
#include "support/view_fixture.hpp"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

namespace velk::test {

bool ViewFixture::launch(const QByteArray& qml,
                         const std::function<QVariantMap(desktop::ui::Shell&)>& properties) {
  desktop::LaunchInputs inputs;
  inputs.settings = desktop::fallback_settings(home.home().toStdString());
  desktop::ui::LaunchOptions options;
  // Holds qml and properties by reference, so it may run only before launch() returns.
  options.root_view = [&](QQuickWindow& window, desktop::ui::Shell& s) -> QQuickItem* {
    QQmlComponent component(&s.engine());
    component.setData(qml, QUrl("qrc:/test/Root.qml"));
    // Creating from a component with errors crashes inside Qt 6.4.
    if (component.isError()) {
      qWarning() << component.errors();
      return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties(s));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr) {
      qWarning() << component.errors();
      // The QML may have made an object that is no item; with nothing created this deletes null,
      // which does nothing.
      delete object;
      return nullptr;
    }
    // The QObject parent owns the item, while the parent item places it in the drawn scene. Both
    // are needed.
    item->setParent(&window);
    item->setParentItem(desktop::ui::content_area(window));
    s.set_root_target(&root);
    root_item = item;
    return item;
  };
  shell = std::make_unique<desktop::ui::Shell>(std::move(inputs), options);
  if (!shell->launch()) return false;
  return QTest::qWaitForWindowExposed(window());
}

QQuickItem* ViewFixture::item(const QString& name) const { return find_item(window()->contentItem(), name); }

QQuickItem* find_item(QQuickItem* under, const QString& object_name) {
  if (under == nullptr) return nullptr;
  if (under->objectName() == object_name) return under;
  // childItems() follows the visual tree, which also holds delegates that are not QObject children
  // of their view.
  for (QQuickItem* child : under->childItems()) {
    if (QQuickItem* found = find_item(child, object_name)) return found;
  }
  return nullptr;
}

namespace {

QAccessibleInterface* find_in(QAccessibleInterface* iface, QAccessible::Role role, const QString& name, int depth) {
  // The depth limit ends the walk even if the tree is very deep or loops back on itself.
  if (iface == nullptr || depth > 64) return nullptr;
  if (iface->role() == role && iface->text(QAccessible::Name) == name) return iface;
  for (int i = 0; i < iface->childCount(); ++i) {
    if (auto* found = find_in(iface->child(i), role, name, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

QAccessibleInterface* find_accessible(QWindow* window, QAccessible::Role role, const QString& name) {
  return find_in(QAccessible::queryAccessibleInterface(window), role, name, 0);
}

QQuickItem* accessible_item(QWindow* window, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* iface = find_accessible(window, role, name);
  return iface ? qobject_cast<QQuickItem*>(iface->object()) : nullptr;
}

namespace {

QQuickItem* shown_in(QAccessibleInterface* iface, QAccessible::Role role, const QString& name, int depth) {
  if (iface == nullptr || depth > 64) return nullptr;
  if (iface->role() == role && iface->text(QAccessible::Name) == name) {
    auto* item = qobject_cast<QQuickItem*>(iface->object());
    // A hidden match does not end the search, unlike in find_in: the walk goes on through its
    // children and siblings.
    if (item && item->isVisible()) return item;
  }
  for (int i = 0; i < iface->childCount(); ++i) {
    if (QQuickItem* found = shown_in(iface->child(i), role, name, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

QQuickItem* shown(QWindow* window, QAccessible::Role role, const QString& name) {
  return shown_in(QAccessible::queryAccessibleInterface(window), role, name, 0);
}

void settle() {
  // Handling one event can post another, so several rounds let short chains finish.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QImage grab(QQuickWindow* window, const QString& name) {
  QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
  if (!name.isEmpty()) image.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/%1.png").arg(name));
  return image;
}

void next_frame(QQuickWindow* window) {
  // The spy must exist before the update is asked for, or the swap could be missed.
  QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
  window->update();
  swapped.wait(1000);
}

QPoint centre_of(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

}  // namespace velk::test
