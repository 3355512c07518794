#pragma once

// The main window's pointer rules, ahead of every item: each press first
// forgets the hovered person and goes to the open overlays' backdrops,
// which may close and may keep the press from what lies beneath; a left
// press that no item or handler keeps (none, or only a list that may
// flick) reaches the root; each left release ends a selection drag and the
// details drag.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "velk/desktop/app/app_view.hpp"

namespace velk::desktop::ui {

class PointerFilter final : public QObject {
  Q_OBJECT

 public:
  PointerFilter(QQuickWindow& window, std::weak_ptr<AppView> view, QObject* parent = nullptr);
  ~PointerFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when the press stops at a backdrop.
  bool press(QPointF scene, Qt::MouseButton button);
  [[nodiscard]] QQuickItem* backdrop(const QString& id);

  QPointer<QQuickWindow> window_;
  // The same window, compared as a QObject: events still come while it is
  // destroyed, when it is no longer a QQuickWindow.
  const QObject* target_;
  std::weak_ptr<AppView> view_;
  QPointer<QQuickItem> layer_;
  // Set while the filter hands a press to the window itself.
  bool delivering_ = false;
};

}  // namespace velk::desktop::ui
