#pragma once

// Runs work once before the next frame: `request()` any number of times,
// and `due` is emitted once, in the polish step of the window's next frame,
// where items made or moved by its handlers are still laid out for that
// frame.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

class BeforeFrame : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // True from a request until `due`.
  Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

 public:
  explicit BeforeFrame(QQuickItem* parent = nullptr) : QQuickItem(parent) {}

  [[nodiscard]] bool pending() const { return pending_; }
  Q_INVOKABLE void request();
  // Runs a pending `due` now, as the next frame would.
  Q_INVOKABLE void flush();

 signals:
  void due();
  void pendingChanged();

 protected:
  void updatePolish() override;

 private:
  bool pending_ = false;
};

}  // namespace velk::desktop::ui
