/*
 * Draws a TextInput inside a Qt Quick item and passes Qt's events back to it. attach() lends the
 * field this item's focus handle, line shaper and callbacks; a change in the field returns through
 * redraw(), which schedules a polish and a repaint. updatePolish() asks the field for a TextFrame
 * and stores it, and paint() draws that stored frame with the same shaper. The field is held
 * weakly, so code that uses it locks it first and copes with its absence. The shaper takes UTF-8
 * byte offsets while Qt counts UTF-16 units, and LineShaper converts between them.
 */
#include "text_input_item.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTextLine>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qt_clipboard.hpp"
#include "text_input_accessible.hpp"
#include "theme_object.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop::ui {
namespace {

QColor token(std::string_view name) {
  const theme::Rgb* rgb = theme::current().find(name);
  return rgb ? to_qcolor(theme::color(*rgb)) : QColor();
}

QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Key text the field types: no control or format character in it.
bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  // Whole code points are tested, because a character beyond U+FFFF is two surrogates in UTF-16
  // and neither half has its category. The "\r" of Enter and the "\b" of Backspace are control
  // characters, so keyPressEvent() leaves those keys alone.
  const auto scalars = text.toUcs4();
  return std::none_of(scalars.begin(), scalars.end(), [](char32_t c) {
    auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
  });
}

QRectF to_qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// ---- LineShaper

void LineShaper::set_font(const QFont& font) {
  // Shaped lines hold positions measured in the old font, so a real change drops them all, while
  // setting an equal font keeps the cache.
  if (font == font_) return;
  font_ = font;
  lines_.clear();
}

// shape() stamps a line with the current frame_. At frame 5 this erases lines last stamped 4 or
// lower, keeps those stamped 5, and moves on to 6, so a line survives only if each frame uses it.
void LineShaper::next_frame() {
  std::erase_if(lines_, [this](const auto& entry) { return entry.second->used < frame_; });
  ++frame_;
}

// The returned reference survives the adding of other lines, since the map owns each Shaped
// through a pointer. next_frame() and set_font() can destroy it, so callers must not keep it
// across them.
LineShaper::Shaped& LineShaper::shape(std::string_view line) {
  auto it = lines_.find(line);
  if (it == lines_.end()) {
    auto shaped = std::make_unique<Shaped>();
    const QString text = qstring(line);
    shaped->layout.setText(text);
    shaped->layout.setFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    shaped->layout.setTextOption(option);
    shaped->layout.setCacheEnabled(true);
    shaped->layout.beginLayout();
    QTextLine l = shaped->layout.createLine();
    // The width is far beyond a real line, and wrapping is off: the text always stays in this one
    // QTextLine, which the other methods read as lineAt(0).
    if (l.isValid()) l.setLineWidth(static_cast<qreal>(std::numeric_limits<int>::max() / 4));
    shaped->layout.endLayout();
    // Byte offsets to UTF-16 positions: a 4-byte sequence is a surrogate
    // pair, any other sequence one unit. A character's inner bytes share its
    // start's position.
    shaped->utf16_at.assign(line.size() + 1, 0);
    // For "a", "é" and U+1F600 (1, 2 and 4 bytes) the table becomes 0, 1, 1, 2, 2, 2, 2 and the
    // end entry 4.
    int unit = 0;
    int start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      auto byte = static_cast<unsigned char>(line[i]);
      if ((byte & 0xC0) != 0x80) {
        start = unit;
        unit += byte >= 0xF0 ? 2 : 1;
      }
      shaped->utf16_at[i] = start;
    }
    shaped->utf16_at[line.size()] = unit;
    it = lines_.emplace(std::string(line), std::move(shaped)).first;
  }
  it->second->used = frame_;
  return *it->second;
}

int LineShaper::utf16_of(std::string_view line, std::size_t offset) {
  const Shaped& s = shape(line);
  return s.utf16_at[std::min(offset, line.size())];
}

float LineShaper::width(std::string_view line) {
  QTextLine l = shape(line).layout.lineAt(0);
  return l.isValid() ? static_cast<float>(l.naturalTextWidth()) : 0;
}

