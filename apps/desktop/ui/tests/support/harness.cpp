/*
 * Runs helper processes for the tests and talks to them with deadlines, so a hung child makes a
 * wait fail instead of blocking. A child's output is gathered piece by piece and searched as a
 * whole. The private bus exports its address through the environment, where bus_connection reads
 * it, so it has to exist before a mock on the system bus is made. Constructors do not throw on a
 * failed start; ok() of the bus and the mock reports it, and a child that did not start is simply
 * not running.
 */
#include "support/harness.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <cstdlib>

namespace velk::test {

namespace {

// Handles pending events for at most ms, then sleeps ms, so a polling loop neither starves Qt nor
// spins.
void pump(int ms) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  QThread::msleep(ms);
}

}  // namespace

TempHome::TempHome() { dir_.setAutoRemove(true); }

QProcessEnvironment env_with_home(const QString& home) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("REDO_VURO", home);
  return env;
}

Child::Child(QProcessEnvironment env, QString program, QStringList args) {
  proc_.setProcessEnvironment(env);
  proc_.start(program, args);
  // The result is not kept: after a failed start the state is NotRunning, and wait_for_stdout
  // returns false without using up its guard time.
  proc_.waitForStarted(10000);
}

// Waits after the kill so that the process is gone before a TempHome declared earlier in the test
// removes its folder.
Child::~Child() {
  if (proc_.state() != QProcess::NotRunning) {
    proc_.kill();
    proc_.waitForFinished(5000);
  }
}

QByteArray Child::out() {
  // Reading empties QProcess's buffer, so the pieces are added up; a text split over two reads is
  // still found.
  out_ += proc_.readAllStandardOutput();
  return out_;
}

QByteArray Child::err() {
  err_ += proc_.readAllStandardError();
  return err_;
}

// Searches everything since the start, so a line that came before the call counts and waits may be
// made in any order.
bool Child::wait_for_stdout(const QString& needle, std::chrono::milliseconds guard) {
  QDeadlineTimer deadline(guard.count());
  while (!deadline.hasExpired()) {
    if (QString::fromUtf8(out()).contains(needle)) return true;
    // Reads once more after the exit, to catch output that arrived between the search above and
    // the end of the process.
    if (proc_.state() == QProcess::NotRunning) return QString::fromUtf8(out()).contains(needle);
    proc_.waitForReadyRead(50);
  }
  return false;
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds guard) {
  // waitForFinished also returns false for a process that has already ended, so the state decides;
  // none is returned only while it still runs.
  if (!proc_.waitForFinished(static_cast<int>(guard.count())) && proc_.state() != QProcess::NotRunning) {
    return std::nullopt;
  }
  // Collects what was written just before the exit.
  out();
  err();
  return proc_.exitCode();
}

PrivateSystemBus::PrivateSystemBus() {
  // Without forking, the daemon stays this object's child and can be stopped by the destructor; it
  // prints its address on standard output.
  daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
  if (!daemon_.waitForStarted(10000)) return;
  QDeadlineTimer deadline(10000);
  QByteArray line;
  // The address may arrive in pieces, so reading goes on until the line is complete.
  while (!deadline.hasExpired() && !line.contains('\n')) {
    daemon_.waitForReadyRead(100);
    line += daemon_.readAllStandardOutput();
  }
  address_ = QString::fromUtf8(line).trimmed();
  if (address_.isEmpty()) return;
  previous_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
  // Qt keeps connections by name, so a fresh name prevents picking up one that belongs to an
  // earlier bus.
  name_ = "test-system-" + QUuid::createUuid().toString(QUuid::Id128);
}

PrivateSystemBus::~PrivateSystemBus() {
  // The client side is closed before its daemon is stopped.
  if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
  if (!address_.isEmpty()) qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous_);
  daemon_.terminate();
  if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

