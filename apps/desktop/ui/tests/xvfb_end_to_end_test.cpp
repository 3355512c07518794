// The real program under Xvfb against Debian's inspircd, driven as a user
// drives it: real clicks and keys through XTEST, and the window read
// through the accessibility tree over the accessibility bus. It joins a
// channel, shows a line from another client and sends one back, copies a
// drag across the two rows to the X clipboard, and opens and closes the
// overlays with the keys. Against a scripted server, a history batch that
// arrives under a selection ends it.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/harness.hpp"
#include "support/inspircd.hpp"
#include "support/raw_client.hpp"
#include "support/scripted_server.hpp"

using velk::test::Child;
using velk::test::RawClient;
using velk::test::TempHome;
using namespace std::chrono_literals;

// One accessible object: the bus name that serves it and its path.
struct AtspiRef {
  QString service;
  QDBusObjectPath path;
};
Q_DECLARE_METATYPE(AtspiRef)
Q_DECLARE_METATYPE(QList<AtspiRef>)

QDBusArgument& operator<<(QDBusArgument& arg, const AtspiRef& ref) {
  arg.beginStructure();
  arg << ref.service << ref.path;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, AtspiRef& ref) {
  arg.beginStructure();
  arg >> ref.service >> ref.path;
  arg.endStructure();
  return arg;
}

namespace {

constexpr auto ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr auto ROOT = "/org/a11y/atspi/accessible/root";

// The accessibility bus of the session, as assistive technology reaches it.
class AtspiBus {
 public:
  AtspiBus() : bus_(QStringLiteral("e2e-a11y")) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    QDBusConnection c = QDBusConnection::connectToBus(reply.arguments().first().toString(), bus_);
    if (c.isConnected()) connected_ = true;
  }
  ~AtspiBus() { QDBusConnection::disconnectFromBus(bus_); }

  [[nodiscard]] bool ok() const { return connected_; }

  QString name(const AtspiRef& ref) const {
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString(ACCESSIBLE) << QString("Name");
    QDBusMessage reply = connection().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
  }

  QList<AtspiRef> children(const AtspiRef& ref) const {
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), ACCESSIBLE, "GetChildren");
    QDBusMessage reply = connection().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qdbus_cast<QList<AtspiRef>>(reply.arguments().first());
  }

  QString role(const AtspiRef& ref) const {
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), ACCESSIBLE, "GetRoleName");
    QDBusMessage reply = connection().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
  }

  // The names of every object under `from`, itself included.
  QStringList names(const AtspiRef& from, int depth = 0) const {
    if (depth > 40) return {};
    QStringList out{name(from)};
    for (const AtspiRef& c : children(from)) out += names(c, depth + 1);
    return out;
  }

  // On the screen, in pixels.
  QRect extents(const AtspiRef& ref) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(ref.service, ref.path.path(), "org.a11y.atspi.Component", "GetExtents");
    call << 0u;
    QDBusMessage reply = connection().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return {x, y, w, h};
  }

  // The roots of the applications on the bus: those the registry holds,
  // else every connection that serves a root.
  QList<AtspiRef> applications() const {
    QList<AtspiRef> apps = children({"org.a11y.atspi.Registry", QDBusObjectPath(ROOT)});
    if (!apps.isEmpty()) return apps;
    for (const QString& n : connection().interface()->registeredServiceNames().value()) {
      if (n.startsWith(':')) apps.append({n, QDBusObjectPath(ROOT)});
    }
    return apps;
  }

  // Depth first under `from`, the first object `match` takes.
  std::optional<AtspiRef> find(const AtspiRef& from, const std::function<bool(const AtspiRef&, const QString&)>& match,
                               int depth = 0) const {
    if (depth > 40) return std::nullopt;
    if (match(from, name(from))) return from;
    for (const AtspiRef& c : children(from)) {
      if (auto found = find(c, match, depth + 1)) return found;
    }
    return std::nullopt;
  }

  // The tree as indented names, for a failure's message.
  QString dump(const AtspiRef& from, int depth = 0) const {
    if (depth > 40) return {};
    QString out = QString(depth * 2, ' ') + from.service + from.path.path() + " " + name(from) + "\n";
    for (const AtspiRef& c : children(from)) out += dump(c, depth + 1);
    return out;
  }
  QString dump_all() const {
    QString out;
    for (const AtspiRef& app : applications()) out += dump(app);
    return out;
  }

  std::optional<AtspiRef> find_anywhere(const std::function<bool(const AtspiRef&, const QString&)>& match) const {
    for (const AtspiRef& app : applications()) {
      if (auto found = find(app, match)) return found;
    }
    return std::nullopt;
  }

 private:
  [[nodiscard]] QDBusConnection connection() const { return QDBusConnection(bus_); }
  QString bus_;
  bool connected_ = false;
};