float LineShaper::x_for_offset(std::string_view line, std::size_t offset) {
  Shaped& s = shape(line);
  QTextLine l = s.layout.lineAt(0);
  if (!l.isValid()) return 0;
  return static_cast<float>(l.cursorToX(s.utf16_at[std::min(offset, line.size())]));
}

// The inverse of x_for_offset(): it finds the cursor gap nearest to x in UTF-16 units, then
// searches the table, which never decreases, for the matching byte. For "éb" the table is 0, 0, 1,
// 2, so unit 1 gives byte 2, the start of "b", and not a byte inside "é".
std::size_t LineShaper::offset_for_x(std::string_view line, float x) {
  Shaped& s = shape(line);
  QTextLine l = s.layout.lineAt(0);
  if (!l.isValid()) return 0;
  int unit = l.xToCursor(x, QTextLine::CursorBetweenCharacters);
  // The first character start at or after that unit.
  auto it = std::lower_bound(s.utf16_at.begin(), s.utf16_at.end(), unit);
  return std::min(static_cast<std::size_t>(it - s.utf16_at.begin()), line.size());
}

// Rounded up to whole pixels, so a font height of 18.4 gives rows of 19.
float LineShaper::line_height() { return static_cast<float>(std::ceil(QFontMetricsF(font_).height())); }

// ---- TextInputItem

TextInputItem::TextInputItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Without this flag Qt sends the item no input-method events. A QQuickItem also accepts no mouse
  // buttons by default, hence the left button below.
  setFlag(ItemAcceptsInputMethod, true);
  setFlag(ItemIsFocusScope, false);
  setActiveFocusOnTab(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
  shaper_.set_font(QGuiApplication::font());
  // A repaint is enough, as paint() looks colours up anew and the stored frame's layout does not
  // depend on them.
  connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
}

// The field can outlive the item, and its ports hold pointers to focus_ and shaper_ and callbacks
// that capture this, so they are withdrawn before those members are destroyed.
TextInputItem::~TextInputItem() { detach(); }

void TextInputItem::set_field(TextField* field) {
  if (field == field_) return;
  field_ = field;
  set_input(field ? std::weak_ptr<TextInput>(field->lock()) : std::weak_ptr<TextInput>());
  emit field_changed();
}

// The order matters: detach() works on input_, so the old field must be released before the new
// one replaces it.
void TextInputItem::set_input(std::weak_ptr<TextInput> input) {
  detach();
  input_ = std::move(input);
  attach();
}

void TextInputItem::attach() {
  auto in = input_.lock();
  if (!in) return;
  setObjectName(qstring(in->id()));
  TextInputPorts ports;
  ports.focus = &focus_;
  ports.metrics = &shaper_;
  ports.clipboard = &qt_clipboard();
  ports.redraw = [this] { redraw(); };
  ports.refresh_input_method = [this] { refresh_input_method(); };
  in->attach(std::move(ports));
  sync_accessible(*this);
  redraw();
}

void TextInputItem::detach() {
  auto in = input_.lock();
  // Another item may have attached to the same field since. The metrics pointer tells whose ports
  // are in place, so a late detach here does not cut off that other item.
  if (in && in->ports().metrics == &shaper_) in->detach();
}

void TextInputItem::set_font(const QFont& font) {
  if (font == shaper_.font()) return;
  shaper_.set_font(font);
  emit font_changed();
  redraw();
}

QString TextInputItem::display_text() const {
  auto in = input_.lock();
  return in ? qstring(in->display_text()) : QString();
}

QRectF TextInputItem::text_bounds() const {
  QFontMetricsF fm(shaper_.font());
  // With an item 200 wide and a ">" 8 wide, x is 10 + 8 + 8 = 26 and the text gets 200 - 26 - 10 =
  // 164. An item too small for its padding gets 0, never a negative size.
  qreal x = PAD_X + fm.horizontalAdvance(QLatin1Char('>')) + GAP;
  return {x, PAD_Y, std::max<qreal>(0, width() - x - PAD_X), std::max<qreal>(0, height() - 2 * PAD_Y)};
}

