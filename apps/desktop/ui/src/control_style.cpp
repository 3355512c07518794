/*
 * Answers QML's reads from one stored theme description of the control. A changed input is stored
 * and the description rebuilt from it; a theme change rebuilds it with the same inputs. Hover and
 * font are laid over the description only when a value is read, so their setters just emit
 * changed.
 */
#include "control_style.hpp"

#include <QAccessible>

#include "theme_object.hpp"
#include "velk/theme/controls.hpp"

namespace velk::desktop::ui {

namespace {

// An unset colour becomes a valid, fully transparent one; a default QColor would be invalid
// instead.
QColor or_transparent(const std::optional<theme::Hsla>& c) {
  return c ? to_qcolor(*c) : QColor(Qt::transparent);
}

}  // namespace


ControlStyle::ControlStyle(QObject* parent) : QObject(parent) {
  connect(&Theme::instance(), &Theme::changed, this, &ControlStyle::rebuild);
  rebuild();
}

void ControlStyle::set_kind(Kind v) { set(kind_, v); }
void ControlStyle::set_element_id(const QString& v) { set(id_, v); }
void ControlStyle::set_label(const QString& v) { set(label_, v); }
void ControlStyle::set_hint(const QString& v) { set(hint_, v); }
void ControlStyle::set_primary(bool v) { set(primary_, v); }
void ControlStyle::set_on(bool v) { set(on_, v); }
void ControlStyle::set_hovered(bool v) {
  if (hovered_ == v) return;
  hovered_ = v;
  emit changed();
}
void ControlStyle::set_font(const QFont& v) {
  if (font_ == v) return;
  font_ = v;
  emit changed();
}

// A button takes no notice of hint_ and on_, nor a toggle of primary_, yet setting one of them
// still rebuilds and emits changed.
void ControlStyle::rebuild() {
  if (kind_ == Button) {
    element_ = theme::button(id_.toStdString(), label_.toStdString(), primary_);
  } else {
    element_ = theme::toggle(id_.toStdString(), label_.toStdString(), hint_.toStdString(), on_);
  }
  emit changed();
}

QString ControlStyle::caption() const { return QString::fromStdString(element_.caption); }
QString ControlStyle::accessible_name() const { return QString::fromStdString(element_.accessible_label); }

int ControlStyle::accessible_role() const {
  // Qt 6.4 has no switch role; its own Switch reports a check box.
  return element_.role == theme::Role::Switch ? QAccessible::CheckBox : QAccessible::Button;
}

QColor ControlStyle::border_color() const { return or_transparent(element_.border_color); }

QColor ControlStyle::background() const {
  // The hover style may give one colour and not the other; whichever it lacks falls back to the
  // resting one.
  if (hovered_ && element_.hover && element_.hover->background) return to_qcolor(*element_.hover->background);
  return or_transparent(element_.background);
}

QColor ControlStyle::text_color() const {
  if (hovered_ && element_.hover && element_.hover->text_color) return to_qcolor(*element_.hover->text_color);
  return or_transparent(element_.text_color);
}

QFont ControlStyle::text_font() const {
  QFont f = font_;
  if (element_.font_weight) f.setWeight(static_cast<QFont::Weight>(*element_.font_weight));
  // Whole pixels, rounded to the nearest. Without a size in the description, the surrounding
  // font's own size stays.
  if (element_.text_size_rem) f.setPixelSize(qRound(*element_.text_size_rem * REM_PX));
  return f;
}

int ControlStyle::cursor_shape() const {
  return element_.cursor == theme::Cursor::PointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

}  // namespace velk::desktop::ui
