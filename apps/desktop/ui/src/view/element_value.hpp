#pragma once

// One element of a timeline row as a value: the fields of element_map,
// read in place by the row delegates instead of a map that QML converts
// whole into a script object each time a delegate is filled.

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velk/theme/element.hpp"

namespace velk::desktop::ui {

// What a row's QML reads of an element, in px and colours.
struct ElementValue {
  Q_GADGET
  QML_VALUE_TYPE(rowElement)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(int role MEMBER role CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString caption MEMBER caption CONSTANT)
  Q_PROPERTY(QColor color MEMBER color CONSTANT)
  Q_PROPERTY(QColor hoverColor MEMBER hover_color CONSTANT)
  Q_PROPERTY(QColor hoverBackground MEMBER hover_background CONSTANT)
  Q_PROPERTY(qreal textSize MEMBER text_size CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(qreal borderPx MEMBER border_px CONSTANT)
  Q_PROPERTY(QColor borderColor MEMBER border_color CONSTANT)
  Q_PROPERTY(QColor hoverBorder MEMBER hover_border CONSTANT)
  Q_PROPERTY(qreal padTop MEMBER pad_top CONSTANT)
  Q_PROPERTY(qreal padRight MEMBER pad_right CONSTANT)
  Q_PROPERTY(qreal padBottom MEMBER pad_bottom CONSTANT)
  Q_PROPERTY(qreal padLeft MEMBER pad_left CONSTANT)
  Q_PROPERTY(bool pointer MEMBER pointer CONSTANT)
  Q_PROPERTY(int weight MEMBER weight CONSTANT)

 public:
  QString element_id;
  int role = 0;
  QString name;
  QString caption;
  QColor color;
  QColor hover_color;
  QColor hover_background;
  qreal text_size = 0;
  QColor background;
  qreal border_px = 0;
  QColor border_color;
  QColor hover_border;
  qreal pad_top = 0;
  qreal pad_right = 0;
  qreal pad_bottom = 0;
  qreal pad_left = 0;
  bool pointer = false;
  int weight = 400;
};
ElementValue element_value(const theme::Element& e);

}  // namespace velk::desktop::ui
