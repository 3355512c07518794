#pragma once

// Test support for the Qt layer: temporary homes, a runner for the built
// program, a private "system" bus, dbusmock services and D-Bus helpers.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>

namespace velk::test {

// A temporary folder with a home inside it ("home", not created).
class TempHome {
 public:
  TempHome();
  [[nodiscard]] QString root() const { return dir_.path(); }
  [[nodiscard]] QString home() const { return dir_.path() + "/home"; }

 private:
  QTemporaryDir dir_;
};

// The built velk-desktop (or another program) as a child process with
// captured output; killed at destruction.
class Child {
 public:
  explicit Child(QProcessEnvironment env, QString program = QStringLiteral(VELK_DESKTOP_BINARY),
                 QStringList args = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for a line of standard output containing `needle`.
  bool wait_for_stdout(const QString& needle, std::chrono::milliseconds guard = std::chrono::seconds(20));
  // Waits for the exit; none when it still runs after the guard time.
  std::optional<int> wait_exit(std::chrono::milliseconds guard = std::chrono::seconds(20));
  [[nodiscard]] bool running() const { return proc_.state() != QProcess::NotRunning; }
  [[nodiscard]] QProcess::ExitStatus exit_status() const { return proc_.exitStatus(); }
  QByteArray out();
  QByteArray err();

 private:
  QProcess proc_;
  QByteArray out_;
  QByteArray err_;
};

// The environment of a started program: this process's, with the home set.
QProcessEnvironment env_with_home(const QString& home);

// A second dbus-daemon used as the system bus; its address is exported as
// DBUS_SYSTEM_BUS_ADDRESS while it lives.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  [[nodiscard]] bool ok() const { return !address_.isEmpty(); }
  [[nodiscard]] QString address() const { return address_; }
  // A connection of the test's own to that bus.
  [[nodiscard]] QDBusConnection connection() const;

 private:
  QProcess daemon_;
  QString address_;
  QByteArray previous_;
  QString name_;
};

enum class Bus { Session, System };

// `python3 -m dbusmock --template <name>` on a bus; ready once the template's
// name has an owner; stopped at destruction.
class DbusMock {
 public:
  DbusMock(Bus bus, const QString& templ, const QString& well_known_name, const QString& parameters = {});
  ~DbusMock();
  [[nodiscard]] bool ok() const { return ready_; }
  // A call to org.freedesktop.DBus.Mock on `path`.
  QDBusMessage mock_call(const QString& path, const QString& method, const QVariantList& args);
  // The calls of `method` the mock recorded on `path`: (time, args).
  QDBusMessage method_calls(const QString& path, const QString& method);
  // The same, each call's arguments; empty (with a warning) when the mock
  // did not answer.
  QList<QVariantList> call_args(const QString& path, const QString& method);
  // EmitSignal on the mock's object: the signal comes from the mock's name.
  bool emit_signal(const QString& path, const QString& interface, const QString& member,
                   const QString& signature, const QVariantList& args);

 private:
  QDBusConnection connection_;
  QString name_;
  QProcess proc_;
  bool ready_ = false;
};

QDBusConnection bus_connection(Bus bus, const QString& name);

// Emits a signal from the test's own connection (not the owner of any name).
bool emit_own_signal(QDBusConnection connection, const QString& path, const QString& interface,
                     const QString& member, const QVariantList& args);

}  // namespace velk::test
