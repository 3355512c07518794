// The one run on a real X server: the window is mapped where launch put it
// and draws something.

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTest>

#include "launch.hpp"
#include "support/harness.hpp"

using namespace velk::desktop;

class UiXvfbWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_real_window() {
    velk::test::TempHome home;
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QVERIFY(QTest::qWaitForWindowExposed(shell.window()));

    // Asks for up to 100 rounds, 50 ms apart, as the window manager may place the window late. The
    // match in the loop only ends the wait early; the patterns below decide the result and also
    // cover the Y position and the height.
    QString info;
    for (int i = 0; i < 100; ++i) {
      QProcess xwininfo;
      xwininfo.start("xwininfo", {"-name", "velk"});
      xwininfo.waitForFinished(5000);
      info = QString::fromUtf8(xwininfo.readAllStandardOutput());
      if (info.contains("Absolute upper-left X:  40") && info.contains("Width: 1200")) break;
      QTest::qWait(50);
    }
    // The \b keeps 40 from matching 400, and \s+ accepts any padding.
    QVERIFY2(info.contains(QRegularExpression("Absolute upper-left X:\\s+40\\b")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Absolute upper-left Y:\\s+20\\b")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Width:\\s+1200\\b")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Height:\\s+760\\b")), qPrintable(info));

    QImage frame;
    // Blank means that each sampled pixel, every fourth in both directions, equals the top-left
    // one. The inner break leaves only the row; the other two loops stop through their own
    // conditions. A null grab has no rows to sample, so it counts as blank and is tried again.
    bool blank = true;
    for (int i = 0; i < 50 && blank; ++i) {
      frame = shell.window()->grabWindow();
      const QRgb first = frame.pixel(0, 0);
      for (int y = 0; y < frame.height() && blank; y += 4) {
        for (int x = 0; x < frame.width(); x += 4) {
          if (frame.pixel(x, y) != first) {
            blank = false;
            break;
          }
        }
      }
      if (blank) QTest::qWait(50);
    }
    QVERIFY(!frame.isNull());
    QVERIFY(!blank);
  }
};

QTEST_MAIN(UiXvfbWindowTest)
#include "xvfb_window_test.moc"
