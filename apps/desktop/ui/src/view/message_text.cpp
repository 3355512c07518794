/*
 * Draws styled text, wraps it to the item's width and maps mouse positions back to links and
 * tooltips. The core counts in UTF-8 bytes while Qt's layout counts in UTF-16 units, so `set_text`
 * builds `utf16_at_`, the table that layout, painting and hit testing translate through. Changes
 * of text, font size or width lead to `relayout`, which does nothing until QML has completed the
 * item. A press on a link is remembered and can become `linkActivated` on release.
 */
#include "message_text.hpp"

#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTextCharFormat>
#include <QtQml/qqml.h>

#include <algorithm>

#include "fonts.hpp"
#include "theme_object.hpp"

namespace velk::desktop::ui {

namespace {

QString family_of(std::string_view family) {
  if (family == view::MONO_FAMILY) return QString::fromLatin1(FONT_FAMILY);
  return QGuiApplication::font().family();
}

}  // namespace

MessageText::MessageText(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
}

void MessageText::set_text(view::InteractiveText text) {
  text_ = std::move(text);
  const std::string& bytes = text_.text;
  utf16_ = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Bytes inside a character take the position of the character's start.
  utf16_at_.assign(bytes.size() + 1, 0);
  int unit = 0;
  // For a one-byte, a two-byte and a four-byte character the table reads 0, 1 1, 2 2 2 2, 4: a
  // four-byte character takes two UTF-16 units, a surrogate pair, and the others one. The inner
  // bound keeps a sequence cut off at the end inside the table.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (std::size_t k = i; k < std::min(i + len, bytes.size()); ++k) utf16_at_[k] = unit;
    unit += len == 4 ? 2 : 1;
    i += len;
  }
  // One entry past the last byte, so the end of a run or selection can be looked up like its
  // start.
  utf16_at_[bytes.size()] = static_cast<int>(utf16_.size());
  // The remembered press is a byte offset into the old text.
  pressed_.reset();
  set_tooltip({});
  // Hover only shows tooltips: a text without any takes no part in the
  // hover Qt delivers on every frame.
  setAcceptHoverEvents(!text_.tooltips.empty());
  relayout();
  sync_accessible();
  emit contentChanged();
}

void MessageText::set_content(const QVariant& value) {
  if (value.canConvert<view::InteractiveText>()) set_text(value.value<view::InteractiveText>());
}

void MessageText::set_pixel_size(qreal size) {
  if (size == pixel_size_) return;
  pixel_size_ = size;
  relayout();
  emit pixelSizeChanged();
}

