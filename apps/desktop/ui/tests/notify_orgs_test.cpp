// Desktop notifications of the window with two organisations connected:
// the launched window against two in-process IRC servers and dbusmock's
// notification daemon on the private session bus.

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>

#include "app/app_view_model.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/scripted_server.hpp"

using namespace velk::desktop;
using velk::irc::testing::ScriptedIrcd;
using velk::test::Bus;
using velk::test::DbusMock;

namespace {

const QString PATH = "/org/freedesktop/Notifications";
const QString IFACE = "org.freedesktop.Notifications";

QList<QVariantList> notify_calls(DbusMock& mock) { return mock.call_args(PATH, "Notify"); }

bool received(const ScriptedIrcd& ircd, std::string_view line) {
  const auto all = ircd.received();
  return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.ends_with(line); });
}

SignIn sign_in_at(std::string host, std::uint16_t port) {
  SignIn s;
  s.handle = "ada";
  s.nick = "ada";
  s.server = velk::proto::Server{std::move(host), port, false, std::nullopt};
  return s;
}

// Signed in to "127.0.0.1" and "localhost", each its own server.
struct TwoOrgs {
  ScriptedIrcd first{ScriptedIrcd::Options{.nick = "ada"}};
  ScriptedIrcd second{ScriptedIrcd::Options{.nick = "ada"}};
  velk::test::TempHome home;
  ui::AppViewModel* model = nullptr;
  std::unique_ptr<ui::Shell> shell;

  bool launch() {
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    inputs.settings.identity.nick = "ada";
    inputs.settings.identity.signin = {sign_in_at("127.0.0.1", first.port()), sign_in_at("localhost", second.port())};
    inputs.settings.identity.server = inputs.settings.identity.signin.front().server;
    ui::LaunchOptions options;
    // No background jobs: nothing leaves the machine.
    options.root_view = [this, settings = inputs.settings](QQuickWindow& window, ui::Shell& context) {
      model = new ui::AppViewModel(settings, std::nullopt, window, context, {nullptr, nullptr, nullptr});
      return ui::make_root_item(*model, window, context);
    };
    shell = std::make_unique<ui::Shell>(std::move(inputs), std::move(options));
    return shell->launch() && model != nullptr;
  }
};

}  // namespace

class IntegrationNotifyOrgsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_mention_in_another_organisation_and_its_click() {
    DbusMock mock(Bus::Session, "notification_daemon", "org.freedesktop.Notifications");
    QVERIFY(mock.ok());
    TwoOrgs o;
    QVERIFY(o.launch());
    AppView& view = o.model->view();
    QTRY_VERIFY_WITH_TIMEOUT(view.chat.connection.is_registered(), 10000);
    QCOMPARE(view.current_key, ConnectionKey("127.0.0.1"));
    QVERIFY(view.other_orgs.contains("localhost"));
    QTRY_VERIFY_WITH_TIMEOUT(view.other_orgs.at("localhost").chat.connection.is_registered(), 10000);

    // #dev open in both; the first organisation on screen.
    view.switch_organisation("localhost");
    view.open("#dev");
    QTRY_VERIFY_WITH_TIMEOUT(view.chat.conversation("#dev"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(received(o.second, "JOIN #dev"), 10000);
    view.switch_organisation("127.0.0.1");
    view.open("#dev");
    QTRY_VERIFY_WITH_TIMEOUT(view.chat.conversation("#dev"), 10000);

    o.second.send("@msgid=m42;time=2026-02-20T00:00:02.000Z :carol!c@h PRIVMSG #dev :an aside");
    o.second.send("@msgid=m43;time=2026-02-20T00:00:03.000Z :bob!b@h PRIVMSG #dev :ada, look at this");
    QTRY_COMPARE_WITH_TIMEOUT(notify_calls(mock).size(), 1, 10000);
    QTest::qWait(300);
    const QList<QVariantList> calls = notify_calls(mock);
    // The aside mentions nobody.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0][3].toString(), QString("localhost · #dev · bob"));
    QCOMPARE(calls[0][4].toString(), QString("ada, look at this"));
    QCOMPARE(calls[0][5].toStringList(), (QStringList{"default", "Show"}));

    // Ids count from 1 in the mock.
    QVERIFY(mock.emit_signal(PATH, IFACE, "ActionInvoked", "us", {1u, QString("default")}));
    QTRY_COMPARE_WITH_TIMEOUT(view.current_key, ConnectionKey("localhost"), 10000);
    QVERIFY(view.other_orgs.contains("127.0.0.1"));
    QVERIFY(view.chat.current < view.chat.conversations.size());
    QCOMPARE(QString::fromStdString(view.chat.conversations[view.chat.current].name), QString("#dev"));
    QCOMPARE(view.highlighted, std::optional<std::string>("m43"));
    QCOMPARE(o.model->placeholder(), QString("Message #dev"));
  }
};

QTEST_MAIN(IntegrationNotifyOrgsTest)
#include "notify_orgs_test.moc"
