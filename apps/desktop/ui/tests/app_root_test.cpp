// The main window's root under the offscreen platform: the built root view
// against an in-process IRC server, and a first start without a server.

#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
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

// The launched client against an in-process server.
struct Launched {
  velk::irc::testing::ScriptedIrcd ircd{velk::irc::testing::ScriptedIrcd::Options{.nick = "ada"}};
  TempHome home;
  ui::Shell shell{inputs_for(home, ircd.port())};
  ui::AppViewModel* model = nullptr;

  bool launch() {
    if (!shell.launch()) return false;
    model = shell.window()->findChild<ui::AppViewModel*>();
    return model != nullptr;
  }
};

}  // namespace

class UiAppRootTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_typed_line_reaches_the_server() {
    Launched l;
    QVERIFY(l.launch());
    auto& [ircd, home, shell, model] = l;
    std::vector<ListUpdate> updates;
    model->on_list_update = [&](const ListUpdate& u) { updates.push_back(u); };
    QTRY_VERIFY_WITH_TIMEOUT(model->view().chat.connection.is_registered(), 10000);
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    QCOMPARE(accessible_name(input), QString("Message"));
    QTRY_COMPARE(model->placeholder(), QString("Pick a channel"));

    model->view().open("#dev");
    QTRY_VERIFY_WITH_TIMEOUT(received(ircd, "JOIN #dev"), 10000);
    QTRY_COMPARE(model->placeholder(), QString("Message #dev"));
    updates.clear();
    ircd.send(":bob!b@h PRIVMSG #dev :hello ada");
    QTRY_VERIFY_WITH_TIMEOUT(!updates.empty(), 10000);
    QVERIFY(std::holds_alternative<ListUpdate::Splice>(updates.back().value));
    auto* timeline = shell.window()->findChild<QQuickItem*>("messages");
    QVERIFY(timeline != nullptr);
    QTRY_VERIFY(timeline->property("count").toInt() >= 1);
    auto* rows = qobject_cast<QAbstractItemModel*>(model->rows());
    QCOMPARE(rows->data(rows->index(rows->rowCount() - 1, 0), ui::TimelineModel::TextRole).toString(),
             QString("bob: hello ada"));

    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    for (char c : std::string_view("hi there")) QTest::keyClick(shell.window(), c);
    QTest::keyClick(shell.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(received(ircd, "PRIVMSG #dev :hi there"), 10000);
    QCOMPARE(QString::fromStdString(model->view().composer->text()), QString());

    const QImage shot = shell.window()->grabWindow();
    shot.save(QStringLiteral(VELK_BINARY_DIR "/app_root.png"));
  }

