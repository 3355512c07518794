// The settings window in a real window under Xvfb: the Account page with an
// error on the port field, written as screenshots/settings-account.png
// under the build folder; and a first start against Debian's inspircd.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/inspircd.hpp"
#include "support/view_fixture.hpp"

using namespace velk::desktop;

namespace {

// Only the settings are filled in, rooted in the temporary home; the other launch inputs keep
// their defaults. Declare the TempHome before the Shell, as the tests here do, so that it is
// destroyed after the shell that uses its path.
LaunchInputs fresh_home(const velk::test::TempHome& home) {
  LaunchInputs inputs;
  inputs.settings = fallback_settings(home.home().toStdString());
  return inputs;
}

}  // namespace

// Every test starts its own home and shell, so nothing carries over between them. Controls are
// found by accessible role and name, which makes labels such as "Server", "Port" and "Use TLS"
// part of what is tested: renaming one in the interface breaks the lookup.
class UiXvfbSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Quick Controls takes its style when the first QML importing it loads, so it is chosen here,
  // before a test launches a shell.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_account_page_with_a_port_error() {
    velk::test::TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem* host = nullptr;
    // The assignment sits inside the macro because QTRY_VERIFY evaluates its expression again on
    // each try; host ends up as the item found by the last one.
    QTRY_VERIFY((host = velk::test::accessible_item(window, QAccessible::EditableText, "Server")) != nullptr);
    // Key clicks go to the window, which passes them to the focused item, so typing has to wait
    // until the field has focus.
    QTRY_VERIFY(host->hasActiveFocus());
    for (char c : std::string_view("acme.irc.velk.chat")) QTest::keyClick(window, c);
    QQuickItem* port = velk::test::accessible_item(window, QAccessible::EditableText, "Port");
    QVERIFY(port != nullptr);
    port->forceActiveFocus();
    // 70000 has as many digits as the highest port, 65535, so it is the value and not the length
    // that is out of range.
    for (char c : std::string_view("70000")) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(velk::test::accessible_item(window, QAccessible::StaticText, "Enter a port from 1 to 65535.") !=
                nullptr);
    // The error item can exist before a frame showing it is drawn; the pause lets the picture
    // catch up.
    QTest::qWait(200);
    QVERIFY(QDir().mkpath(QStringLiteral(VELK_BINARY_DIR "/screenshots")));
    const QImage shot = velk::test::grab(window);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QStringLiteral(VELK_BINARY_DIR "/screenshots/settings-account.png")));
  }

  void a_first_start_saves_a_server_and_connects() {
    // Declared first and so destroyed last: the server outlives the shell that connects to it.
    velk::irc::testing::Inspircd ircd;
    velk::test::TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* model = window->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);
    QQuickItem* host = nullptr;
    QTRY_VERIFY((host = velk::test::accessible_item(window, QAccessible::EditableText, "Server")) != nullptr);
    QVERIFY(velk::test::accessible_item(window, QAccessible::Dialog, "Settings") != nullptr);
    QTRY_VERIFY(host->hasActiveFocus());
    // Escape must not close the settings on a first start. A polling check would pass at once,
    // before the key had any effect, so the events are settled first and the state is read once.
    QTest::keyClick(window, Qt::Key_Escape);
    velk::test::settle();
    QVERIFY(model->view().settings_window);

    // No field is focused again here: the address reaches "Server" only because Escape left the
    // focus there.
    for (char c : std::string_view("127.0.0.1")) QTest::keyClick(window, c);
    QQuickItem* tls = velk::test::accessible_item(window, QAccessible::CheckBox, "Use TLS");
    QVERIFY(tls != nullptr);
    // The click is given in window coordinates, hence mapToScene: 4 units in from the left edge of
    // the checkbox, at half its height.
    QTest::mouseClick(window, Qt::LeftButton, {}, tls->mapToScene(QPointF(4, tls->height() / 2)).toPoint());
    QTRY_VERIFY(!model->view().settings_window->tls);
    QQuickItem* nick = velk::test::accessible_item(window, QAccessible::EditableText, "Nick");
    nick->forceActiveFocus();
    for (char c : std::string_view("ada")) QTest::keyClick(window, c);
    QQuickItem* port = velk::test::accessible_item(window, QAccessible::EditableText, "Port");
    port->forceActiveFocus();
    for (char c : std::to_string(ircd.port())) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    // Saving closes the settings, and only then is registration awaited. Both waits exceed the
    // five-second default of QTRY_VERIFY, since a real server has to answer.
    QTRY_VERIFY_WITH_TIMEOUT(!model->view().settings_window, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(model->view().chat.connection.is_registered(), 20000);
    QCOMPARE(model->view().settings.identity.nick, std::optional<std::string>("ada"));
    QVERIFY(QFile::exists(home.home() + "/desktop.toml"));
  }

  // The Agents page asking before anyone may query, and the other pages,
  // as screenshots under the build folder.
  void the_pages_as_screenshots() {
    velk::test::TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* model = window->findChild<ui::AppViewModel*>();
    QTRY_VERIFY(model->view().settings_window != nullptr);
    auto settings = model->view().settings_window;
    QVERIFY(QDir().mkpath(QStringLiteral(VELK_BINARY_DIR "/screenshots")));
    // Returns a bool for the caller to verify: a failing QVERIFY in here would leave only the
    // lambda, not the test.
    const auto shoot = [&](settings::SettingsPage page, const QString& name) {
      settings->select_page(page);
      QTest::qWait(200);
      const QImage shot = velk::test::grab(window);
      return !shot.isNull() && shot.save(QStringLiteral(VELK_BINARY_DIR "/screenshots/") + name);
    };
    // No daemon here: the opening read ends before the state is set by hand.
    QTRY_VERIFY_WITH_TIMEOUT(!settings->in_flight, 10000);
    settings->queries = settings::QueryState{settings::QueryState::ConfirmAnyone{velk::core::ipc::QueryMode::Mine}};
    QVERIFY(shoot(settings::SettingsPage::Agents, "settings-agents.png"));
    // Looked up while the Agents page is still selected; the next shoot call moves to another
    // page.
    QVERIFY(velk::test::accessible_item(window, QAccessible::Button, "[ Allow anyone ]") != nullptr);
    settings->permission = NotifyPermission::Denied;
    QVERIFY(shoot(settings::SettingsPage::Notifications, "settings-notifications.png"));
    QVERIFY(shoot(settings::SettingsPage::Privacy, "settings-privacy.png"));
    QVERIFY(shoot(settings::SettingsPage::Messages, "settings-messages.png"));
    model->view().tell_settings(SettingsMessage{SettingsMessage::Code{"WXYZ-1234", "https://velk.test/device"}});
    QVERIFY(shoot(settings::SettingsPage::Account, "settings-signin-code.png"));

    // The profile as the web service gave it: a refused fetch first, then
    // the record handed in.
    settings->profile_form(std::make_shared<const JobArgs>(JobArgs{"https://127.0.0.1:1", "acme", "ada", "pw"}), true);
    // Waits for the refused fetch to end before the record is handed in, as a failure arriving
    // later could replace it.
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<settings::ProfileLoad::Failed>(settings->profile->me.value), 10000);
    velk::proto::Me me;
    me.email = "ada@acme.test";
    me.name = "Ada Lovelace";
    // The slug matches the "acme" given to profile_form above, and the name is what the "Just for
    // Acme Works" checkbox below is found by.
    velk::proto::MeOrg org;
    org.slug = "acme";
    org.name = "Acme Works";
    me.orgs.push_back(org);
    settings->profile_loaded(std::optional<velk::proto::Me>(me));
    QVERIFY(shoot(settings::SettingsPage::Profile, "settings-profile.png"));
    QVERIFY(velk::test::accessible_item(window, QAccessible::EditableText, "Name") != nullptr);
    QVERIFY(velk::test::accessible_item(window, QAccessible::CheckBox, "Just for Acme Works") != nullptr);
  }
};

QTEST_MAIN(UiXvfbSettingsTest)
#include "xvfb_settings_test.moc"