void TextInputItem::redraw() {
  if (auto in = input_.lock()) {
    // The window height is stored before the field is asked for its layout height, so a layout
    // that reads viewport_height() sees the current value. Zero stands for no window.
    shaper_.set_viewport_height(window() ? static_cast<float>(window()->height()) : 0);
    setImplicitHeight(in->layout_height() + 2 * PAD_Y);
  }
  // Both requests are needed: polish() has updatePolish() build a new frame, and update() has
  // paint() draw it. With update() alone the old frame would be drawn again.
  polish();
  update();
  emit edited();
}

void TextInputItem::refresh_input_method() {
  // QInputMethod queries the focus object, so an item without focus has nothing to report.
  if (hasActiveFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void TextInputItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  install_text_input_accessibility();
  sync_accessible(*this);
}

void TextInputItem::updatePolish() {
  auto in = input_.lock();
  // This comes before prepaint(), so that the lines shaped for the last frame survive and those
  // used now get the new stamp.
  shaper_.next_frame();
  if (!in) {
    frame_ = {};
    frame_text_.clear();
    return;
  }
  QRectF b = text_bounds();
  TextFrame frame = in->prepaint(Rect{static_cast<float>(b.x()), static_cast<float>(b.y()),
                                      static_cast<float>(b.width()), static_cast<float>(b.height())});
  // paint() runs later, when the field's text may have changed, so the item keeps its own copy.
  // frame_.text is pointed at that copy after the move, which would otherwise overwrite it.
  frame_text_.assign(frame.text);
  frame_ = std::move(frame);
  frame_.text = frame_text_;
  frame_.focused = hasActiveFocus();
}

void TextInputItem::paint(QPainter* p) {
  const bool focused = hasActiveFocus();
  const QRectF all(0, 0, width(), height());
  p->fillRect(all, token("panel"));
  p->setPen(QPen(token(focused ? "signal" : "rule-strong"), 1));
  p->setBrush(Qt::NoBrush);
  // A 1-pixel pen is centred on its path. The half-pixel inset puts the left stroke on 0 to 1 and,
  // at width 200, the right one on 199 to 200, both inside the item.
  p->drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));

  const QFont& font = shaper_.font();
  QFontMetricsF fm(font);
  p->setFont(font);
  p->setPen(token("signal"));
  // drawText() takes the baseline, so the ascent is added to the top padding.
  p->drawText(QPointF(PAD_X, PAD_Y + fm.ascent()), QStringLiteral(">"));

  // The stored frame may come from a field that has since gone; the box and the prompt are still
  // drawn.
  if (input_.expired()) return;
  const QRectF bounds = to_qrect(frame_.bounds);
  p->save();
  // The clip keeps long or scrolled text off the prompt and the border. Within it the selection
  // goes below the text and the caret on top.
  p->setClipRect(bounds);
  const QColor selection = to_qcolor(theme::text_selection());
  for (const Rect& quad : frame_.selection) p->fillRect(to_qrect(quad), selection);
  const QColor text_colour = token(frame_.placeholder ? "muted" : "text");
  TextInput::paint(frame_, [&](const TextFrame::Line& line) -> proto::Status {
    std::string_view text = frame_.line_text(line);
    LineShaper::Shaped& shaped = shaper_.shape(text);
    if (shaped.layout.lineCount() == 0) return proto::fail("the line has no layout");
    QList<QTextLayout::FormatRange> formats;
    if (line.underline) {
      QTextLayout::FormatRange run;
      // The underline is in bytes of this line, Qt's range in UTF-16 units. In "aéb", bytes 1 to 3
      // become start 1 and length 1.
      run.start = shaped.utf16_at[line.underline->start];
      run.length = shaped.utf16_at[line.underline->end] - run.start;
      run.format.setFontUnderline(true);
      run.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      run.format.setUnderlineColor(text_colour);
      formats.push_back(run);
    }
    p->setPen(text_colour);
    shaped.layout.draw(p, QPointF(frame_.bounds.x, line.y), formats);
    return {};
  });
  if (frame_.caret && focused) p->fillRect(to_qrect(*frame_.caret), token("signal"));
  p->restore();
}

void TextInputItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  // The frame is in item coordinates, so a mere move leaves it valid; only a new size calls for
  // another layout.
  if (now.size() != before.size()) {
    polish();
    update();
  }
}

void TextInputItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange && value.window != nullptr) {
    // UniqueConnection keeps the slot from being connected twice when the item returns to a window
    // it was in before.
    connect(value.window, &QWindow::heightChanged, this, &TextInputItem::redraw, Qt::UniqueConnection);
    redraw();
    // Carries out a focus request that Focus::focus() had to put off for want of a window.
    if (focus_pending_) {
      focus_pending_ = false;
      forceActiveFocus(Qt::OtherFocusReason);
    }
  }
}

keys::Outcome TextInputItem::handle(keys::Action action) {
  auto in = input_.lock();
  if (!in) return keys::Outcome::GoesOn;
  return input::handle(*in, action);
}

void TextInputItem::keyPressEvent(QKeyEvent* event) {
  auto in = input_.lock();
  const QString text = event->text();
  // AltGr is no Alt here: it reaches Qt as a group switch.
  const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  // An ignored key event goes on to the parent item, so shortcuts and keys without printable text
  // stay available there.
  if (!in || command || !printable(text)) {
    event->ignore();
    return;
  }
  in->replace_text_in_range(std::nullopt, text.toStdString());
  event->accept();
}

void TextInputItem::inputMethodEvent(QInputMethodEvent* event) {
  auto in = input_.lock();
  if (!in) {
    event->ignore();
    return;
  }
  InputMethodEdit edit;
  edit.commit = event->commitString().toStdString();
  // Qt gives the replacement start relative to the cursor, so it may be negative and keeps its
  // sign; only the length is clamped.
  if (event->replacementStart() != 0 || event->replacementLength() != 0) {
    edit.replacement = InputMethodEdit::Replacement{event->replacementStart(),
                                                    static_cast<std::size_t>(std::max(0, event->replacementLength()))};
  }
  edit.preedit = event->preeditString().toStdString();
  const auto preedit_units = static_cast<std::size_t>(event->preeditString().size());
  for (const auto& a : event->attributes()) {
    if (a.type == QInputMethodEvent::Cursor && !edit.preedit.empty()) {
      // Clamped to the preedit: a cursor at 5 in a composition of 3 units becomes the empty range
      // 3 to 3.
      auto at = std::min(static_cast<std::size_t>(std::max(0, a.start)), preedit_units);
      edit.preedit_selection = TextRange{at, at};
    } else if (a.type == QInputMethodEvent::Selection) {
      // The two ends keep the order Qt gave them, so start 7 with length -3 yields 7 and 4, a
      // selection made backwards.
      edit.selection = InputMethodEdit::Selection{static_cast<std::size_t>(std::max(0, a.start)),
                                                  static_cast<std::size_t>(std::max(0, a.start + a.length))};
    }
  }
  in->apply_input_method(edit);
  event->accept();
}

QVariant TextInputItem::inputMethodQuery(Qt::InputMethodQuery query) const {
  return inputMethodQuery(query, QVariant());
}

QRectF TextInputItem::cursor_rect(bool anchor) const {
  auto in = input_.lock();
  // Before the first layout there are no bounds to measure against, so the rectangle is empty.
  if (!in || !in->last_bounds()) return {};
  auto sel = in->selected_text_range();
  // The cursor is at the end of a forward selection and at the start of a reversed one, and the
  // anchor is opposite. For 2 to 5 reversed, the cursor is at 2 and the anchor at 5.
  bool at_start = sel.reversed != anchor;
  std::size_t at = at_start ? sel.range.start : sel.range.end;
  auto r = in->bounds_for_range({at, at}, *in->last_bounds());
  return r ? to_qrect(*r) : QRectF();
}

