#include "wrap_row.hpp"

#include <algorithm>
#include <vector>

namespace velk::desktop::ui {

WrapRow::WrapRow(QQuickItem* parent) : QQuickItem(parent) {}

void WrapRow::set_spacing(qreal spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  polish();
  emit layout_changed();
}

void WrapRow::set_last_minimum_width(qreal width) {
  if (width == last_minimum_width_) return;
  last_minimum_width_ = width;
  polish();
  emit layout_changed();
}

void WrapRow::watch(QQuickItem* child) {
  for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged,
                      &QQuickItem::visibleChanged}) {
    connect(child, signal, this, &QQuickItem::polish, Qt::UniqueConnection);
  }
}

void WrapRow::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemChildAddedChange) {
    watch(value.item);
    polish();
  } else if (change == ItemChildRemovedChange) {
    disconnect(value.item, nullptr, this, nullptr);
    polish();
  }
}

void WrapRow::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.width() != before.width()) polish();
}

void WrapRow::updatePolish() {
  std::vector<QQuickItem*> items;
  for (QQuickItem* child : childItems()) {
    // A Repeater is a child too; it shows nothing itself.
    if (child->isVisible() && !child->inherits("QQuickRepeater")) items.push_back(child);
  }
  const qreal full = width();
  struct Line {
    std::size_t first = 0;
    std::size_t end = 0;
    qreal height = 0;
  };
  std::vector<Line> lines;
  std::vector<qreal> xs(items.size(), 0);
  qreal x = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    QQuickItem* item = items[i];
    const bool last = i + 1 == items.size();
    qreal w = last ? std::max(last_minimum_width_, item->implicitWidth()) : item->implicitWidth();
    bool starts_line = lines.empty() || (lines.back().end > lines.back().first && x + w > full);
    if (starts_line) {
      lines.push_back({i, i, 0});
      x = 0;
    }
    if (last) w = std::max(w, full - x);
    item->setSize(QSizeF(w, item->implicitHeight()));
    xs[i] = x;
    x += w + spacing_;
    lines.back().end = i + 1;
    lines.back().height = std::max(lines.back().height, item->implicitHeight());
  }
  qreal y = 0;
  for (const Line& line : lines) {
    for (std::size_t i = line.first; i < line.end; ++i) {
      items[i]->setPosition(QPointF(xs[i], y + (line.height - items[i]->height()) / 2));
    }
    y += line.height + spacing_;
  }
  setImplicitHeight(lines.empty() ? 0 : y - spacing_);
}

}  // namespace velk::desktop::ui
