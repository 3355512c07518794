// The notifier against dbusmock's notification daemon on the private
// session bus.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDir>
#include <QTest>

#include "dbus_notifier.hpp"
#include "qt_executor.hpp"
#include "support/harness.hpp"
#include "support/log_capture.hpp"
#include "velk/desktop/notify.hpp"

using namespace velk::desktop;
using velk::test::Bus;
using velk::test::DbusMock;

namespace {

const QString PATH = "/org/freedesktop/Notifications";
const QString IFACE = "org.freedesktop.Notifications";

QList<QVariantList> calls_of(DbusMock& mock, const QString& method) { return mock.call_args(PATH, method); }

int task_count() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

struct Clicks {
  explicit Clicks(UiExecutor& ex) {
    auto [tx, rx] = make_ui_channel<NotifyMessage>(ex);
    sender = std::move(tx);
    receiver = std::move(rx);
    receiver.start([this](std::vector<NotifyMessage> batch) { got.insert(got.end(), batch.begin(), batch.end()); });
  }
  NotifySender sender;
  UiReceiver<NotifyMessage> receiver;
  std::vector<NotifyMessage> got;
};

NotifyRequest request(QString key, std::optional<std::string> extra = {}, std::string body = "hello") {
  return NotifyRequest{key.toStdString(), "a title", std::move(body), std::move(extra)};
}

NotifyMessage clicked(std::string key, std::optional<std::string> extra) {
  return NotifyMessage{NotifyMessage::Clicked{std::move(key), std::move(extra)}};
}

}  // namespace

class IntegrationNotifyTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DbusMock> start_mock(const QString& caps = {}) {
    QString params = caps.isEmpty() ? QString() : QString("{\"capabilities\": \"%1\"}").arg(caps);
    return std::make_unique<DbusMock>(Bus::Session, "notification_daemon", "org.freedesktop.Notifications", params);
  }

 private slots:
  void the_notify_arguments() {
    auto mock = start_mock();
    QVERIFY(mock->ok());
    ui::QtExecutor ex;
    ui::DbusNotifier notifier;
    Clicks clicks(ex);
    notify::show(notifier, clicks.sender, request("general", "m1", "the body"));
    QTRY_COMPARE(calls_of(*mock, "Notify").size(), 1);
    const QVariantList args = calls_of(*mock, "Notify").at(0);
    QCOMPARE(args.size(), 8);
    QCOMPARE(args[0].toString(), QString("velk"));
    QCOMPARE(args[1].toUInt(), 0u);
    QCOMPARE(args[2].toString(), QString("chat.velk"));
    QCOMPARE(args[3].toString(), QString("a title"));
    QCOMPARE(args[4].toString(), QString("the body"));
    QCOMPARE(args[5].toStringList(), (QStringList{"default", "Show"}));
    QVERIFY(qdbus_cast<QVariantMap>(args[6]).isEmpty());
    QCOMPARE(args[7].toInt(), -1);
  }

  void body_escaping_data() {
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QString>("sent");
    QTest::newRow("markup") << QString("body body-markup") << QString("a &lt;b&gt;&amp;&lt;/b&gt;");
    QTest::newRow("plain") << QString("body") << QString("a <b>&</b>");
  }
  void body_escaping() {
    QFETCH(QString, caps);
    QFETCH(QString, sent);
    auto mock = start_mock(caps);
    QVERIFY(mock->ok());
    ui::QtExecutor ex;
    ui::DbusNotifier notifier;
    QTRY_VERIFY(notifier.capabilities_known());
    Clicks clicks(ex);
    notifier.show(clicks.sender, request("k", {}, "a <b>&</b>"));
    QTRY_COMPARE(calls_of(*mock, "Notify").size(), 1);
    QCOMPARE(calls_of(*mock, "Notify").at(0)[4].toString(), sent);
  }

  void answers() {
    auto mock = start_mock();
    QVERIFY(mock->ok());
    ui::QtExecutor ex;
    ui::DbusNotifier notifier;
    Clicks clicks(ex);
    // Ids count from 1 in the mock.
    notifier.show(clicks.sender, request("with", "m7"));
    notifier.show(clicks.sender, request("without"));
    notifier.show(clicks.sender, request("other"));
    notifier.show(clicks.sender, request("closed"));
    QTRY_COMPARE(notifier.pending(), std::size_t{4});

    // From the test's own connection: not the service.
    auto own = velk::test::bus_connection(Bus::Session, "own");
    QVERIFY(velk::test::emit_own_signal(own, PATH, IFACE, "ActionInvoked", {1u, QString("default")}));
    QTest::qWait(200);
    QVERIFY(clicks.got.empty());
    QCOMPARE(notifier.pending(), std::size_t{4});

    QVERIFY(mock->emit_signal(PATH, IFACE, "ActionInvoked", "us", {2u, QString("default")}));
    QVERIFY(mock->emit_signal(PATH, IFACE, "ActionInvoked", "us", {1u, QString("default")}));
    QVERIFY(mock->emit_signal(PATH, IFACE, "ActionInvoked", "us", {3u, QString("other")}));
    QVERIFY(mock->emit_signal(PATH, IFACE, "NotificationClosed", "uu", {4u, 2u}));
    QVERIFY(mock->emit_signal(PATH, IFACE, "ActionInvoked", "us", {99u, QString("default")}));
    QTRY_COMPARE(notifier.pending(), std::size_t{0});
    QTRY_COMPARE(clicks.got.size(), std::size_t{2});
    QCOMPARE(clicks.got[0], clicked("without", std::nullopt));
    QCOMPARE(clicks.got[1], clicked("with", "m7"));
    // A second answer about a taken id does nothing.
    QVERIFY(mock->emit_signal(PATH, IFACE, "ActionInvoked", "us", {3u, QString("default")}));
    QTest::qWait(200);
    QCOMPARE(clicks.got.size(), std::size_t{2});
    QDBusConnection::disconnectFromBus("own");
  }

  void no_service_warns_once_per_request() {
    velk::test::LogCapture log("velk_desktop=info");
    ui::QtExecutor ex;
    ui::DbusNotifier notifier;
    Clicks clicks(ex);
    for (int i = 0; i < 3; ++i) notifier.show(clicks.sender, request("k"));
    QTRY_COMPARE(log.count(" WARN velk_desktop::notify::linux: couldn't notify: "), 3);
    QCOMPARE(notifier.pending(), std::size_t{0});
  }

  void a_storm_adds_no_thread() {
    auto mock = start_mock();
    QVERIFY(mock->ok());
    ui::QtExecutor ex;
    ui::DbusNotifier notifier;
    Clicks clicks(ex);
    QTRY_VERIFY(notifier.capabilities_known());
    const int tasks = task_count();
    for (int i = 0; i < 500; ++i) notifier.show(clicks.sender, request(QString::number(i)));
    QCOMPARE(task_count(), tasks);
    QTRY_COMPARE_WITH_TIMEOUT(calls_of(*mock, "Notify").size(), 500, 30000);
    QTRY_COMPARE(notifier.pending(), std::size_t{256});
    QCOMPARE(task_count(), tasks);
  }
};

QTEST_GUILESS_MAIN(IntegrationNotifyTest)
#include "notify_test.moc"
