#pragma once

// A row that wraps: its visible children left to right with `spacing`
// between them, each line's items centred vertically; the last child takes
// the rest of its line, at least `lastMinimumWidth`, and starts a line of its
// own when less is left. Its implicit height is that of its lines.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

class WrapRow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal spacing READ spacing WRITE set_spacing NOTIFY layout_changed)
  Q_PROPERTY(qreal lastMinimumWidth READ last_minimum_width WRITE set_last_minimum_width NOTIFY layout_changed)

 public:
  explicit WrapRow(QQuickItem* parent = nullptr);

  [[nodiscard]] qreal spacing() const { return spacing_; }
  void set_spacing(qreal spacing);
  [[nodiscard]] qreal last_minimum_width() const { return last_minimum_width_; }
  void set_last_minimum_width(qreal width);

 signals:
  void layout_changed();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void watch(QQuickItem* child);

  qreal spacing_ = 0;
  qreal last_minimum_width_ = 0;
};

}  // namespace velk::desktop::ui