QVariant TextInputItem::inputMethodQuery(Qt::InputMethodQuery query, const QVariant& argument) const {
  auto in = input_.lock();
  if (!in) return QQuickPaintedItem::inputMethodQuery(query);
  auto surrounding = [&] { return in->surrounding_text(); };
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: {
      Qt::InputMethodHints hints = in->is_chat() ? Qt::ImhMultiLine : Qt::ImhNone;
      if (in->masked()) {
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
      }
      return static_cast<int>(hints);
    }
    case Qt::ImFont: return shaper_.font();
    case Qt::ImCursorRectangle: return cursor_rect(false);
    case Qt::ImAnchorRectangle: return cursor_rect(true);
    case Qt::ImSurroundingText: return qstring(surrounding().text);
    case Qt::ImCursorPosition: {
      // With a point as argument the query asks which character lies there; without one it asks
      // for the cursor itself.
      if (argument.canConvert<QPointF>() && !argument.isNull()) {
        QPointF pt = argument.toPointF();
        auto at = in->character_index_for_point(Point{static_cast<float>(pt.x()), static_cast<float>(pt.y())});
        return at ? QVariant(static_cast<int>(*at)) : QVariant();
      }
      return static_cast<int>(surrounding().cursor);
    }
    case Qt::ImAnchorPosition: return static_cast<int>(surrounding().anchor);
    case Qt::ImCurrentSelection: {
      auto s = surrounding();
      QString text = qstring(s.text);
      // The cursor may lie before or after the anchor, so the two are sorted first. In "hello",
      // cursor 4 and anchor 1 give mid(1, 3), "ell".
      auto lo = static_cast<qsizetype>(std::min(s.cursor, s.anchor));
      auto hi = static_cast<qsizetype>(std::max(s.cursor, s.anchor));
      return text.mid(lo, hi - lo);
    }
    case Qt::ImTextBeforeCursor: {
      auto s = surrounding();
      return qstring(s.text).left(static_cast<qsizetype>(s.cursor));
    }
    case Qt::ImTextAfterCursor: {
      auto s = surrounding();
      return qstring(s.text).mid(static_cast<qsizetype>(s.cursor));
    }
    case Qt::ImReadOnly: return false;
    default: return QQuickPaintedItem::inputMethodQuery(query);
  }
}

void TextInputItem::focusInEvent(QFocusEvent* event) {
  QQuickPaintedItem::focusInEvent(event);
  update();
}

void TextInputItem::focusOutEvent(QFocusEvent* event) {
  QQuickPaintedItem::focusOutEvent(event);
  if (auto in = input_.lock(); in && in->marked_text_range()) {
    // commit() can call back into inputMethodEvent() and end the composition, so the marked range
    // is read again afterwards.
    QGuiApplication::inputMethod()->commit();
    // An input method that keeps its composition leaves it in the text.
    if (in->marked_text_range()) in->unmark_text();
  }
  update();
}

void TextInputItem::mousePressEvent(QMouseEvent* event) {
  auto in = input_.lock();
  if (!in || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  QPointF pos = event->position();
  in->on_mouse_down(Point{static_cast<float>(pos.x()), static_cast<float>(pos.y())},
                    event->modifiers().testFlag(Qt::ShiftModifier));
  event->accept();
}

void TextInputItem::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TextInputItem::wheelEvent(QWheelEvent* event) {
  auto in = input_.lock();
  if (!in) {
    event->ignore();
    return;
  }
  float delta = 0;
  // Touchpads report pixels, used as they are. Otherwise 120 angle units make one wheel notch: a
  // notch of -120 at 3 lines and a 20-pixel row scrolls by -60.
  if (!event->pixelDelta().isNull()) {
    delta = static_cast<float>(event->pixelDelta().y());
  } else {
    float lines = static_cast<float>(event->angleDelta().y()) / 120.0f *
                  static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
    delta = lines * shaper_.line_height();
  }
  if (in->on_scroll_wheel(delta)) {
    event->accept();
  } else {
    // A field that did not scroll passes the wheel on, so a surrounding view can scroll instead.
    event->ignore();
  }
}

// ---- Focus

void TextInputItem::Focus::focus() {
  if (item_->window() == nullptr) {
    item_->focus_pending_ = true;
    return;
  }
  item_->forceActiveFocus(Qt::OtherFocusReason);
}

bool TextInputItem::Focus::is_focused() const { return item_->hasActiveFocus(); }

void TextInputItem::Focus::next() {
  // The chain wraps round and can lead back to this item when nothing else takes focus; then focus
  // stays put.
  if (QQuickItem* next = item_->nextItemInFocusChain(true); next && next != item_) {
    next->forceActiveFocus(Qt::TabFocusReason);
  }
}

void TextInputItem::Focus::previous() {
  if (QQuickItem* prev = item_->nextItemInFocusChain(false); prev && prev != item_) {
    prev->forceActiveFocus(Qt::BacktabFocusReason);
  }
}

}  // namespace velk::desktop::ui
