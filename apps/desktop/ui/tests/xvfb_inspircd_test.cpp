// The program's window under Xvfb against Debian's inspircd: a line typed
// into the composer joins a channel, a line from another client shows in the
// timeline, and a typed message reaches that client and shows once.

#include <QAbstractItemModel>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <chrono>
#include <optional>
#include <string>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/inspircd.hpp"
#include "support/raw_client.hpp"
#include "support/view_fixture.hpp"

using namespace velk::desktop;
using velk::test::RawClient;
using velk::test::TempHome;

namespace {

// Every wait's guard: the sanitized build on a busy machine is slow to
// show the window and its dialog.
constexpr int GUARD_MS = 20000;

// Sends the keys through Qt to the window, whose focused item gets them, so callers set the focus
// first. Return is added at the end: the text needs no newline, and typing always submits.
void type(QWindow* window, std::string_view text) {
  for (char c : text) QTest::keyClick(window, c);
  QTest::keyClick(window, Qt::Key_Return);
}

// Counts exact matches of the whole row text, so a message shown twice gives 2 and a missing one
// 0.
int rows_with(QAbstractItemModel* rows, const QString& text) {
  int n = 0;
  for (int i = 0; i < rows->rowCount(); ++i) {
    if (rows->data(rows->index(i, 0), ui::TimelineModel::TextRole).toString() == text) ++n;
  }
  return n;
}

}  // namespace

// Each test starts its own server and a fresh home, so neither depends on what the other left
// behind. The first hands the server over in the launch inputs, the second types it into the
// settings dialog.
class UiXvfbInspircdTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void join_send_and_see_it() {
    velk::irc::testing::Inspircd ircd;
    RawClient bob(ircd.port());
    QVERIFY(bob.ok());
    // Bob is in the channel before the client starts, so he is there to see its join and its
    // message.
    QVERIFY(bob.register_and_join("bob", "#dev"));

    TempHome home;
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    inputs.settings.identity.nick = "ada";
    inputs.settings.identity.server = velk::proto::Server{"127.0.0.1", ircd.port(), false, std::nullopt};
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    auto* model = shell.window()->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);
    // A server refuses a JOIN from a client that has not registered, so typing waits for this.
    QTRY_VERIFY_WITH_TIMEOUT(model->view().chat.connection.is_registered(), GUARD_MS);
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    input->forceActiveFocus();
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), GUARD_MS);

    type(shell.window(), "/join #dev");
    QVERIFY(bob.read_until("JOIN"));
    // Bob's read covers the server's side of the join; the placeholder shows that the composer now
    // points at #dev, where the next typed line has to go.
    QTRY_COMPARE_WITH_TIMEOUT(model->placeholder(), QString("Message #dev"), GUARD_MS);

    bob.send("PRIVMSG #dev :hello ada");
    auto* rows = qobject_cast<QAbstractItemModel*>(model->rows());
    QTRY_COMPARE_WITH_TIMEOUT(rows_with(rows, "bob: hello ada"), 1, GUARD_MS);

    type(shell.window(), "hi bob");
    const auto got = bob.read_until("PRIVMSG #dev");
    QVERIFY(got);
    QVERIFY2(got->ends_with(":hi bob"), got->c_str());
    QTRY_COMPARE_WITH_TIMEOUT(rows_with(rows, "ada: hi bob"), 1, GUARD_MS);
    // The wait above ends at the first moment the count is 1. A second copy arriving late, such as
    // an echo from the server, would raise it to 2, so it is counted again after a pause.
    QTest::qWait(500);
    QCOMPARE(rows_with(rows, "ada: hi bob"), 1);

    shell.window()->grabWindow().save(QStringLiteral(VELK_BINARY_DIR "/xvfb_inspircd.png"));
  }

  // A fresh home: the settings over the window, Escape keeps them, a typed
  // server saves and the status row says the client is on it.
  void a_fresh_home_saves_a_server_and_connects() {
    velk::irc::testing::Inspircd ircd;
    TempHome home;
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QQuickWindow* window = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(window, GUARD_MS));
    auto* model = window->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(velk::test::shown(window, QAccessible::Dialog, "Settings") != nullptr, GUARD_MS);
    QQuickItem* host = velk::test::shown(window, QAccessible::EditableText, "Server");
    QVERIFY(host != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(host->hasActiveFocus(), GUARD_MS);
    QTest::keyClick(window, Qt::Key_Escape);
    // The dialog is open before the key too, so an immediate check would prove little; the pause
    // gives a close time to happen.
    QTest::qWait(100);
    QVERIFY(velk::test::shown(window, QAccessible::Dialog, "Settings") != nullptr);

    // The host field still has the focus. The characters go in one by one because type() would
    // also press Return, before the port is filled in.
    for (char c : std::string_view("127.0.0.1")) QTest::keyClick(window, c);
    // The test server speaks plain text.
    QQuickItem* tls = velk::test::shown(window, QAccessible::CheckBox, "Use TLS");
    QVERIFY(tls != nullptr);
    // mouseClick takes window coordinates, so the point is mapped from the item: 4 pixels in from
    // its left edge, halfway down. A click toggles, so the wait below relies on the box starting
    // out checked.
    QTest::mouseClick(window, Qt::LeftButton, {}, tls->mapToScene(QPointF(4, tls->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!QAccessible::queryAccessibleInterface(tls)->state().checked, GUARD_MS);
    QQuickItem* port = velk::test::shown(window, QAccessible::EditableText, "Port");
    QVERIFY(port != nullptr);
    port->forceActiveFocus();
    QTRY_VERIFY_WITH_TIMEOUT(port->hasActiveFocus(), GUARD_MS);
    // The port comes last because the Return that type() adds submits the dialog.
    type(window, std::to_string(ircd.port()));
    QTRY_VERIFY_WITH_TIMEOUT(velk::test::shown(window, QAccessible::Dialog, "Settings") == nullptr, GUARD_MS);
    QTRY_VERIFY_WITH_TIMEOUT(model->view().chat.connection.is_registered(), GUARD_MS);
    // The test sets no nick, so the expected text is built from the one the client holds once
    // registered.
    const QString status = QString::fromStdString(model->view().chat.nick + " on 127.0.0.1");
    QQuickItem* row = nullptr;
    // The assignment sits inside the polled condition, so row keeps the item from the successful
    // try for the check below.
    QTRY_VERIFY_WITH_TIMEOUT((row = velk::test::shown(window, QAccessible::StatusBar, status)) != nullptr, GUARD_MS);
    QCOMPARE(row->objectName(), QString("status"));
  }
};

QTEST_MAIN(UiXvfbInspircdTest)
#include "xvfb_inspircd_test.moc"