void MessageText::relayout() {
  // Laid out once when made, with the text and width it was made with.
  if (!isComponentComplete()) return;
  QFont base = QGuiApplication::font();
  base.setPixelSize(std::max(1, static_cast<int>(pixel_size_)));
  QList<QTextLayout::FormatRange> ranges;
  std::size_t at = 0;
  for (const view::TextRun& run : text_.runs) {
    // Runs carry only lengths and follow one another, so each start is the sum of those before.
    // The cap keeps a run longer than the text from reading past the table.
    const std::size_t end = std::min(at + run.length, text_.text.size());
    QTextCharFormat f;
    f.setFontFamilies({family_of(run.family)});
    f.setFontWeight(run.weight >= 700 ? QFont::Bold : QFont::Normal);
    f.setFontItalic(run.italic);
    f.setForeground(to_qcolor(run.color));
    if (run.background) f.setBackground(to_qcolor(*run.background));
    f.setFontUnderline(run.underline);
    f.setFontStrikeOut(run.strikethrough);
    ranges.push_back({utf16_at_[at], utf16_at_[end] - utf16_at_[at], f});
    at = end;
  }
  layout_.clearLayout();
  layout_.setText(utf16_);
  layout_.setFont(base);
  layout_.setFormats(ranges);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_.setTextOption(option);
  qreal y = 0;
  qreal widest = 0;
  // Before the item has a width, a huge line keeps the text unwrapped so that `widest` gives its
  // natural width.
  const qreal line_width = width() > 0 ? width() : 1e6;
  layout_.beginLayout();
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    line.setLineWidth(line_width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout_.endLayout();
  setImplicitWidth(widest);
  setImplicitHeight(y);
  update();
}

std::size_t MessageText::byte_at(QPointF point) const {
  const std::size_t size = text_.text.size();
  if (layout_.lineCount() == 0) return size;
  // Starts from the last line, which serves points below the text; a point above the first line
  // ends up on the first.
  QTextLine line = layout_.lineAt(layout_.lineCount() - 1);
  for (int i = 0; i < layout_.lineCount(); ++i) {
    if (point.y() < layout_.lineAt(i).rect().bottom()) {
      line = layout_.lineAt(i);
      break;
    }
  }
  if (point.y() >= line.rect().bottom() || point.x() >= line.naturalTextWidth()) {
    // Past the text: the end of the line, which lies outside every range.
    if (line.lineNumber() == layout_.lineCount() - 1) return size;
  }
  const int unit = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
  // The table never decreases, and the bytes of a character share its unit, so the lower bound is
  // the character's first byte: in the table 0, 1 1, 2 2 2 2, 4, unit 2 gives byte 3.
  const auto it = std::ranges::lower_bound(utf16_at_, unit);
  return std::min(static_cast<std::size_t>(it - utf16_at_.begin()), size);
}

QPointF MessageText::point_of(std::size_t byte) const {
  const int unit = utf16_at_[std::min(byte, text_.text.size())];
  const QTextLine line = layout_.lineForTextPosition(unit);
  if (!line.isValid()) return {};
  return {line.cursorToX(unit), line.y()};
}

void MessageText::paint(QPainter* painter) {
  QList<QTextLayout::FormatRange> selected;
  const auto size = static_cast<int>(text_.text.size());
  // The selection is kept in bytes and isn't reset by `set_text`, so it may exceed a shorter text.
  // An empty or reversed range draws no selection.
  const int start = std::clamp(selection_start_, 0, size);
  const int end = std::clamp(selection_end_, 0, size);
  if (start < end) {
    QTextCharFormat f;
    f.setBackground(to_qcolor(theme::text_selection()));
    selected.push_back({utf16_at_[static_cast<std::size_t>(start)],
                        utf16_at_[static_cast<std::size_t>(end)] - utf16_at_[static_cast<std::size_t>(start)], f});
  }
  layout_.draw(painter, QPointF(0, 0), selected);
}

void MessageText::set_selection(int start, int end) {
  if (start == selection_start_ && end == selection_end_) return;
  selection_start_ = start;
  selection_end_ = end;
  update();
  emit selectionChanged();
}

void MessageText::componentComplete() {
  // The base call marks the item complete; `relayout` would return early without it.
  QQuickPaintedItem::componentComplete();
  relayout();
  sync_accessible();
}

void MessageText::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  // Only the width affects wrapping. `relayout` itself changes the implicit height, and reacting
  // to height would lay out again for nothing.
  if (now.width() != before.width()) relayout();
}

void MessageText::mousePressEvent(QMouseEvent* event) {
  const std::size_t at = byte_at(event->position());
  if (!view::clicked_link(text_, at, at)) {
    // Not a link: the row's own handlers take it.
    event->ignore();
    return;
  }
  pressed_ = at;
}

void MessageText::mouseReleaseEvent(QMouseEvent* event) {
  // Taken and cleared in one step, so one press activates at most one link.
  const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
  if (!pressed) return;
  if (const std::string* target = view::clicked_link(text_, *pressed, byte_at(event->position()))) {
    emit linkActivated(QString::fromStdString(*target));
  }
}

void MessageText::hoverMoveEvent(QHoverEvent* event) {
  const std::string* target = view::tooltip_at(text_, byte_at(event->position()));
  set_tooltip(target ? QString::fromStdString(*target) : QString());
}

void MessageText::hoverLeaveEvent(QHoverEvent*) { set_tooltip({}); }

void MessageText::set_tooltip(QString text) {
  if (text == tooltip_) return;
  tooltip_ = std::move(text);
  emit tooltipChanged();
}

void MessageText::sync_accessible() {
  // The role is set once; the name's property is looked up once and kept,
  // as a reused row sets a new text on every refill.
  if (!accessible_name_.isValid()) {
    QQmlContext* context = qmlContext(this);
    // Without a QML context nothing is stored, so the next call tries again.
    if (context == nullptr) return;
    QQmlProperty(this, QStringLiteral("Accessible.role"), context).write(static_cast<int>(QAccessible::StaticText));
    accessible_name_ = QQmlProperty(this, QStringLiteral("Accessible.name"), context);
  }
  accessible_name_.write(utf16_);
}

}  // namespace velk::desktop::ui