  void the_window_keys_reach_the_view() {
    Launched l;
    QVERIFY(l.launch());
    auto& [ircd, home, shell, model] = l;
    AppView& view = model->view();
    QTRY_VERIFY_WITH_TIMEOUT(view.chat.connection.is_registered(), 10000);
    view.open("#ops");
    view.open("#dev");
    QTRY_VERIFY_WITH_TIMEOUT(view.chat.conversation("#ops") && view.chat.conversation("#dev"), 10000);
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    QWindow* w = shell.window();

    // Ctrl+K: the switcher, its field focused; Down moves the highlight;
    // Escape closes it and the composer has the focus again.
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(model->switcher() != nullptr);
    QVERIFY(view.switcher);
    auto* panel = shell.window()->findChild<QQuickItem*>(ui::SwitcherView::panel_id());
    QVERIFY(panel != nullptr);
    QTRY_VERIFY(w->property("activeFocusItem").value<QQuickItem*>() != input);
    QCOMPARE(view.switcher->selected(), 0u);
    QTest::keyClick(w, Qt::Key_Down);
    QCOMPARE(view.switcher->selected(), 1u);
    QTest::keyClick(w, Qt::Key_Up);
    QCOMPARE(view.switcher->selected(), 0u);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(model->switcher() == nullptr);
    QVERIFY(!view.switcher);
    QTRY_VERIFY(input->hasActiveFocus());

    // Ctrl+K, a query and Enter open the conversation.
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(model->switcher() != nullptr);
    for (char c : std::string_view("ops")) QTest::keyClick(w, c);
    QTest::keyClick(w, Qt::Key_Return);
    QTRY_VERIFY(model->switcher() == nullptr);
    QTRY_COMPARE(model->placeholder(), QString("Message #ops"));

    // Ctrl+N: the new-message view; Escape in its field dismisses it.
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(model->compose() != nullptr);
    QTRY_VERIFY(shell.window()->findChild<QQuickItem*>(ui::ComposeView::panel_id()) != nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(model->compose() == nullptr);
    QTRY_VERIFY(input->hasActiveFocus());

    // Ctrl+/ shows the shortcuts; Escape in the composer hides them first.
    QTest::keyClick(w, Qt::Key_Slash, Qt::ControlModifier);
    QVERIFY(view.shortcuts_open);
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!view.shortcuts_open);

    // Ctrl+comma opens the settings.
    QVERIFY(!model->settings_open());
    QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(model->settings_open());

    // About, which has no key, from its menu item: the prompt with the
    // version; Escape closes it.
    shell.key_router()->dispatch_from_menu(velk::desktop::keys::Action::About);
    QObject* about = nullptr;
    QTRY_VERIFY((about = shell.window()->findChild<QObject*>("about")) != nullptr);
    QTRY_VERIFY(about->property("opened").toBool());
    QCOMPARE(about->property("title").toString(), QString("velk 0.4.2"));
    shell.window()->grabWindow().save(QStringLiteral(VELK_BINARY_DIR "/app_root_about.png"));
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(shell.window()->findChild<QObject*>("about") == nullptr);

    // Ctrl+W hides the window; the connection stays.
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!w->isVisible());
    QVERIFY(view.connection().has_value());
  }

  void the_chooser_opens_for_files_and_a_cancel_shares_nothing() {
    Launched l;
    QVERIFY(l.launch());
    QVERIFY(QMetaObject::invokeMethod(l.model, "attach"));
    QObject* dialog = l.shell.window()->findChild<QObject*>("share-dialog");
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->property("fileMode").toInt(), 1);  // FileDialog.OpenFiles
    QCOMPARE(dialog->property("acceptLabel").toString(), QString("Share"));
    QPointer<QObject> gone(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(l.model->notice(), QString());
    // Dropped files take the share road; without the web service it asks
    // for a sign-in.
    QVERIFY(velk::test::find_item(l.shell.window()->contentItem(), "conversationDrop") != nullptr);
    const QList<QUrl> urls{QUrl::fromLocalFile(l.home.home() + "/a.txt"), QUrl::fromLocalFile(l.home.home() + "/b.txt")};
    QVERIFY(QMetaObject::invokeMethod(l.model, "dropFiles", Q_ARG(QList<QUrl>, urls)));
    QTRY_COMPARE(l.model->notice(), QString("Sign in to Velk to share files"));
  }

  void the_overlays_load_their_qml_when_first_opened() {
    Launched l;
    QVERIFY(l.launch());
    // A component of a type already loaded is ready at once; asking for
    // another starts loading it, so each type is asked for once.
    auto loaded = [&](const char* file) {
      const QUrl url(QStringLiteral("qrc:/qt/qml/Velk/") + QLatin1String(file));
      QQmlComponent probe(&l.shell.engine(), url, QQmlComponent::Asynchronous);
      return probe.status() == QQmlComponent::Ready;
    };
    QVERIFY(loaded("Composer.qml"));
    for (const char* file : {"PersonCardOverlay.qml", "EmojiPicker.qml", "SwitcherOverlay.qml", "ComposeOverlay.qml",
                             "PopoverOverlay.qml", "ShortcutsSheet.qml", "MessageMenu.qml", "SideMenu.qml"})
      QVERIFY2(!loaded(file), file);

    l.model->view().jump_to();
    l.model->request_redraw();
    QTRY_VERIFY(l.shell.window()->findChild<QQuickItem*>("switcher-backdrop") != nullptr);
    QTest::keyClick(l.shell.window(), Qt::Key_Escape);
    QTRY_VERIFY(l.shell.window()->findChild<QQuickItem*>("switcher-backdrop") == nullptr);
  }

  void without_a_server_the_settings_are_open() {
    TempHome home;
    ui::Shell shell(inputs_for(home, std::nullopt));
    QVERIFY(shell.launch());
    auto* model = shell.window()->findChild<ui::AppViewModel*>();
    QVERIFY(model != nullptr);
    auto* input = shell.window()->findChild<QQuickItem*>("input");
    QVERIFY(input != nullptr);
    QCOMPARE(input->metaObject()->className(), "velk::desktop::ui::TextInputItem");
    QTRY_COMPARE(model->placeholder(), QString("Choose a server in Settings to start"));
    auto* settings = velk::test::find_item(shell.window()->contentItem(), "settings");
    QVERIFY(settings != nullptr);
    QVERIFY(settings->isVisible());
  }
};

QTEST_MAIN(UiAppRootTest)
#include "app_root_test.moc"