QDBusConnection PrivateSystemBus::connection() const {
  // The first call connects; later ones get the same connection back, because the name is already
  // known to Qt.
  return QDBusConnection::connectToBus(address_, name_);
}

QDBusConnection bus_connection(Bus bus, const QString& name) {
  if (bus == Bus::Session) return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  // Read at each call, so it follows the private bus that is alive at that moment.
  return QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")), name);
}

DbusMock::DbusMock(Bus bus, const QString& templ, const QString& well_known_name, const QString& parameters)
    : connection_(bus_connection(bus, "mock-client-" + QUuid::createUuid().toString(QUuid::Id128))),
      name_(well_known_name) {
  QStringList args{"-m", "dbusmock"};
  if (bus == Bus::System) args << "--system";
  args << "--template" << templ;
  if (!parameters.isEmpty()) args << "--parameters" << parameters;
  // Python's errors go straight to the test's own output, which shows why a template did not load.
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.start("/usr/bin/python3", args);
  if (!proc_.waitForStarted(10000) || !connection_.isConnected()) return;
  QDeadlineTimer deadline(20000);
  // Ends early when Python exits, for instance on an unknown template, instead of waiting the full
  // 20 seconds.
  while (!deadline.hasExpired() && proc_.state() == QProcess::Running) {
    if (connection_.interface()->isServiceRegistered(name_)) {
      ready_ = true;
      return;
    }
    // Events must be handled here, or the process state tested by the loop would not change when
    // Python exits.
    pump(20);
  }
}

DbusMock::~DbusMock() {
  proc_.terminate();
  if (!proc_.waitForFinished(5000)) proc_.kill();
  QDBusConnection::disconnectFromBus(connection_.name());
}

QDBusMessage DbusMock::mock_call(const QString& path, const QString& method, const QVariantList& args) {
  auto msg = QDBusMessage::createMethodCall(name_, path, "org.freedesktop.DBus.Mock", method);
  msg.setArguments(args);
  // Blocks for up to 10 seconds; a failure comes back as an error message, so callers check the
  // reply's type.
  return connection_.call(msg, QDBus::Block, 10000);
}

QDBusMessage DbusMock::method_calls(const QString& path, const QString& method) {
  return mock_call(path, "GetMethodCalls", {method});
}

// Unpacks an array of (time, arguments) structures. Two recorded calls, (1, ["a"]) and (2, []),
// give [["a"], []]: a call without arguments keeps its place as an empty list.
QList<QVariantList> DbusMock::call_args(const QString& path, const QString& method) {
  QList<QVariantList> out;
  QDBusMessage reply = method_calls(path, method);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
      !reply.arguments().at(0).canConvert<QDBusArgument>()) {
    qWarning() << "GetMethodCalls:" << reply.errorMessage() << reply.arguments();
    return out;
  }
  const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    qulonglong when = 0;
    arg.beginStructure();
    // The time is dropped but has to be read, as the arguments come after it in the structure.
    arg >> when;
    QVariantList args;
    arg.beginArray();
    while (!arg.atEnd()) {
      QDBusVariant v;
      arg >> v;
      // Each argument travels inside a D-Bus variant; callers get the plain value.
      args << v.variant();
    }
    arg.endArray();
    arg.endStructure();
    out << args;
  }
  arg.endArray();
  return out;
}

bool DbusMock::emit_signal(const QString& path, const QString& interface, const QString& member,
                           const QString& signature, const QVariantList& args) {
  // The list is wrapped in a QVariant so that it stays one argument, the fourth, instead of being
  // spread over several.
  auto reply = mock_call(path, "EmitSignal", {interface, member, signature, QVariant(args)});
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool emit_own_signal(QDBusConnection connection, const QString& path, const QString& interface,
                     const QString& member, const QVariantList& args) {
  auto msg = QDBusMessage::createSignal(path, interface, member);
  msg.setArguments(args);
  // Only queues the message; true does not mean that anyone received it.
  return connection.send(msg);
}

}  // namespace velk::test
