// The settings window over the main window under the offscreen platform:
// found through accessible names and roles, typed into with keys, saved.

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <functional>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/view_fixture.hpp"

using namespace velk::desktop;
using velk::test::accessible_item;
using velk::test::shown;
using velk::test::TempHome;

namespace {

// Takes its settings from fallback_settings() for the temporary home, which leaves the server
// unset. That is why the tests that launch with these inputs find the settings window open without
// asking for it, while the test that sets a server has to open it itself.
LaunchInputs fresh_home(const TempHome& home) {
  LaunchInputs inputs;
  inputs.settings = fallback_settings(home.home().toStdString());
  return inputs;
}

QAccessibleInterface* accessible(QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); }

// Sends each character as its own key click to the window, so the text lands in whichever item has
// the focus; callers see to the focus first. toLatin1() yields 0 for a character outside Latin-1,
// so the text has to stay within it.
void type(QWindow* window, const QString& text) {
  for (QChar c : text) QTest::keyClick(window, c.toLatin1());
}

}  // namespace

// Each test makes its own TempHome and its own Shell, so nothing one test saves or opens is there
// for the next. The home is declared before the shell and therefore outlives it.
class UiSettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The style has to be chosen before the first Qt Quick Controls are loaded, so it is set here,
  // ahead of the first launch.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_fresh_home_types_a_server_and_saves() {
    TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QQuickItem* panel = nullptr;
    // QTRY_VERIFY evaluates its expression again until it holds or time runs out, so the
    // assignment inside it leaves panel pointing at the item found by the last attempt. The same
    // form is used wherever an item appears with a delay.
    QTRY_VERIFY((panel = shown(window, QAccessible::Dialog, "Settings")) != nullptr);
    QCOMPARE(panel->objectName(), QString("settings"));
    QQuickItem* source = accessible_item(
        window, QAccessible::StaticText,
        "Sign in with Velk below, or enter your organisation's server, such as acme.irc.velk.chat.");
    QVERIFY(source != nullptr);
    QCOMPARE(source->objectName(), QString("settings:source"));
    QVERIFY(shown(window, QAccessible::ListItem, "Account") != nullptr);
    QVERIFY(shown(window, QAccessible::CheckBox, "Use TLS") != nullptr);
    QVERIFY(shown(window, QAccessible::Button, "[ Save ]") != nullptr);
    // No server yet: no Cancel, and Escape leaves the window open.
    QVERIFY(shown(window, QAccessible::Button, "[ Cancel ]") == nullptr);

    QQuickItem* host = shown(window, QAccessible::EditableText, "Server");
    QVERIFY(host != nullptr);
    QCOMPARE(host->objectName(), QString("field:host"));
    // "irc.typed" is typed below with no click or forced focus before it, so the Server field must
    // already have the focus by itself.
    QTRY_VERIFY(host->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    // Nothing should change here, so there is no condition to wait for. The fixed pause gives a
    // wrongly accepted Escape time to close the window before the check.
    QTest::qWait(50);
    QVERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);

    // A bad port: the error line and the port's label in the error colour.
    type(window, "irc.typed");
    // The server name is good by now, so the port alone stops the save: 99999 is above 65535, and
    // Return in the field asks for the save just as the button does.
    QQuickItem* port = shown(window, QAccessible::EditableText, "Port");
    QVERIFY(port != nullptr);
    port->forceActiveFocus();
    type(window, "99999");
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem* error = nullptr;
    QTRY_VERIFY((error = shown(window, QAccessible::StaticText, "Enter a port from 1 to 65535.")) != nullptr);
    QCOMPARE(error->objectName(), QString("settings:error"));
    // The refused save wrote nothing. This also gives the later wait for the file its meaning,
    // since only the second save can have made it.
    QVERIFY(!QFile::exists(home.home() + "/desktop.toml"));
    const QImage shot = window->grabWindow();
    shot.save(QStringLiteral(VELK_BINARY_DIR "/settings-window.png"));

    // The error stays on another page.
    QQuickItem* privacy = shown(window, QAccessible::ListItem, "Privacy");
    QVERIFY(privacy != nullptr);
    // Pressed through the accessible action instead of the mouse, so the list entry's press action
    // is tested along with the change of page.
    accessible(privacy)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(shown(window, QAccessible::EditableText, "Server") == nullptr);
    QVERIFY(shown(window, QAccessible::StaticText, "Enter a port from 1 to 65535.") != nullptr);
    accessible(shown(window, QAccessible::ListItem, "Account"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The field is looked up anew after the trip to the other page, and the wait holds back the
    // typing until the Account page shows it again.
    QTRY_VERIFY((port = shown(window, QAccessible::EditableText, "Port")) != nullptr);

    port->forceActiveFocus();
    // One Backspace for each digit of 99999. With only three, for example, the 99 left over would
    // turn the new port into 996697.
    for (int i = 0; i < 5; ++i) QTest::keyClick(window, Qt::Key_Backspace);
    type(window, "6697");
    QQuickItem* save = shown(window, QAccessible::Button, "[ Save ]");
    QVERIFY(save != nullptr);
    // Mouse events take window coordinates, so the middle of the button is mapped from the item to
    // the scene first.
    QTest::mouseClick(window, Qt::LeftButton, {}, save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
    QTRY_VERIFY(QFile::exists(home.home() + "/desktop.toml"));
    QFile file(home.home() + "/desktop.toml");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // On failure the whole written file is printed, which shows what was saved in place of the
    // expected line.
    QVERIFY2(written.contains("host = \"irc.typed\""), written.constData());
    QVERIFY2(written.contains("port = 6697"), written.constData());
    QTRY_VERIFY(shown(window, QAccessible::Dialog, "Settings") == nullptr);
  }

  // The counterpart to the fresh home: once a server is set, Cancel is offered and Escape closes
  // the window, yet keys and clicks must still not get past the panel.
  void with_a_server_the_window_is_not_modal_but_blocks_the_window_beneath() {
    TempHome home;
    LaunchInputs inputs = fresh_home(home);
    // A server only has to be set for this test; no check waits for a connection. The loopback
    // address keeps it off the network.
    inputs.settings.identity.server = velk::proto::Server{"127.0.0.1", 1, false, std::nullopt};
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    auto* model = window->findChild<ui::AppViewModel*>();
    model->view().open_settings(std::nullopt);
    QQuickItem* panel = nullptr;
    QTRY_VERIFY((panel = shown(window, QAccessible::Dialog, "Settings")) != nullptr);
    QVERIFY(shown(window, QAccessible::Button, "[ Cancel ]") != nullptr);
    // The window may have no focus item while the panel is still opening, so null is ruled out
    // before the ancestor check. The keys below prove something only if the focus is already
    // inside the panel.
    QTRY_VERIFY(window->activeFocusItem() != nullptr && panel->isAncestorOf(window->activeFocusItem()));
    // The main window's view keys reach nothing beneath the panel.
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
    velk::test::settle();
    // No change is expected, so there is nothing to retry on: settle() lets the events run first,
    // and each flag is then read once.
    QVERIFY(!model->view().switcher);
    QVERIFY(!model->view().compose);
    QVERIFY(!model->view().shortcuts_open);
    QVERIFY(panel->isAncestorOf(window->activeFocusItem()));
    // Presses outside the panel close nothing and reach nothing beneath.
    QQuickItem* composer = velk::test::find_item(window->contentItem(), "input");
    QVERIFY(composer != nullptr);
    // A point 20 pixels in from the composer's left edge and halfway down it. A click that got
    // through the panel there would give the composer the focus, which is what the check after the
    // clicks looks for.
    const QPoint outside = composer->mapToScene(QPointF(20, composer->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, outside);
    QTest::mouseClick(window, Qt::RightButton, {}, outside);
    velk::test::settle();
    QVERIFY(!composer->hasActiveFocus());
    QVERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);
    // Escape closes it, since a server is set; the composer has the focus.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(shown(window, QAccessible::Dialog, "Settings") == nullptr);
    QTRY_VERIFY(composer->hasActiveFocus());
  }

  // Flips the TLS switch off and on again, then types a password and checks that it can't be read
  // back through accessibility or the input method.
  void the_tls_switch_and_the_password_fields() {
    TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = shown(window, QAccessible::EditableText, "Server password")) != nullptr);
    // The TLS switch: a check box that the view flips.
    QQuickItem* tls = shown(window, QAccessible::CheckBox, "Use TLS");
    QVERIFY(tls != nullptr);
    QCOMPARE(tls->objectName(), QString("field:tls"));
    QVERIFY(accessible(tls)->state().checkable);
    QVERIFY(accessible(tls)->state().checked);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window, Qt::LeftButton, {}, tls->mapToScene(QPointF(4, tls->height() / 2)).toPoint());
    // The first flip has to show before the second click. Without this wait, a switch that never
    // moved would still read as checked at the end and pass.
    QTRY_VERIFY(!accessible(tls)->state().checked);
    QTest::mouseClick(window, Qt::LeftButton, {}, tls->mapToScene(QPointF(4, tls->height() / 2)).toPoint());
    QTRY_VERIFY(accessible(tls)->state().checked);
    QCOMPARE(field->objectName(), QString("field:server_password"));
    field->forceActiveFocus();
    type(window, "hunter2");
    QAccessibleInterface* a = accessible(field);
    // Assistive tools can read an item's name and value, so the typed password must appear in
    // neither of them.
    QVERIFY(!a->text(QAccessible::Name).contains("hunter2"));
    QVERIFY(!a->text(QAccessible::Value).contains("hunter2"));
    // An input method may ask for the text around the cursor; for a password the answer has to be
    // empty. The hints below also tell it to hide the characters and not to store them.
    QVERIFY(field->inputMethodQuery(Qt::ImSurroundingText).toString().isEmpty());
    const auto hints = Qt::InputMethodHints(field->inputMethodQuery(Qt::ImHints).toInt());
    QVERIFY(hints.testFlag(Qt::ImhHiddenText));
    QVERIFY(hints.testFlag(Qt::ImhSensitiveData));
  }

  // A page is made when it is first shown, and kept when another is.
  void a_page_is_made_when_first_shown() {
    TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);
    // Searches the item tree whether or not the page is visible, because the last check has to
    // find a page that was made and then hidden.
    const auto queries = [window] { return velk::test::find_item(window->contentItem(), "settings:queries"); };
    // A missing entry is reported as false, for the caller's QVERIFY to fail on. QVERIFY can't be
    // used inside, since it leaves its function with a plain return and this lambda returns a
    // bool.
    const auto choose = [window](const QString& page) {
      QQuickItem* entry = shown(window, QAccessible::ListItem, page);
      if (entry == nullptr) return false;
      QTest::mouseClick(window, Qt::LeftButton, {}, velk::test::centre_of(entry));
      return true;
    };
    QVERIFY(queries() == nullptr);
    QVERIFY(choose("Agents"));
    QTRY_VERIFY(queries() != nullptr && queries()->isVisible());
    // Remembered so that the final comparison can tell a hidden page from one destroyed and made
    // again: only the same pointer passes.
    QQuickItem* made = queries();
    QVERIFY(choose("Account"));
    QTRY_VERIFY(!made->isVisible());
    QCOMPARE(queries(), made);
  }

  // Drives the pages from the view's side, in two ways: messages sent with tell_settings(), as the
  // main window does, and fields of the settings view set directly before their page is opened.
  // Clicks are then checked by what they change in the view.
  void the_pages_follow_the_view() {
    TempHome home;
    ui::Shell shell(fresh_home(home));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* model = window->findChild<ui::AppViewModel*>();
    QTRY_VERIFY(shown(window, QAccessible::Dialog, "Settings") != nullptr);
    auto settings = model->view().settings_window;
    QVERIFY(settings != nullptr);
    const auto press = [&](QAccessible::Role role, const QString& name) {
      QQuickItem* item = shown(window, role, name);
      if (item == nullptr) return false;
      QTest::mouseClick(window, Qt::LeftButton, {}, velk::test::centre_of(item));
      return true;
    };

    // Sign-in: the invitation, the code as the main window tells it, and
    // back to the invitation on cancel.
    QVERIFY(shown(window, QAccessible::Button, "[ Sign in with Velk ]") != nullptr);
    // Stands in for a running sign-in: the message carries both the code and the address, the page
    // has to show both, and the sign-in button has to go.
    model->view().tell_settings(SettingsMessage{SettingsMessage::Code{"WXYZ-1234", "https://velk.test/device"}});
    QQuickItem* code = nullptr;
    QTRY_VERIFY((code = shown(window, QAccessible::StaticText, "WXYZ-1234")) != nullptr);
    QCOMPARE(code->objectName(), QString("signin:code"));
    QVERIFY(shown(window, QAccessible::StaticText, "Confirm this code in your browser, at https://velk.test/device:"));
    QVERIFY(shown(window, QAccessible::Button, "[ Sign in with Velk ]") == nullptr);
    // The click is one event to the main window, which answers it.
    auto events = std::make_shared<std::vector<settings::SettingsEvent>>();
    // Subscribed before the click so that its event can't be missed. The subscription is given
    // only a weak pointer, so events must stay alive here for as long as something is to be
    // recorded.
    auto recording = settings->subscribe(std::weak_ptr<std::vector<settings::SettingsEvent>>(events),
                                         [](auto& out, const settings::SettingsEvent& e) { out.push_back(e); });
    QVERIFY(press(QAccessible::Button, "[ Cancel ]"));
    // front() on an empty vector is undefined, so the event is read only after exactly one has
    // arrived.
    QTRY_COMPARE(events->size(), std::size_t{1});
    QVERIFY(std::holds_alternative<settings::SettingsEvent::CancelSignIn>(events->front().value));
    // The main window ends the sign-in and tells the view it is idle.
    QTRY_VERIFY(shown(window, QAccessible::Button, "[ Sign in with Velk ]") != nullptr);
    model->view().tell_settings(SettingsMessage{SettingsMessage::Failed{"the login was turned down"}});
    QQuickItem* failed = nullptr;
    QTRY_VERIFY((failed = shown(window, QAccessible::StaticText, "the login was turned down")) != nullptr);
    QCOMPARE(failed->objectName(), QString("signin:error"));

    // Agents: the mode in force checked, anyone only after the warning.
    // No daemon here: the opening read ends before the state is set by hand.
    QTRY_VERIFY_WITH_TIMEOUT(!settings->in_flight, 10000);
    // Had the opening read still been running, its result could replace the mode set here, and the
    // check box below would show something else.
    settings->queries = settings::QueryState{settings::QueryState::Known{velk::core::ipc::QueryMode::Mine}};
    QVERIFY(press(QAccessible::ListItem, "Agents"));
    QQuickItem* mine = nullptr;
    QTRY_VERIFY((mine = shown(window, QAccessible::CheckBox, "Only me: my machines and their sessions")) != nullptr);
    QVERIFY(accessible(mine)->state().checked);
    QQuickItem* anyone = shown(window, QAccessible::CheckBox, "Anyone on the server");
    QVERIFY(anyone != nullptr && !accessible(anyone)->state().checked);
    QVERIFY(shown(window, QAccessible::Button, "[ Allow anyone ]") == nullptr);
    // This click only asks: the warning appears while "Only me" stays checked. Declining it must
    // then leave the stored mode at Mine, as the comparison below confirms.
    QTest::mouseClick(window, Qt::LeftButton, {}, anyone->mapToScene(QPointF(4, anyone->height() / 2)).toPoint());
    QTRY_VERIFY(shown(window, QAccessible::Button, "[ Allow anyone ]") != nullptr);
    QVERIFY(accessible(mine)->state().checked);
    QVERIFY(press(QAccessible::Button, "[ Keep it as it is ]"));
    QTRY_VERIFY(shown(window, QAccessible::Button, "[ Allow anyone ]") == nullptr);
    QCOMPARE(settings->queries, settings::QueryState{settings::QueryState::Known{velk::core::ipc::QueryMode::Mine}});

    // Notifications: the row for a denied permission; its button tells no one.
    settings->permission = NotifyPermission::Denied;
    // The permission was set before this page is opened, so the page has the denied state to show
    // from the start.
    QVERIFY(press(QAccessible::ListItem, "Notifications"));
    QTRY_VERIFY(shown(window, QAccessible::Button, "Open System Settings") != nullptr);
    QVERIFY(shown(window, QAccessible::StaticText, "Notifications are off for velk in System Settings."));
    QVERIFY(press(QAccessible::Button, "Open System Settings"));
    velk::test::settle();
    // Still the same settings view, so the button neither closed the window nor replaced it.
    QCOMPARE(model->view().settings_window, settings);
    QVERIFY(shown(window, QAccessible::CheckBox, "Pushes in watched channels") != nullptr);

    // Messages and Privacy: their switches flip the view.
    QVERIFY(press(QAccessible::ListItem, "Messages"));
    QQuickItem* compact = nullptr;
    QTRY_VERIFY((compact = shown(window, QAccessible::CheckBox, "Compact: one line a message, as IRC shows them")));
    QTest::mouseClick(window, Qt::LeftButton, {}, compact->mapToScene(QPointF(4, compact->height() / 2)).toPoint());
    // Read from the view and not from the check box, so a box that merely redraws itself would
    // fail.
    QTRY_VERIFY(settings->compact);
    QVERIFY(press(QAccessible::ListItem, "Privacy"));
    QTRY_VERIFY(shown(window, QAccessible::CheckBox, "Send anonymous usage counts") != nullptr);
  }
};

// Runs the private slots in the order they are declared. The generated moc source is included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(UiSettingsWindowTest)
#include "settings_window_test.moc"
