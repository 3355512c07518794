// The main window's root under the offscreen platform: the built root view
// against an in-process IRC server, and a first start without a server.

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/view_fixture.hpp"
#include "support/scripted_server.hpp"

using namespace velk::desktop;
using velk::test::TempHome;

namespace {

LaunchInputs inputs_for(const TempHome& home, std::optional<std::uint16_t> port) {
  LaunchInputs inputs;
  inputs.settings = fallback_settings(home.home().toStdString());
  if (port) {
    inputs.settings.identity.nick = "ada";
    inputs.settings.identity.server = velk::proto::Server{"127.0.0.1", *port, false, std::nullopt};
  }
  return inputs;
}

bool received(const velk::irc::testing::ScriptedIrcd& ircd, std::string_view line) {
  const auto all = ircd.received();
  return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.ends_with(line); });
}

QString accessible_name(QQuickItem* item) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

class UiAppRootTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_typed_line_reaches_the_server() {
    velk::irc::testing::ScriptedIrcd ircd(velk::irc::testing::ScriptedIrcd::Options{.nick = "ada"});
    TempHome home;
    ui::Shell shell(inputs_for(home, ircd.port()));
    QVERIFY(shell.launch());
    auto* model = shell.window()->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);
    std::vector<ListUpdate> updates;
    model->on_list_update = [&](const ListUpdate& u) { updates.push_back(u); };
    QTRY_VERIFY_WITH_TIMEOUT(model->view().chat.connection.is_registered(), 10000);
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    QCOMPARE(accessible_name(input), QString("Message"));
    QTRY_COMPARE(input->property("placeholderText").toString(), QString("Pick a channel"));

    model->view().open("#dev");
    QTRY_VERIFY_WITH_TIMEOUT(received(ircd, "JOIN #dev"), 10000);
    QTRY_COMPARE(input->property("placeholderText").toString(), QString("Message #dev"));
    updates.clear();
    ircd.send(":bob!b@h PRIVMSG #dev :hello ada");
    QTRY_VERIFY_WITH_TIMEOUT(!updates.empty(), 10000);
    QVERIFY(std::holds_alternative<ListUpdate::Splice>(updates.back().value));
    auto* timeline = shell.window()->findChild<QQuickItem*>("timeline");
    QVERIFY(timeline != nullptr);
    QTRY_VERIFY(timeline->property("count").toInt() >= 1);
    auto* rows = qobject_cast<QAbstractItemModel*>(model->rows());
    QCOMPARE(rows->data(rows->index(rows->rowCount() - 1, 0), ui::TimelineRows::TextRole).toString(),
             QString("bob: hello ada"));

    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    for (char c : std::string_view("hi there")) QTest::keyClick(shell.window(), c);
    QTest::keyClick(shell.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(received(ircd, "PRIVMSG #dev :hi there"), 10000);
    QCOMPARE(input->property("text").toString(), QString());

    const QImage shot = shell.window()->grabWindow();
    shot.save(QStringLiteral(VELK_BINARY_DIR "/app_root.png"));
  }

  void without_a_server_the_settings_are_open() {
    TempHome home;
    ui::Shell shell(inputs_for(home, std::nullopt));
    QVERIFY(shell.launch());
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    QTRY_COMPARE(input->property("placeholderText").toString(), QString("Choose a server in Settings to start"));
    auto* settings = velk::test::find_item(shell.window()->contentItem(), "settings");
    QVERIFY(settings != nullptr);
    QVERIFY(settings->isVisible());
  }
};

QTEST_MAIN(UiAppRootTest)
#include "app_root_test.moc"