std::function<bool(const AtspiRef&, const QString&)> named(const QString& wanted) {
  return [wanted](const AtspiRef&, const QString& n) { return n == wanted; };
}

// Waits for an object, running the event loop; none after the guard.
std::optional<AtspiRef> wait_for(const std::function<std::optional<AtspiRef>()>& look,
                                 std::chrono::milliseconds guard = 30s) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < end) {
    if (auto found = look()) return found;
    QTest::qWait(200);
  }
  return std::nullopt;
}

// Real input through the X server.
bool xtest(const QStringList& args) {
  QProcess p;
  p.start("/usr/bin/python3", QStringList{QStringLiteral(VELK_SOURCE_DIR "/apps/desktop/ui/tests/support/xtest.py")} + args);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool click_at(const QRect& r) {
  const QPoint c = r.center();
  return xtest({"click", QString::number(c.x()), QString::number(c.y())});
}

bool type_line(const QString& text) { return xtest({"type", text + "\n"}); }

bool key(const QString& combo) { return xtest({"key", combo}); }

// The X clipboard as another client sees it, once it reads `wanted`; the
// last text read after the guard.
QString clipboard_once(const QString& wanted, std::chrono::milliseconds guard = 20s) {
  const auto end = std::chrono::steady_clock::now() + guard;
  QString text;
  while (std::chrono::steady_clock::now() < end) {
    text = QGuiApplication::clipboard()->text();
    if (text == wanted) break;
    QTest::qWait(200);
  }
  return text;
}

// A home that reaches the server on the loopback port as "ana".
bool write_home(const TempHome& home, std::uint16_t port) {
  if (!QDir().mkpath(home.home())) return false;
  QFile config(home.home() + "/config.toml");
  QFile desktop(home.home() + "/desktop.toml");
  if (!config.open(QIODevice::WriteOnly) || !desktop.open(QIODevice::WriteOnly)) return false;
  config.write(QStringLiteral("[server]\nhost = \"127.0.0.1\"\nport = %1\ntls = false\n").arg(port).toUtf8());
  desktop.write("nick = \"ana\"\n");
  return true;
}

// The real program in `home`, with its accessibility bridge on.
QProcessEnvironment client_env(const TempHome& home) {
  QProcessEnvironment env = velk::test::env_with_home(home.home());
  env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  return env;
}

// Once the client registered (the empty pane asks for a channel), a click
// on the composer, then "/join #e2e" and Enter. Empty, or what went wrong.
QString join_e2e(const AtspiBus& a11y, Child& app) {
  auto composer = wait_for([&] { return a11y.find_anywhere(named("Message")); });
  if (!composer) return a11y.dump_all() + app.err();
  const QRect field = a11y.extents(*composer);
  if (field.width() <= 0 || field.height() <= 0) return "the composer has no extents";
  if (!wait_for([&] { return a11y.find_anywhere(named("Pick a channel on the left, or /join one.")); }))
    return "never registered";
  if (!click_at(field) || !type_line("/join #e2e")) return "no input";
  return {};
}

// A row's text in the "messages" log, once it is there.
std::optional<AtspiRef> log_text(const AtspiBus& a11y, const QString& wanted) {
  return wait_for([&]() -> std::optional<AtspiRef> {
    auto log = a11y.find_anywhere(named("messages"));
    return log ? a11y.find(*log, named(wanted)) : std::nullopt;
  });
}

}  // namespace

class UiXvfbEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qDBusRegisterMetaType<AtspiRef>();
    qDBusRegisterMetaType<QList<AtspiRef>>();
  }

  void join_see_and_send_in_the_real_client() {
    // 1. The server, and a home naming its plain port; the nick is the
    // client's own setting.
    velk::irc::testing::Inspircd ircd;
    TempHome home;
    QVERIFY(write_home(home, ircd.port()));

    // 2. The real program, with its accessibility bridge on.
    Child app(client_env(home));
    QVERIFY(app.running());
    AtspiBus a11y;
    QVERIFY2(a11y.ok(), "no accessibility bus");

    // 3. A click on the composer, then "/join #e2e" and Enter.
    const QString joined = join_e2e(a11y, app);
    QVERIFY2(joined.isEmpty(), qPrintable(joined));

    // 4. Bob joins and speaks; the row shows in the "messages" log.
    RawClient bob(ircd.port());
    QVERIFY(bob.ok());
    QVERIFY(bob.register_and_join("bob", "#e2e"));
    bool ana_in = false;
    for (int i = 0; i < 100 && !ana_in; ++i) {
      bob.send("NAMES #e2e");
      const auto names = bob.read_until(" 353 ");
      ana_in = names && names->find("ana") != std::string::npos;
      if (!ana_in) QTest::qWait(200);
    }
    QVERIFY2(ana_in, "ana never joined #e2e");
    bob.send("PRIVMSG #e2e :hello from bob");
    const auto in_log = [&]() -> std::optional<AtspiRef> {
      auto log = a11y.find_anywhere([](const AtspiRef&, const QString& n) { return n.compare("messages", Qt::CaseInsensitive) == 0; });
      if (!log) return std::nullopt;
      return a11y.find(*log, [](const AtspiRef&, const QString& n) {
        return n == "hello from bob" || n == "bob: hello from bob";
      });
    };
    if (!wait_for(in_log)) {
      QFile tree(QStringLiteral(VELK_BINARY_DIR "/e2e-tree.txt"));
      if (tree.open(QIODevice::WriteOnly)) tree.write(a11y.dump_all().toUtf8());
      QFAIL("no row \"hello from bob\" in the messages log; the tree is in e2e-tree.txt");
    }

    // 5. "hi from ana" and Enter; bob gets it.
    QVERIFY(type_line("hi from ana"));
    const auto got = bob.read_until("PRIVMSG #e2e");
    QVERIFY(got);
    QVERIFY2(got->ends_with("PRIVMSG #e2e :hi from ana"), got->c_str());

    // 6. The header names the channel and both members.
    const auto header = [&]() -> std::optional<AtspiRef> {
      return a11y.find_anywhere([&](const AtspiRef& ref, const QString& n) {
        return n == "#e2e" && a11y.names(ref).contains("2 members");
      });
    };
    QVERIFY2(wait_for(header), qPrintable(a11y.dump_all()));

    // 7. A real drag from the start of bob's line past the end of ana's, and
    // Ctrl+C: exactly those two lines on the X clipboard.
    const auto text_of = [&](const QString& wanted) { return log_text(a11y, wanted); };
    const auto bob_text = text_of("hello from bob");
    const auto ana_text = text_of("hi from ana");
    QVERIFY2(bob_text && ana_text, qPrintable(a11y.dump_all()));
    const QRect from = a11y.extents(*bob_text);
    const QRect to = a11y.extents(*ana_text);
    QVERIFY2(from.height() > 0 && to.height() > 0 && to.top() > from.top(), "the rows have no extents");
    QVERIFY(xtest({"drag", QString::number(from.left() + 1), QString::number(from.center().y()),
                   QString::number(to.right() - 2), QString::number(to.center().y())}));
    QVERIFY(key("ctrl+c"));
    QCOMPARE(clipboard_once("hello from bob\nhi from ana"), QStringLiteral("hello from bob\nhi from ana"));
    QVERIFY(QDir().mkpath(QStringLiteral(VELK_BINARY_DIR "/screenshots")));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(VELK_BINARY_DIR "/screenshots/e2e-selection.png"));

    // 8. The message menu over bob's row, then Ctrl+/ over it: the sheet's
    // key caps read the Linux way; Escape closes the menu first, then the
    // sheet.
    QVERIFY(xtest({"click", QString::number(from.center().x()), QString::number(from.center().y()), "3"}));
    const auto menu = [&]() -> std::optional<AtspiRef> {
      return a11y.find_anywhere([&](const AtspiRef& ref, const QString& n) {
        return n == "Message" && a11y.role(ref) == "popup menu";
      });
    };
    QVERIFY2(wait_for(menu), qPrintable(a11y.dump_all()));
    QVERIFY(key("ctrl+slash"));
    const auto sheet = [&] { return a11y.find_anywhere(named("Keyboard shortcuts")); };
    const auto shown = wait_for(sheet);
    QVERIFY2(shown, qPrintable(a11y.dump_all()));
    const QStringList in_sheet = a11y.names(*shown);
    QVERIFY2(in_sheet.contains("Ctrl") && in_sheet.contains("Show or hide details Ctrl+Shift+I"),
             qPrintable(in_sheet.join('\n')));
    for (const QString& n : in_sheet) {
      for (const QChar symbol : {QChar(0x2318), QChar(0x21E7), QChar(0x2325), QChar(0x2303)})
        QVERIFY2(!n.contains(symbol), qPrintable(n));
    }
    const auto gone = [&](const std::function<std::optional<AtspiRef>()>& look) {
      return wait_for([&]() -> std::optional<AtspiRef> {
        return look() ? std::nullopt : std::optional<AtspiRef>(AtspiRef{});
      }).has_value();
    };
    QVERIFY(key("Escape"));
    QVERIFY2(gone(menu), "Escape left the message menu open");
    QVERIFY2(sheet(), "Escape closed the sheet before the menu");
    QVERIFY(key("Escape"));
    QVERIFY2(gone(sheet), "the second Escape left the sheet open");

    // 9. The screen for review.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(VELK_BINARY_DIR "/screenshots/e2e-main-window.png"));
  }

  void a_history_batch_ends_the_selection_in_the_real_client() {
    // Two lines of #e2e's history, fetched when the client joins.
    velk::irc::testing::ScriptedIrcd ircd;
    ircd.set_members("#e2e", {"@bob"});
    using velk::irc::testing::history_time;
    ircd.add_history("#e2e", {"m1", history_time(100), "bob!u@h", "PRIVMSG", "#e2e", "first from bob", ""});
    ircd.add_history("#e2e", {"m2", history_time(110), "bob!u@h", "PRIVMSG", "#e2e", "second from bob", ""});
    TempHome home;
    QVERIFY(write_home(home, ircd.port()));
    Child app(client_env(home));
    QVERIFY(app.running());
    AtspiBus a11y;
    QVERIFY2(a11y.ok(), "no accessibility bus");
    const QString joined = join_e2e(a11y, app);
    QVERIFY2(joined.isEmpty(), qPrintable(joined));
    const auto text_of = [&](const QString& wanted) { return log_text(a11y, wanted); };
    const auto first = text_of("first from bob");
    const auto second = text_of("second from bob");
    QVERIFY2(first && second, qPrintable(a11y.dump_all()));

    // A drag over both lines, copied.
    QRect from = a11y.extents(*first);
    QRect to = a11y.extents(*second);
    QVERIFY2(from.height() > 0 && to.top() > from.top(), "the rows have no extents");
    QVERIFY(xtest({"drag", QString::number(from.left() + 1), QString::number(from.center().y()),
                   QString::number(to.right() - 2), QString::number(to.center().y())}));
    QVERIFY(key("ctrl+c"));
    QCOMPARE(clipboard_once("first from bob\nsecond from bob"), QStringLiteral("first from bob\nsecond from bob"));

    // An older line arrives above the selected ones.
    ircd.send(":srv BATCH +h1 chathistory #e2e");
    ircd.send("@batch=h1;msgid=m0;time=" + history_time(50) + " :cy!u@h PRIVMSG #e2e :older from cy");
    ircd.send(":srv BATCH -h1");
    QVERIFY2(text_of("older from cy"), qPrintable(a11y.dump_all()));

    // Ctrl+C now copies nothing. The copy of a one-row drag after it shows
    // the key was handled: it is the one change of the clipboard's owner.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QCOMPARE(clipboard_once("before"), QStringLiteral("before"));
    int owners = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&owners] { ++owners; });
    QVERIFY(key("ctrl+c"));
    const auto again = text_of("second from bob");
    QVERIFY(again);
    to = a11y.extents(*again);
    QVERIFY(xtest({"drag", QString::number(to.left() + 1), QString::number(to.center().y()),
                   QString::number(to.right() - 2), QString::number(to.center().y())}));
    QVERIFY(key("ctrl+c"));
    QCOMPARE(clipboard_once("second from bob"), QStringLiteral("second from bob"));
    QCOMPARE(owners, 1);
  }
};

QTEST_MAIN(UiXvfbEndToEndTest)
#include "xvfb_end_to_end_test.moc"
