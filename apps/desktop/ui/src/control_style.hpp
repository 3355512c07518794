/*
 * Exposes a theme element to QML as plain properties: QML writes the inputs and binds to the drawn
 * values, which are computed from the stored element. The properties share one notify signal, so a
 * change of any input makes QML read all its bindings to them again.
 */
#pragma once

// The style of a themed button or toggle for QML: the description of the
// control from the current palette, with its hover style applied while the
// pointer is over it. ThemedButton.qml and ThemedToggle.qml draw it.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "theme_object.hpp"
#include "velk/theme/element.hpp"

namespace velk::desktop::ui {

// The element is derived data that only rebuild() writes. A new input that shapes it must be
// stored through set(), or the element goes stale.
class ControlStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  // Registered with the meta-object so that QML can name the values. A new kind needs its own
  // branch in rebuild(), which builds whatever is not Button as a toggle.
  enum Kind { Button, Toggle };
  Q_ENUM(Kind)

 private:
  // Inputs.
  Q_PROPERTY(Kind kind MEMBER kind_ WRITE set_kind NOTIFY changed)
  Q_PROPERTY(QString elementId MEMBER id_ WRITE set_element_id NOTIFY changed)
  Q_PROPERTY(QString label MEMBER label_ WRITE set_label NOTIFY changed)
  Q_PROPERTY(QString hint MEMBER hint_ WRITE set_hint NOTIFY changed)
  Q_PROPERTY(bool primary MEMBER primary_ WRITE set_primary NOTIFY changed)
  Q_PROPERTY(bool on MEMBER on_ WRITE set_on NOTIFY changed)
  Q_PROPERTY(bool hovered MEMBER hovered_ WRITE set_hovered NOTIFY changed)
  // The font of the surrounding element.
  Q_PROPERTY(QFont font MEMBER font_ WRITE set_font NOTIFY changed)

  // The drawn style.
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString accessibleName READ accessible_name NOTIFY changed)
  Q_PROPERTY(int accessibleRole READ accessible_role NOTIFY changed)
  Q_PROPERTY(qreal borderWidth READ border_width NOTIFY changed)
  Q_PROPERTY(QColor borderColor READ border_color NOTIFY changed)
  Q_PROPERTY(qreal paddingTop READ padding_top NOTIFY changed)
  Q_PROPERTY(qreal paddingRight READ padding_right NOTIFY changed)
  Q_PROPERTY(qreal paddingBottom READ padding_bottom NOTIFY changed)
  Q_PROPERTY(qreal paddingLeft READ padding_left NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor textColor READ text_color NOTIFY changed)
  Q_PROPERTY(QFont textFont READ text_font NOTIFY changed)
  Q_PROPERTY(int cursorShape READ cursor_shape NOTIFY changed)

 public:
  // Builds an element from the default inputs at once, so the getters have one to read before QML
  // sets anything.
  explicit ControlStyle(QObject* parent = nullptr);

  void set_kind(Kind v);
  void set_element_id(const QString& v);
  void set_label(const QString& v);
  void set_hint(const QString& v);
  void set_primary(bool v);
  void set_on(bool v);
  void set_hovered(bool v);
  void set_font(const QFont& v);

  // The reference is to the member itself, whose content the next rebuild replaces; don't keep
  // pointers into it across an input or theme change.
  [[nodiscard]] const theme::Element& element() const { return element_; }
  [[nodiscard]] QString caption() const;
  [[nodiscard]] QString accessible_name() const;
  [[nodiscard]] int accessible_role() const;
  [[nodiscard]] qreal border_width() const { return element_.border_px; }
  [[nodiscard]] QColor border_color() const;
  // The theme gives paddings in rem: 0.5 comes out as half of REM_PX.
  [[nodiscard]] qreal padding_top() const { return element_.padding_rem.top * REM_PX; }
  [[nodiscard]] qreal padding_right() const { return element_.padding_rem.right * REM_PX; }
  [[nodiscard]] qreal padding_bottom() const { return element_.padding_rem.bottom * REM_PX; }
  [[nodiscard]] qreal padding_left() const { return element_.padding_rem.left * REM_PX; }
  [[nodiscard]] QColor background() const;
  [[nodiscard]] QColor text_color() const;
  [[nodiscard]] QFont text_font() const;
  [[nodiscard]] int cursor_shape() const;

 signals:
  // Also emitted on a theme change, when no input has changed.
  void changed();

 private:

  // Stores the value before rebuilding, because rebuild() reads the fields. An equal value stops
  // here, which spares the rebuild and keeps a binding that writes the same value back from going
  // round through changed().
  template <class T>
  void set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    rebuild();
  }
  // Takes the description anew from the current palette.
  void rebuild();

  Kind kind_ = Button;
  QString id_;
  QString label_;
  QString hint_;
  bool primary_ = false;
  bool on_ = false;
  // No part of rebuild(): the element carries its hover style beside the resting one, and the
  // colour getters choose between them.
  bool hovered_ = false;
  QFont font_;
  theme::Element element_;
};

}  // namespace velk::desktop::ui
