// Keys typed on a real X server reach the window's targets; the program ends
// on Ctrl+Q; a grab of the window with its menu bar and an open menu is
// written next to the test for review.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickStyle>
#include <QTest>

#include "launch.hpp"
#include "support/harness.hpp"
#include "support/key_fixture.hpp"

using namespace velk::desktop;
using keys::Action;

namespace {

bool xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The X window named "velk", once mapped.
QString wait_for_window() {
  for (int i = 0; i < 200; ++i) {
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^velk$"});
    p.waitForFinished(5000);
    const QString id = QString::fromUtf8(p.readAllStandardOutput()).trimmed().section('\n', 0, 0);
    if (!id.isEmpty()) return id;
    QTest::qWait(50);
  }
  return {};
}

}  // namespace

class UiXvfbKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_real_key_and_the_menu_bar() {
    velk::test::KeyFixture f;
    QVERIFY(f.launch());
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(f.window()));
    QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+k"}));
    QTRY_COMPARE(f.root.got, std::vector<Action>{Action::JumpTo});

    auto* bar = f.window()->property("menuBar").value<QQuickItem*>();
    QVERIFY(bar != nullptr);
    QObject* menu = bar->findChild<QObject*>("menu:Window");
    QVERIFY(menu != nullptr);
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::qWait(100);
    QImage frame = f.window()->grabWindow();
    QVERIFY(!frame.isNull());
    const QString path = QDir::current().absoluteFilePath("xvfb-menu-bar.png");
    QVERIFY(frame.save(path));
    qInfo("the window with its menu bar: %s", qPrintable(path));
    // The bar is drawn: its strip differs from the window's ground below.
    const int bar_y = static_cast<int>(bar->height() / 2);
    bool drawn = false;
    for (int x = 0; x < frame.width() && !drawn; ++x) drawn = frame.pixel(x, bar_y) != frame.pixel(x, frame.height() - 2);
    QVERIFY(drawn);
  }

  void ctrl_q_ends_the_program() {
    velk::test::TempHome home;
    velk::test::Child child(velk::test::env_with_home(home.home()));
    QString id = wait_for_window();
    QVERIFY2(!id.isEmpty(), child.err().constData());
    QVERIFY(xdotool({"windowactivate", "--sync", id}) || xdotool({"windowfocus", "--sync", id}));
    QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+q"}));
    auto rc = child.wait_exit();
    QVERIFY2(rc.has_value(), child.err().constData());
    QCOMPARE(*rc, 0);
  }
};

QTEST_MAIN(UiXvfbKeysTest)
#include "xvfb_keys_test.moc"
