// The launched client against an in-process IRC server, with a stand-in
// daemon on the home's socket: the settings window shows the daemon's rule.

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/fake_daemon.hpp"
#include "support/harness.hpp"
#include "support/scripted_server.hpp"
#include "support/view_fixture.hpp"

using namespace velk::desktop;
using velk::test::shown;
using velk::test::TempHome;

class UiAgentsEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_agents_page_shows_the_daemons_rule() {
    velk::irc::testing::ScriptedIrcd ircd{velk::irc::testing::ScriptedIrcd::Options{.nick = "ada"}};
    TempHome home;
    QVERIFY(QDir().mkpath(home.home()));
    velk::core::testing::FakeDaemon daemon(
        velk::core::testing::answer(R"({"kind":"queries","queries":"mine"})" "\n"),
        (home.home() + "/vorod.sock").toStdString());
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    inputs.settings.identity.nick = "ada";
    inputs.settings.identity.server = velk::proto::Server{"127.0.0.1", ircd.port(), false, std::nullopt};
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    auto* model = window->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);

    QVERIFY(!model->settings_open());
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(model->settings_open());
    QQuickItem* agents = nullptr;
    QTRY_VERIFY((agents = shown(window, QAccessible::ListItem, "Agents")) != nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, velk::test::centre_of(agents));
    QQuickItem* mine = nullptr;
    QTRY_VERIFY((mine = shown(window, QAccessible::CheckBox, "Only me: my machines and their sessions")) != nullptr);
    QTRY_VERIFY(QAccessible::queryAccessibleInterface(mine)->state().checked);
    QQuickItem* anyone = shown(window, QAccessible::CheckBox, "Anyone on the server");
    QVERIFY(anyone != nullptr && !QAccessible::queryAccessibleInterface(anyone)->state().checked);
    // The opening request asks and sets nothing.
    const std::vector<std::string> got = daemon.received();
    std::string all;
    for (const std::string& r : got) all += r;
    QVERIFY2(!got.empty() && all.find("\"set\"") == std::string::npos, all.c_str());
    // Other requests of the window may share the socket.
    QVERIFY2(std::find(got.begin(), got.end(), std::string(R"({"v":1,"op":"queries"})" "\n")) != got.end(), all.c_str());
  }
};

QTEST_MAIN(UiAgentsEndToEndTest)
#include "agents_end_to_end_test.moc"
