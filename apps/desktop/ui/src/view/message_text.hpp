#pragma once

// One message text of the timeline: the runs of its styled spans laid out
// with QTextLayout, links that open on a press and release inside the same
// link, tooltips over links and handles, and its plain text as its
// accessible name. Offsets outside are bytes of the UTF-8 text.

#include <QColor>
#include <QPointF>
#include <QQmlProperty>
#include <QQuickPaintedItem>
#include <QString>
#include <QTextLayout>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "velk/desktop/view/text_runs.hpp"

Q_DECLARE_METATYPE(velk::desktop::view::InteractiveText)

namespace velk::desktop::ui {

class MessageText : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // A view::InteractiveText.
  Q_PROPERTY(QVariant content READ content WRITE set_content NOTIFY contentChanged)
  Q_PROPERTY(QString plainText READ plain_text NOTIFY contentChanged)
  Q_PROPERTY(qreal pixelSize READ pixel_size WRITE set_pixel_size NOTIFY pixelSizeChanged)
  // The target under the pointer, empty elsewhere.
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY tooltipChanged)
  // The selected bytes [selectionStart, selectionEnd), painted behind the
  // text; nothing when the range is empty.
  Q_PROPERTY(int selectionStart READ selection_start WRITE set_selection_start NOTIFY selectionChanged)
  Q_PROPERTY(int selectionEnd READ selection_end WRITE set_selection_end NOTIFY selectionChanged)

 public:
  explicit MessageText(QQuickItem* parent = nullptr);

  void set_text(view::InteractiveText text);
  [[nodiscard]] const view::InteractiveText& text() const { return text_; }
  [[nodiscard]] QVariant content() const { return QVariant::fromValue(text_); }
  void set_content(const QVariant& value);
  [[nodiscard]] QString plain_text() const { return utf16_; }
  [[nodiscard]] qreal pixel_size() const { return pixel_size_; }
  void set_pixel_size(qreal size);
  [[nodiscard]] QString tooltip() const { return tooltip_; }
  [[nodiscard]] int selection_start() const { return selection_start_; }
  [[nodiscard]] int selection_end() const { return selection_end_; }
  void set_selection_start(int byte) { set_selection(byte, selection_end_); }
  void set_selection_end(int byte) { set_selection(selection_start_, byte); }
  // Repaints only when the range changed.
  void set_selection(int start, int end);

  // The byte nearest a point of the item; the text's size past its end.
  [[nodiscard]] std::size_t byte_at(QPointF point) const;
  // The top-left of the byte's caret position.
  [[nodiscard]] QPointF point_of(std::size_t byte) const;

  void paint(QPainter* painter) override;

 signals:
  void contentChanged();
  void pixelSizeChanged();
  void tooltipChanged();
  void selectionChanged();
  // A press and release inside one link.
  void linkActivated(const QString& target);

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;

 private:
  void relayout();
  void set_tooltip(QString text);
  void sync_accessible();

  view::InteractiveText text_;
  QString utf16_;
  // The UTF-16 position of each byte offset, one past the end included.
  std::vector<int> utf16_at_;
  QTextLayout layout_;
  qreal pixel_size_ = 14;
  std::optional<std::size_t> pressed_;
  QString tooltip_;
  int selection_start_ = 0;
  int selection_end_ = 0;
  QQmlProperty accessible_name_;
};

}  // namespace velk::desktop::ui
