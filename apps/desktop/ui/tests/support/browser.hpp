#pragma once

// Stands in for the browser: registered with QDesktopServices for a scheme,
// it records every address the desktop services hand it.

#include <QList>
#include <QObject>
#include <QUrl>

namespace velk::test {

class Browser : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url);
};

}  // namespace velk::test
