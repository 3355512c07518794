#pragma once

// A timeline row as its delegate holds it: a value whose fields QML
// converts one at a time, as a binding reads them, rather than a nested
// map converted whole into a script object each time a delegate is filled.
// A field the row's kind lacks is left invalid and reads as undefined.

#include <QMetaType>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velk::desktop::ui {

#define VELK_ROW_FIELD(name) Q_PROPERTY(QVariant name MEMBER name CONSTANT)

struct RowValue {
  Q_GADGET
  QML_VALUE_TYPE(timelineRow)
  // Every kind.
  VELK_ROW_FIELD(kind)
  // Messages.
  VELK_ROW_FIELD(layout)
  VELK_ROW_FIELD(container)
  VELK_ROW_FIELD(opacity)
  VELK_ROW_FIELD(time)
  VELK_ROW_FIELD(nick)
  VELK_ROW_FIELD(second)
  VELK_ROW_FIELD(sentFromInHeader)
  VELK_ROW_FIELD(body)
  VELK_ROW_FIELD(badge)
  VELK_ROW_FIELD(sender)
  VELK_ROW_FIELD(actionName)
  VELK_ROW_FIELD(sentFrom)
  VELK_ROW_FIELD(reply)
  VELK_ROW_FIELD(reactions)
  VELK_ROW_FIELD(hasTools)
  // Day, new-line and note rows.
  VELK_ROW_FIELD(separator)
  VELK_ROW_FIELD(divider)
  VELK_ROW_FIELD(note)
  // Event runs and activity rows.
  VELK_ROW_FIELD(key)
  VELK_ROW_FIELD(expanded)
  VELK_ROW_FIELD(leftTime)
  VELK_ROW_FIELD(glyph)
  VELK_ROW_FIELD(header)
  VELK_ROW_FIELD(highlight)
  VELK_ROW_FIELD(text)
  VELK_ROW_FIELD(paths)

 public:
  QVariant kind;
  QVariant layout;
  QVariant container;
  QVariant opacity;
  QVariant time;
  QVariant nick;
  QVariant second;
  QVariant sentFromInHeader;
  QVariant body;
  QVariant badge;
  QVariant sender;
  QVariant actionName;
  QVariant sentFrom;
  QVariant reply;
  QVariant reactions;
  QVariant hasTools;
  QVariant separator;
  QVariant divider;
  QVariant note;
  QVariant key;
  QVariant expanded;
  QVariant leftTime;
  QVariant glyph;
  QVariant header;
  QVariant highlight;
  QVariant text;
  QVariant paths;
};

#undef VELK_ROW_FIELD

}  // namespace velk::desktop::ui
