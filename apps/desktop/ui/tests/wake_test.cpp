// The wake watchers on a private system bus, with dbusmock's logind and
// NetworkManager sending the signals.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "support/harness.hpp"
#include "support/log_capture.hpp"
#include "velk/desktop/wake.hpp"
#include "wake_linux.hpp"

using namespace velk::desktop;
using velk::test::Bus;
using velk::test::DbusMock;

namespace {

// Sends signals from mocked logind and NetworkManager services to the wake watchers and judges the
// watchers by two outputs: the log lines they write and the nudge they raise. The bus and both
// mocks live for the whole run, while init gives every test a fresh log capture and fresh
// watchers, so the counts start at zero. Absence is checked by waiting a fixed time, presence by
// polling.
const QString LOGIN_PATH = "/org/freedesktop/login1";
const QString LOGIN_IFACE = "org.freedesktop.login1.Manager";
const QString NM_PATH = "/org/freedesktop/NetworkManager";
const QString NM_IFACE = "org.freedesktop.NetworkManager";
const QString WOKE = "the machine woke: checking the connection";
const QString CHANGED = "the network changed: checking the connection";

// Reads the names from /proc, where each entry of the task folder is a thread id. A thread that
// ends between the listing and the open is left out. Trimming drops the newline that ends comm.
QStringList thread_names() {
  QStringList names;
  for (const auto& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + task + "/comm");
    if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
  }
  return names;
}

}  // namespace

class IntegrationWakeTest : public QObject {
  Q_OBJECT

 private slots:
  // libdbus keeps the first system bus address it sees: one bus for all.
  void initTestCase() {
    bus_ = std::make_unique<velk::test::PrivateSystemBus>();
    QVERIFY(bus_->ok());
    logind_ = std::make_unique<DbusMock>(Bus::System, "logind", "org.freedesktop.login1");
    nm_ = std::make_unique<DbusMock>(Bus::System, "networkmanager", "org.freedesktop.NetworkManager");
    QVERIFY(logind_->ok());
    QVERIFY(nm_->ok());
  }

  void cleanupTestCase() {
    // The mocks go before the bus they are connected to.
    nm_.reset();
    logind_.reset();
    bus_.reset();
  }

  void init() {
    // The capture starts before the watchers, so it also covers what they log while starting.
    log_ = std::make_unique<velk::test::LogCapture>("velk_desktop=info");
    watchers_ = wake::start();
    wake::set_listeners({nudge_});
    // The watchers subscribe on their own threads.
    QTest::qWait(500);
  }

  void cleanup() {
    watchers_.reset();
    wake::set_listeners({});
    log_.reset();
    // Drains a nudge the test left pending, since nudge_ outlives the test and would make the next
    // one pass or fail wrongly.
    nudge_.take();
  }

  void resume_fires_and_suspend_does_not() {
    QVERIFY(logind_->emit_signal(LOGIN_PATH, LOGIN_IFACE, "PrepareForSleep", "b", {true}));
    // A zero of the wrong type must not be read as false: of these three signals only the last may
    // count as a resume.
    QVERIFY(logind_->emit_signal(LOGIN_PATH, LOGIN_IFACE, "PrepareForSleep", "u", {0u}));
    QVERIFY(logind_->emit_signal(LOGIN_PATH, LOGIN_IFACE, "PrepareForSleep", "b", {false}));
    QTRY_VERIFY2(nudge_.pending(), qPrintable(log_->lines().join("\n")));
    QVERIFY(nudge_.take());
    QTest::qWait(100);
    QCOMPARE(log_->count(WOKE), 1);
    QCOMPARE(log_->count(" INFO velk_desktop::wake: " + WOKE), 1);
  }

  void network_states_fire_on_change() {
    // The first 70 counts as a change, the repeated 70 does not, and 20 does, which makes two
    // lines.
    for (uint state : {70u, 70u, 20u}) {
      QVERIFY(nm_->emit_signal(NM_PATH, NM_IFACE, "StateChanged", "u", {state}));
    }
    QTRY_COMPARE(log_->count(CHANGED), 2);
    QVERIFY(nm_->emit_signal(NM_PATH, NM_IFACE, "StateChanged", "s", {QString("x")}));
    QTest::qWait(200);
    QCOMPARE(log_->count(CHANGED), 2);
    QVERIFY(nudge_.take());
  }

  void signals_from_other_senders_do_nothing() {
    auto own = bus_->connection();
    QVERIFY(own.isConnected());
    QVERIFY(velk::test::emit_own_signal(own, LOGIN_PATH, LOGIN_IFACE, "PrepareForSleep", {false}));
    QVERIFY(velk::test::emit_own_signal(own, NM_PATH, NM_IFACE, "StateChanged", {70u}));
    QTest::qWait(300);
    QCOMPARE(log_->count("checking the connection"), 0);
    QVERIFY(!nudge_.take());
    // The same signal from logind itself is logged, so the silence above was not due to watchers
    // that hear nothing.
    QVERIFY(logind_->emit_signal(LOGIN_PATH, LOGIN_IFACE, "PrepareForSleep", "b", {false}));
    QTRY_COMPARE(log_->count(WOKE), 1);
  }

  void the_threads_carry_their_names() {
    const auto names = thread_names();
    // Linux keeps 15 bytes of a thread name: "wake: " takes 6, which leaves 9 for the signal's
    // name.
    QVERIFY2(names.contains("wake: PrepareFo"), qPrintable(names.join(",")));
    QVERIFY2(names.contains("wake: StateChan"), qPrintable(names.join(",")));
  }

 private:
  std::unique_ptr<velk::test::PrivateSystemBus> bus_;
  std::unique_ptr<DbusMock> logind_;
  std::unique_ptr<DbusMock> nm_;
  std::unique_ptr<velk::test::LogCapture> log_;
  std::unique_ptr<ui::WakeWatchers> watchers_;
  Nudge nudge_;
};

QTEST_GUILESS_MAIN(IntegrationWakeTest)
#include "wake_test.moc"
