#pragma once

// The theme as QML sees it: the colours of the current appearance, and the
// one change signal after which every colour binding takes its value anew.

#include <QColor>
#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "velk/theme/colors.hpp"

class QQmlEngine;
class QJSEngine;

namespace velk::desktop::ui {

// Pixels per rem at scale 1; the views share it.
inline constexpr qreal REM_PX = 16;

QColor to_qcolor(theme::Hsla c);

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(qreal rem READ rem CONSTANT)
  // Token document name ("rule-strong") to colour: one object whose values
  // change with the appearance, read by name without copying the table.
  Q_PROPERTY(QQmlPropertyMap* colors READ colour_map CONSTANT)
  Q_PROPERTY(QColor selected READ selected NOTIFY changed)
  Q_PROPERTY(QColor textSelection READ text_selection NOTIFY changed)

 public:
  // The one instance, shared with every QML engine; lives for the process.
  static Theme& instance();
  static Theme* create(QQmlEngine*, QJSEngine*);

  [[nodiscard]] bool dark() const { return theme::DARK; }
  [[nodiscard]] static qreal rem() { return REM_PX; }
  [[nodiscard]] QVariantMap colors() const;
  [[nodiscard]] QQmlPropertyMap* colour_map();
  [[nodiscard]] QColor selected() const { return to_qcolor(theme::selected()); }
  [[nodiscard]] QColor text_selection() const { return to_qcolor(theme::text_selection()); }

  // The window's appearance observer: sets the flag and redraws every view.
  void observe(theme::Appearance appearance);

 signals:
  void changed();

 private:
  Theme();
  void refresh_colours();

  QQmlPropertyMap colours_;
  // The appearance the map holds.
  bool colours_dark_ = false;
};

}  // namespace velk::desktop::ui
