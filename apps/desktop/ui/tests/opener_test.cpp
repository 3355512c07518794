#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

#include "app/desktop_ports.hpp"
#include "support/browser.hpp"
#include "velk/desktop/app/open_address.hpp"

using velk::desktop::AddressKind;
using velk::desktop::open_address;
using velk::desktop::ui::QtUrlOpener;
using velk::test::Browser;

class OpenerTest : public QObject {
  Q_OBJECT

 private slots:
  void addresses_reach_the_desktop_only_when_they_pass() {
    Browser browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QtUrlOpener opener;
    QVERIFY(open_address(&opener, AddressKind::Service, "https://web.test/device?code=AB"));
    QVERIFY(!open_address(&opener, AddressKind::Service, "http://web.test/device"));
    QVERIFY(open_address(&opener, AddressKind::Message, "http://example.org/a%20b"));
    QVERIFY(!open_address(&opener, AddressKind::Message, "file:///etc/passwd"));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(browser.opened.size(), 2);
    QCOMPARE(browser.opened[0], QUrl("https://web.test/device?code=AB"));
    QCOMPARE(browser.opened[1].toString(QUrl::FullyEncoded), QString("http://example.org/a%20b"));
  }

  void nothing_else_calls_the_desktop_opener() {
    QStringList callers;
    for (const char* dir : {"/apps", "/libs"}) {
      QDirIterator it(QString(VELK_SOURCE_DIR) + dir, {"*.cpp", "*.hpp", "*.qml"}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        // Tests stand in for the browser through it.
        if (path.contains("/tests/")) continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("QDesktopServices::")) callers << path;
      }
    }
    QCOMPARE(callers.size(), 1);
    QVERIFY2(callers[0].endsWith("/ui/src/app/desktop_ports.cpp"), qPrintable(callers.join(", ")));
  }
};

QTEST_MAIN(OpenerTest)
#include "opener_test.moc"
