/*
 * Carries pointer events on message texts to the window's view and shows the resulting selection.
 * press and move wrap the text item as a row layout, so the view can turn points into bytes, then
 * call sync, which raises the revision and signals if the selection changed. paintRows then gives
 * each text among the list's delegates its own part of the range. The view owns the selection;
 * shown_ is just a copy for spotting changes.
 */
#include "view/selection_view.hpp"

#include <QMetaObject>

#include "view/message_text.hpp"

namespace velk::desktop::ui {
namespace {

// A MessageText as the core's row layout: its own coordinates, its bytes.
class TextLayout final : public RowLayout {
 public:
  explicit TextLayout(const MessageText& text) : text_(text) {}
  [[nodiscard]] std::size_t byte_at(LayoutPoint p) const override { return text_.byte_at(QPointF(p.x, p.y)); }
  [[nodiscard]] std::optional<LayoutPoint> point_of(std::size_t byte) const override {
    const QPointF p = text_.point_of(byte);
    return LayoutPoint{static_cast<float>(p.x()), static_cast<float>(p.y())};
  }

 private:
  // A reference, so the layout must not outlive the item; press and move keep it on the stack for
  // a single call.
  const MessageText& text_;
};

// Searches depth first, the item itself before its children, and returns the first match. With
// named set, only a text whose object name starts with "text" counts. The item must not be null.
MessageText* find_text(QQuickItem* item, bool named) {
  if (auto* t = qobject_cast<MessageText*>(item); t && (!named || t->objectName().startsWith(QLatin1String("text"))))
    return t;
  for (QQuickItem* child : item->childItems()) {
    if (MessageText* t = find_text(child, named)) return t;
  }
  return nullptr;
}

}  // namespace

void SelectionView::sync() {
  if (view_ == nullptr || view_->selection == shown_) return;
  shown_ = view_->selection;
  ++revision_;
  emit changed();
}

// A delegate can hold several texts, so one named as such wins wherever it sits; the first text of
// any name is the fallback.
QQuickItem* SelectionView::textOf(QQuickItem* delegate) const {
  if (delegate == nullptr) return nullptr;
  if (MessageText* t = find_text(delegate, true)) return t;
  return find_text(delegate, false);
}

bool SelectionView::press(int row, QQuickItem* text, qreal x, qreal y) {
  if (view_ == nullptr || row < 0) return false;
  const auto* t = qobject_cast<MessageText*>(text);
  // Stays empty when the item is no MessageText; the view then gets a null layout but still learns
  // of the press.
  const std::optional<TextLayout> layout = t ? std::optional<TextLayout>(std::in_place, *t) : std::nullopt;
  const bool stop = view_->press_text(static_cast<std::size_t>(row), {static_cast<float>(x), static_cast<float>(y)},
                                      layout ? &*layout : nullptr);
  sync();
  return stop;
}

void SelectionView::move(int row, QQuickItem* text, qreal x, qreal y) {
  if (view_ == nullptr || row < 0) return;
  const auto* t = qobject_cast<MessageText*>(text);
  const std::optional<TextLayout> layout = t ? std::optional<TextLayout>(std::in_place, *t) : std::nullopt;
  view_->move_text(static_cast<std::size_t>(row), {static_cast<float>(x), static_cast<float>(y)},
                   layout ? &*layout : nullptr, true);
  sync();
}

void SelectionView::release() {
  if (view_ != nullptr) view_->save_details_width();
}

// stackBefore works between children of one parent only, hence the checks before it.
bool SelectionView::placeUnder(QQuickItem* item, QQuickItem* sibling) const {
  if (item == nullptr || sibling == nullptr || item == sibling || item->parentItem() != sibling->parentItem())
    return false;
  item->stackBefore(sibling);
  return true;
}

void SelectionView::paintRows(QQuickItem* list) const {
  if (view_ == nullptr || list == nullptr) return;
  // Scrolling without a selection: every text already shows none.
  if (!view_->selection && !painted_) return;
  // Remembers that texts may carry a highlight, so that once the selection is gone one more pass
  // gets through the check above and clears them.
  painted_ = view_->selection.has_value();
  const auto* content = list->property("contentItem").value<QQuickItem*>();
  if (content == nullptr) return;
  for (QQuickItem* delegate : content->childItems()) {
    MessageText* text = qobject_cast<MessageText*>(textOf(delegate));
    if (text == nullptr) continue;
    int row = -1;
    // The order of the children need not be the order of the rows, so the list is asked which row
    // lies at the delegate's centre. row stays -1 if there is none, and the text is then cleared.
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row),
                              Q_ARG(qreal, delegate->x() + delegate->width() / 2),
                              Q_ARG(qreal, delegate->y() + delegate->height() / 2));
    std::optional<std::pair<std::size_t, std::size_t>> range;
    if (row >= 0 && view_->selection) {
      if (auto t = row_text(view_->chat, view_->rows(), static_cast<std::size_t>(row)))
        range = view_->selection->columns_in_row(static_cast<std::size_t>(row), *t);
    }
    if (range) {
      text->set_selection(static_cast<int>(range->first), static_cast<int>(range->second));
    } else {
      // Clearing matters as much as setting: a text that has left the selection still holds its
      // former range.
      text->set_selection(0, 0);
    }
  }
}

}  // namespace velk::desktop::ui
