#pragma once

// A launched Shell whose root view is a test's QML, given initial
// properties made inside the launch (so views can use the Shell's executor),
// with a root target that takes every window action. Helpers find items by
// object name and controls through the accessibility tree.

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "launch.hpp"
#include "support/harness.hpp"
#include "support/key_fixture.hpp"

namespace velk::test {

struct ViewFixture {
  TempHome home;
  RootRecorder root;
  std::unique_ptr<desktop::ui::Shell> shell;
  QQuickItem* root_item = nullptr;

  // False on any failure; the window is exposed when true.
  bool launch(const QByteArray& qml, const std::function<QVariantMap(desktop::ui::Shell&)>& properties);
  [[nodiscard]] QQuickWindow* window() const { return shell->window(); }
  [[nodiscard]] desktop::UiExecutor& executor() const { return shell->executor(); }
  // By object name, through childItems() (delegates included).
  [[nodiscard]] QQuickItem* item(const QString& name) const;
};

QQuickItem* find_item(QQuickItem* under, const QString& object_name);
// The first control with that role and name, depth first from the window.
QAccessibleInterface* find_accessible(QWindow* window, QAccessible::Role role, const QString& name);
QQuickItem* accessible_item(QWindow* window, QAccessible::Role role, const QString& name);
// The drawn control with that role and name; hidden pages hold controls
// of the same name.
QQuickItem* shown(QWindow* window, QAccessible::Role role, const QString& name);
// Runs posted calls (event deliveries) and pending events.
void settle();
// The window's current frame, also written as {name}.png in the build
// folder for review when a name is given.
QImage grab(QQuickWindow* window, const QString& name = {});
// Waits for the next frame, so layouts are done.
void next_frame(QQuickWindow* window);
// The centre of an item in window coordinates.
QPoint centre_of(QQuickItem* item);

}  // namespace velk::test
