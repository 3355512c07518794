// The built program started as a child process, each row with a fresh home.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include "support/harness.hpp"

using velk::test::Child;
using velk::test::TempHome;

namespace {

// A piece of a log line the tests use as the sign that the program is up. It is logged at info
// level, as the filter rows show: warn hides it and info lets it through.
const QString NOT_HEARING = QStringLiteral("not hearing");

// Starts from this process's environment, so the log and colour variables of whoever runs the
// tests are removed; otherwise the "unset" rows would not really be unset.
QProcessEnvironment base_env(const TempHome& home) {
  auto env = velk::test::env_with_home(home.home());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("SPDLOG_LEVEL");
  env.remove("NO_COLOR");
  return env;
}

// Connecting proves a listener, which the file alone does not: a socket file can remain after its
// process has gone. The connection closes on return.
bool socket_answers(const QString& home) {
  QLocalSocket socket;
  socket.connectToServer(home + "/desktop.sock");
  return socket.waitForConnected(2000);
}

// Waits until the child's socket takes connections.
bool wait_claimed(const QString& home) {
  // 200 rounds with 50 ms pauses give about 10 seconds, plus up to 2 seconds for each connection
  // attempt that gets no answer.
  for (int i = 0; i < 200; ++i) {
    if (QFile::exists(home + "/desktop.sock") && socket_answers(home)) return true;
    QTest::qWait(50);
  }
  return false;
}

}  // namespace

class UiStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void a_second_start_hands_over_and_exits_0() {
    TempHome home;
    Child a(base_env(home));
    QVERIFY(a.wait_for_stdout(NOT_HEARING));
    // The first program must own the socket before the second starts, or the second could claim it
    // and keep running.
    QVERIFY(wait_claimed(home.home()));

    auto env = velk::test::env_with_home(home.home());
    // The second program gets no platform and no display, so the handover has to work without a
    // window of its own.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    Child b(env);
    auto code = b.wait_exit();
    QVERIFY(code.has_value());
    QCOMPARE(*code, 0);
    // Compares the whole of standard error, so one extra line fails the test too.
    QCOMPARE(b.err(), QByteArray("velk-desktop: already running; brought it to the front\n"));
    QVERIFY(!b.out().contains("qt."));
    QVERIFY(a.running());
  }

  void a_broken_desktop_toml_logs_its_chain_and_starts() {
    TempHome home;
    // The folder must exist before the file can be written into it.
    QDir().mkpath(home.home());
    QFile file(home.home() + "/desktop.toml");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second equals sign is not a value, so the TOML parser rejects the line.
    file.write("nick = = \"broken\"\n");
    file.close();
    auto env = base_env(home);
    // Without colour codes the level and the target stand next to each other, so the plain text
    // searched for below can match.
    env.insert("NO_COLOR", "1");
    Child c(env);
    // The settings load beside the window's construction, so their line may
    // come after the watchers' lines.
    QVERIFY(c.wait_for_stdout(NOT_HEARING));
    QVERIFY(c.wait_for_stdout(QStringLiteral("ERROR velk_desktop: ")));
    QVERIFY(wait_claimed(home.home()));
    // out() returns everything since the start, so lines read during the waits above are included.
    const auto lines = QString::fromUtf8(c.out()).split('\n');
    int errors = 0;
    for (const auto& line : lines) {
      if (line.contains("ERROR velk_desktop: ")) {
        ++errors;
        QVERIFY2(line.contains("desktop.toml"), qPrintable(line));
        // The prefix "ERROR velk_desktop: " holds one separator, so a second one shows a cause
        // following the message, as in "ERROR velk_desktop: a: b".
        QVERIFY2(line.count(": ") >= 2, qPrintable(line));  // the chain
      }
    }
    QCOMPARE(errors, 1);
    QVERIFY(c.running());
  }

  // An empty NO_COLOR counts like an unset one: both keep the colours, and "1" turns them off.
  void colour_follows_no_color_data() {
    QTest::addColumn<QString>("no_color");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("unset") << QString() << true << true;
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("1") << QString("1") << false << false;
  }
  void colour_follows_no_color() {
    QFETCH(QString, no_color);
    QFETCH(bool, unset);
    QFETCH(bool, coloured);
    TempHome home;
    auto env = base_env(home);
    // base_env removed the variable, so skipping the insert leaves it unset, while inserting an
    // empty string sets it to nothing.
    if (!unset) env.insert("NO_COLOR", no_color);
    Child c(env);
    QVERIFY(c.wait_for_stdout(NOT_HEARING));
    QCOMPARE(c.out().contains("\x1b["), coloured);
  }

  // Each row says whether the info line gets through. Unset, empty and malformed filters all let
  // it pass; a valid warn hides it, unless a longer target such as velk_desktop::wake::linux
  // allows info again.
  void the_log_filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<bool>("hears");
    QTest::newRow("unset") << QString() << true << true;
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("bad level") << QString("velk_desktop=loud") << false << true;
    QTest::newRow("empty target") << QString("velk_desktop=info,=") << false << true;
    QTest::newRow("warn") << QString("velk_desktop=warn") << false << false;
    QTest::newRow("longest match") << QString("velk_desktop=warn,velk_desktop::wake::linux=info") << false << true;
  }
  void the_log_filter() {
    QFETCH(QString, filter);
    QFETCH(bool, unset);
    QFETCH(bool, hears);
    TempHome home;
    auto env = base_env(home);
    if (!unset) env.insert("SPDLOG_LEVEL", filter);
    Child c(env);
    if (hears) {
      QVERIFY(c.wait_for_stdout(NOT_HEARING));
    } else {
      // A line that should stay away can't be waited for, so the socket serves as the sign of a
      // started program.
      QVERIFY(wait_claimed(home.home()));
      QTest::qWait(1500);  // past the watchers' start
      QVERIFY(!QString::fromUtf8(c.out()).contains(NOT_HEARING));
    }
    // Holds for every row: no filter here, broken or not, brings out debug lines.
    QVERIFY(!c.out().contains("DEBUG"));
    QVERIFY2(!c.err().contains("SPDLOG") && !c.err().contains("ignoring"), c.err().constData());
  }

  void a_home_under_a_regular_file_starts_without_a_listener() {
    TempHome home;
    // A regular file in the middle of the path, so no folder can be created below it, whatever the
    // user's rights.
    QFile file(home.root() + "/plain");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto env = base_env(home);
    // Replaces the home that base_env set.
    env.insert("REDO_VURO", home.root() + "/plain/home");
    Child c(env);
    QVERIFY(c.wait_for_stdout(NOT_HEARING));
    QVERIFY(QString::fromUtf8(c.out()).contains("WARN velk_desktop: can't tell whether velk runs already: ") ||
            QString::fromUtf8(c.out()).contains("can't tell whether velk runs already: "));
    QVERIFY(c.running());
  }

  void no_home_variable_stops_the_start() {
    TempHome home;
    auto env = base_env(home);
    // Both are removed because either could supply a home; the error text names the two.
    env.remove("REDO_VURO");
    env.remove("HOME");
    Child c(env);
    auto code = c.wait_exit();
    QVERIFY(code.has_value());
    // An abort counts as well as a non-zero code, because exitCode() means nothing after a crash.
    QVERIFY(c.exit_status() == QProcess::CrashExit || *code != 0);
    QVERIFY(c.err().contains("HOME or REDO_VURO must be set"));
    QVERIFY(!c.out().contains(NOT_HEARING.toUtf8()));
  }
};

// The windows belong to the child processes, so this one needs only a core application, and no
// display.
QTEST_GUILESS_MAIN(UiStartupTest)
#include "startup_test.moc"
