// The settings window in a real window under Xvfb: the Account page with an
// error on the port field, written as screenshots/settings-account.png
// under the build folder.

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include "launch.hpp"
#include "support/harness.hpp"
#include "support/view_fixture.hpp"

using namespace velk::desktop;

class UiXvfbSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_account_page_with_a_port_error() {
    velk::test::TempHome home;
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* host = nullptr;
    QTRY_VERIFY((host = velk::test::accessible_item(window, QAccessible::EditableText, "Server")) != nullptr);
    QTRY_VERIFY(host->hasActiveFocus());
    for (char c : std::string_view("acme.irc.velk.chat")) QTest::keyClick(window, c);
    QQuickItem* port = velk::test::accessible_item(window, QAccessible::EditableText, "Port");
    QVERIFY(port != nullptr);
    port->forceActiveFocus();
    for (char c : std::string_view("70000")) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(velk::test::accessible_item(window, QAccessible::StaticText, "Enter a port from 1 to 65535.") !=
                nullptr);
    QTest::qWait(200);
    QVERIFY(QDir().mkpath(QStringLiteral(VELK_BINARY_DIR "/screenshots")));
    const QImage shot = velk::test::grab(window);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QStringLiteral(VELK_BINARY_DIR "/screenshots/settings-account.png")));
  }
};

QTEST_MAIN(UiXvfbSettingsTest)
#include "xvfb_settings_test.moc"
