#pragma once

// The timeline text selection as QML drives it: the press and drag over the
// list's rows, each over the row's MessageText as its layout, and the
// covered range of each realised row handed to its MessageText.

#include <QObject>
#include <QQuickItem>

#include <optional>

#include "velk/desktop/app/app_view.hpp"

namespace velk::desktop::ui {

class MessageText;

class SelectionView final : public QObject {
  Q_OBJECT
  // Changes whenever the selection does.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit SelectionView(QObject* parent = nullptr) : QObject(parent) {}
  void set_view(AppView* view) { view_ = view; }
  [[nodiscard]] int revision() const { return revision_; }
  // After a redraw: tells QML when the selection changed.
  void sync();

  // The row's text item inside a delegate: the MessageText named "text…",
  // else the first one.
  Q_INVOKABLE QQuickItem* textOf(QQuickItem* delegate) const;
  // A left press at (x, y) of `text` (null: no laid-out text) on `row`.
  Q_INVOKABLE bool press(int row, QQuickItem* text, qreal x, qreal y);
  Q_INVOKABLE void move(int row, QQuickItem* text, qreal x, qreal y);
  // The left button's release: the drag ends, the selection stays.
  Q_INVOKABLE void release();
  // Hands each realised delegate of the list its row's covered bytes.
  Q_INVOKABLE void paintRows(QQuickItem* list) const;
  // Puts `item` just under its sibling `sibling` (QQuickItem::stackBefore,
  // which QML cannot call); false when they are no siblings.
  Q_INVOKABLE bool placeUnder(QQuickItem* item, QQuickItem* sibling) const;

 signals:
  void changed();

 private:
  AppView* view_ = nullptr;
  std::optional<Selection> shown_;
  // Some text may show a covered part: the rows are painted until none does.
  mutable bool painted_ = false;
  int revision_ = 0;
};

}  // namespace velk::desktop::ui
