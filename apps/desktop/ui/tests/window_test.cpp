// launch in-process under the offscreen platform, with a temporary home and
// a really claimed listener.

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fonts.hpp"
#include "launch.hpp"
#include "support/harness.hpp"
#include "support/view_fixture.hpp"
#include "support/log_capture.hpp"
#include "velk/core/logging.hpp"

using namespace velk::desktop;
using velk::test::TempHome;

namespace {

// Launches the shell in-process and checks its fonts, window, licence dialog, error text,
// single-instance socket and exit codes. Every shell gets its own temporary home, for which this
// function claims the instance and passes on the listener; send_show then reaches the shell
// through that home's desktop.sock. Application fonts and the application object are shared by the
// whole process, so the order of the tests matters for the font ids.
LaunchInputs inputs_for(const TempHome& home, std::optional<std::string> problem = {}) {
  LaunchInputs inputs;
  inputs.settings = fallback_settings(home.home().toStdString());
  inputs.load_problem = std::move(problem);
  auto claim = instance::show_running_instance(home.home().toStdString());
  // A failed claim, or a result other than Claimed, leaves the inputs without a listener.
  if (claim && std::holds_alternative<instance::Claimed>(*claim)) {
    inputs.listener = std::move(std::get<instance::Claimed>(*claim).listener);
  }
  return inputs;
}

// Writes "show" from a real client socket; false when nobody listens.
bool send_show(const QString& home) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying one byte less than the zeroed buffer holds keeps the path terminated; a longer path
  // would be cut.
  std::strncpy(addr.sun_path, (home + "/desktop.sock").toUtf8().constData(), sizeof(addr.sun_path) - 1);
  // The send is tried only once connected. MSG_NOSIGNAL makes a closed peer an error return here
  // instead of a SIGPIPE that would end the test process.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, "show\n", 5, MSG_NOSIGNAL) == 5;
  ::close(fd);
  return ok;
}

// Returns the first match, or null. Base class names match too, so a styled button is found as
// QQuickAbstractButton, and an empty text accepts any object of the class.
QObject* find_by_class(QObject* root, const char* class_name, const QString& text = {}) {
  for (QObject* o : root->findChildren<QObject*>()) {
    if (o->inherits(class_name) && (text.isEmpty() || o->property("text").toString() == text)) return o;
  }
  return nullptr;
}

// Standard error of `fn`, captured through a temporary file.
template <class F>
QByteArray capture_stderr(F fn) {
  // Text still buffered from before must reach the real standard error, or it would end up in the
  // file.
  std::fflush(stderr);
  QTemporaryFile file;
  file.open();
  int saved = ::dup(2);
  ::dup2(file.handle(), 2);
  fn();
  // Flushed while descriptor 2 still points at the file, so that buffered output of fn is
  // captured.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The duplicated descriptor shares its offset with the file, which now stands after the last
  // write.
  file.seek(0);
  return file.readAll();
}

}  // namespace

class UiWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The style has to be set before any Qt Quick Controls are loaded.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  // First, so the faces it finds are the launch's (application fonts 0 to 2).
  void the_launch_adds_the_embedded_faces() {
    TempHome home;
    ui::Shell shell(inputs_for(home));
    QVERIFY(shell.launch());
    // Ids are handed out in the order fonts are added to the process, so these hold only while no
    // earlier test loads a font.
    for (int id : {0, 1, 2}) QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"JetBrains Mono"});
  }

  void shape_and_focus() {
    TempHome home;
    ui::Shell shell(inputs_for(home));
    QVERIFY(shell.launch());
    QQuickWindow* w = shell.window();
    QVERIFY(w != nullptr);
    QCOMPARE(w->title(), QString("velk"));
    QCOMPARE(w->size(), QSize(1200, 760));
    QCOMPARE(w->minimumSize(), QSize(760, 420));
    QVERIFY(w->isVisible());
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(w));
  }

  void fonts_load_from_memory() {
    const auto ids = ui::load_embedded_fonts();
    QCOMPARE(ids.size(), 3);
    QStringList styles;
    for (int id : ids) {
      QVERIFY(id >= 0);
      QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{"JetBrains Mono"});
    }
    const auto all = QFontDatabase::styles("JetBrains Mono");
    for (const char* style : {"Regular", "Bold", "Italic"}) QVERIFY2(all.contains(style), style);
  }

  // Run again with no system font folder (FONTCONFIG_FILE), so only the
  // embedded faces can answer.
  void fonts_resolve() {
    ui::load_embedded_fonts();
    for (auto [bold, italic] : {std::pair{false, false}, {true, false}, {false, true}}) {
      QFont font("JetBrains Mono");
      font.setBold(bold);
      font.setItalic(italic);
      // QFontInfo describes the font that was matched, not the one requested, so a fallback family
      // or a missing bold or italic face shows up here.
      QFontInfo info(font);
      QCOMPARE(info.family(), QString("JetBrains Mono"));
      QCOMPARE(info.bold(), bold);
      QCOMPARE(info.italic(), italic);
    }
  }

  void the_licence_dialog() {
    const QString text = ui::font_licence_text();
    QVERIFY(text.startsWith("Copyright 2020 The JetBrains Mono Project Authors"));
    QVERIFY(text.contains("SIL OPEN FONT LICENSE"));

    TempHome home;
    ui::Shell shell(inputs_for(home));
    QVERIFY(shell.launch());
    QVERIFY(QTest::qWaitForWindowExposed(shell.window()));
    shell.show_font_licence();
    QObject* dialog = shell.window()->findChild<QObject*>("fontLicence");
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->property("title").toString(), QString("JetBrains Mono"));
    QVERIFY(dialog->property("modal").toBool());
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject* area = dialog->findChild<QObject*>("licenceText");
    QVERIFY(area != nullptr);
    QCOMPARE(area->property("text").toString(), text);

    QObject* footer = dialog->property("footer").value<QObject*>();
    QVERIFY(footer != nullptr);
    QCOMPARE(footer->property("count").toInt(), 1);
    auto* ok = qobject_cast<QQuickItem*>(find_by_class(footer, "QQuickAbstractButton", "OK"));
    QVERIFY(ok != nullptr);
    // Closing may destroy the dialog or just hide it. The guarded pointer turns null in the first
    // case, and the check below accepts both.
    QPointer<QObject> alive(dialog);
    // The click takes window coordinates, so the button's centre is mapped out of its own item.
    QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY(alive.isNull() || !alive->property("visible").toBool());
  }

  void a_load_problem_shows_in_the_placeholder() {
    TempHome home;
    ui::Shell shell(inputs_for(home, "reading desktop.toml: a broken line"));
    QVERIFY(shell.launch());
    auto* problem = velk::test::find_item(shell.window()->contentItem(), "settings:error");
    QVERIFY(problem != nullptr);
    QCOMPARE(problem->property("text").toString(), QString("reading desktop.toml: a broken line"));
    QVERIFY(problem->isVisible());
  }

  void close_hides_and_show_brings_it_back() {
    TempHome home;
    ui::Shell shell(inputs_for(home));
    QVERIFY(shell.launch());
    QQuickWindow* w = shell.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->close();
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(shell.window() != nullptr);
    bool loop_runs = false;
    // The timer fires only if events are still delivered after the window was closed.
    QTimer::singleShot(0, [&] { loop_runs = true; });
    QTRY_VERIFY(loop_runs);

    QVERIFY(send_show(home.home()));
    QTRY_VERIFY(w->isVisible());
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(w));

    // With the window gone, one show ends the task and the next the thread.
    delete w;
    QVERIFY(send_show(home.home()));
    QTest::qWait(200);
    // The result is ignored, as the listener may or may not still accept at this point. The check
    // below sends again on each retry until connecting or sending fails.
    send_show(home.home());
    QTRY_VERIFY(!send_show(home.home()));
  }

  void a_window_that_does_not_compile() {
    TempHome home;
    QTemporaryFile qml(QDir::tempPath() + "/broken-XXXXXX.qml");
    QVERIFY(qml.open());
    qml.write("import QtQuick\nWindow { this is not qml }\n");
    qml.close();
    ui::LaunchOptions options;
    options.window_qml = QUrl::fromLocalFile(qml.fileName());
    ui::Shell shell(inputs_for(home), options);
    // Starts as true, so the false checked below can only come from launch.
    bool launched = true;
    QByteArray err = capture_stderr([&] { launched = shell.launch(); });
    QVERIFY(!launched);
    QVERIFY2(err.startsWith("velk-desktop: couldn't open the window: "), err.constData());
    QVERIFY(err.endsWith("\n"));
    // A failed launch must not leave a listener behind that still accepts connections.
    QVERIFY(!send_show(home.home()));
    // An exit requested before exec has no effect, so the code 1 has to be delivered once the loop
    // runs.
    QCOMPARE(QGuiApplication::exec(), 1);
  }

  void handlers() {
    TempHome home;
    ui::Shell shell(inputs_for(home));
    {
      velk::test::LogCapture log("velk_desktop=info");
      shell.check_for_updates();
      const QStringList lines = log.lines();
      QCOMPARE(lines.size(), 1);
      // Only the start of the message is fixed; what follows "run " is left open.
      QVERIFY2(lines[0].contains(" INFO velk_desktop::app: no updater: run "), qPrintable(lines[0]));
    }

    shell.hide();
    shell.hide_others();
    shell.show_all();
    // The quit is queued so that it happens inside the loop; called directly before exec, it could
    // be lost and the loop would not end.
    QTimer::singleShot(0, &shell, [&] { shell.quit(); });
    QCOMPARE(QGuiApplication::exec(), 0);
  }
};

QTEST_MAIN(UiWindowTest)
#include "window_test.moc"
