// Real key presses and menu clicks through the launched window's key router,
// against a recording root target.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "key_context.hpp"
#include "launch.hpp"
#include "menu_bar.hpp"
#include "support/harness.hpp"
#include "support/key_fixture.hpp"
#include "support/log_capture.hpp"
#include "velk/desktop/input/keys.hpp"
#include "velk/desktop/keys/bindings.hpp"
#include "velk/desktop/pickers/keys.hpp"

using namespace velk::desktop;
using keys::Action;
using velk::test::KeyFixture;

namespace {

// Sends real key and mouse events to a window and compares the actions that arrive at the
// recording targets for the root, the switcher and the composer. Apart from the slot that builds a
// menu bar on a window never shown, each test slot launches its own KeyFixture, so no recorded
// action carries over to another slot. Within a slot the lists keep growing, so they are cleared
// before a new group of keys. Items are found by a depth-first walk over visual children, which
// yields the first match or null.
QQuickItem* find_item(QQuickItem* under, const QString& object_name) {
  if (under->objectName() == object_name) return under;
  for (QQuickItem* child : under->childItems()) {
    if (QQuickItem* found = find_item(child, object_name)) return found;
  }
  return nullptr;
}

// A failed check in here leaves only this helper, and the calling slot runs on with the failure
// recorded. The centre is worked out after the waits, because an item's place may still change
// while its menu is being laid out. For an item 100 wide and 20 high it is the point (50, 10),
// mapped to the scene coordinates that mouseClick expects.
void click(QQuickWindow* window, QQuickItem* item) {
  QVERIFY(item != nullptr);
  // A menu just opened is laid out on the next frame.
  QTRY_VERIFY(item->isVisible() && item->width() > 0);
  QTest::qWait(50);
  QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

}  // namespace

class UiKeysTest : public QObject {
  Q_OBJECT

 private slots:
  // Must come before the first launch, since the style is fixed once a Qt Quick Controls type has
  // been loaded.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void keys_reach_their_targets() {
    KeyFixture f;
    QVERIFY(f.launch());
    QQuickWindow* w = f.window();

    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    // The whole list is compared, so a key that was dispatched twice would fail as well.
    QCOMPARE(f.root.got, std::vector<Action>{Action::JumpTo});

    // In the switcher's field: its own escape and up win.
    f.root.got.clear();
    f.item("switcherField")->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Up);
    QCOMPARE(f.switcher.got, (std::vector<Action>{Action::SwitcherDismiss, Action::SwitcherUp}));
    QVERIFY(f.root.got.empty());

    // Copy in the composer: the field's selection, else the root's copy.
    f.item("composer")->forceActiveFocus();
    f.composer.selection = "hello";
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.composer.copied, std::vector<std::string>{"hello"});
    QVERIFY(f.root.got.empty());
    // With nothing selected the composer declines the copy, and the same key travels on to the
    // root.
    f.composer.selection.clear();
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.root.got, std::vector<Action>{Action::TextInputCopy});

    // Up in a plain field is the field's; Alt+Up is the window's.
    f.root.got.clear();
    // The focus is still in the composer, whose target leaves this action alone, so it too ends at
    // the root. Alt turns the same key into a different binding.
    QTest::keyClick(w, Qt::Key_Up);
    QTest::keyClick(w, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(f.root.got, (std::vector<Action>{Action::TextInputOlder, Action::PreviousChannel}));

    // Outside any field: Escape marks read, Ctrl+Shift+I with Shift held,
    // Ctrl+/ whatever Shift the layout needs, keypad Enter is Enter.
    f.root.got.clear();
    f.item("plain")->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
    // The keypad flag is ignored when matching, so this still counts as Ctrl and comma.
    QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier | Qt::KeypadModifier);
    // An extra Meta makes this a different keystroke with no binding. That is why five key presses
    // give only four actions below.
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    QCOMPARE(f.root.got, (std::vector<Action>{Action::MarkRead, Action::ToggleDetails, Action::ShowShortcuts,
                                             Action::OpenSettings}));
  }

  void unbound_keys_go_on_to_qt() {
    KeyFixture f;
    QVERIFY(f.launch());
    QQuickWindow* w = f.window();
    QQuickItem* plain = f.item("plain");
    plain->forceActiveFocus();
    // Tab outside a field is Qt's focus chain.
    QTest::keyClick(w, Qt::Key_Tab);
    // Relies on plain2 following plain in the focus chain of the fixture's root view.
    QVERIFY(f.item("plain2")->hasActiveFocus());
    // Qt reports Tab with Shift held as the separate key Backtab, so the test sends it in that
    // form.
    QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(plain->hasActiveFocus());
    QVERIFY(f.root.got.empty());
  }

  void the_launch_binds_every_key_before_the_root_view() {
    KeyFixture f;
    QVERIFY(f.launch());
    // The field's keys, the two escapes, the pickers', the window's and the
    // copy key outside fields, in that order.
    std::vector<keys::KeyBinding> want(input::BINDINGS.begin(), input::BINDINGS.end());
    want.push_back(keys::SETTINGS_ESCAPE);
    want.push_back(keys::EMOJI_PICKER_ESCAPE);
    want.insert(want.end(), switcher::BINDINGS.begin(), switcher::BINDINGS.end());
    want.insert(want.end(), compose::BINDINGS.begin(), compose::BINDINGS.end());
    want.insert(want.end(), keys::WINDOW_BINDINGS.begin(), keys::WINDOW_BINDINGS.end());
    want.push_back(keys::WINDOW_COPY);
    // Compared first so that the index in the loop stays within both lists.
    QCOMPARE(f.bindings_at_root.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto& got = f.bindings_at_root[i];
      // The tables hold text while the keymap holds parsed values. The keystroke is turned back
      // into text, so a table entry has to be written exactly as keystroke_text prints it, and the
      // context is parsed before it is compared.
      QCOMPARE(keys::keystroke_text(got.keystroke), std::string(want[i].keystroke));
      QVERIFY2(got.action == want[i].action, keys::action_name(want[i].action).data());
      QCOMPARE(got.context, keys::parse_context(want[i].context).value());
    }
  }

  void the_router_comes_before_qt_shortcuts() {
    KeyFixture f;
    QVERIFY(f.launch());
    QQmlComponent component(&f.shell->engine());
    // One shortcut listens for two sequences: Ctrl+K, which the keymap also binds, and Ctrl+J,
    // which it does not. The application context makes it fire whatever item holds the focus.
    component.setData("import QtQuick\nShortcut { property int fired: 0; sequences: [\"Ctrl+K\", \"Ctrl+J\"];"
                      " context: Qt.ApplicationShortcut; onActivated: fired++ }",
                      QUrl("qrc:/test/Shortcut.qml"));
    std::unique_ptr<QObject> shortcut(component.create());
    QVERIFY2(shortcut != nullptr, qPrintable(component.errorString()));
    // The content item becomes the parent while the unique_ptr stays the owner. This works because
    // shortcut is declared after the fixture and so is deleted first, which also detaches it from
    // its parent; if the window went first, the object would be deleted twice.
    shortcut->setParent(f.window()->contentItem());
    QTest::keyClick(f.window(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(shortcut->property("fired").toInt(), 0);
    QCOMPARE(f.root.got, std::vector<Action>{Action::JumpTo});
    // An unbound key still reaches it, so the shortcut works at all.
    QTest::keyClick(f.window(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(shortcut->property("fired").toInt(), 1);
  }

  void quit_ends_the_run_with_0() {
    KeyFixture f;
    QVERIFY(f.launch());
    // The key press is queued so that it arrives once exec is running, when there is an event loop
    // for it to end.
    QTimer::singleShot(0, f.window(), [&] { QTest::keyClick(f.window(), Qt::Key_Q, Qt::ControlModifier); });
    // If the key fails to end the loop, exit code 3 after ten seconds makes the comparison fail
    // instead of leaving the test hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    QCOMPARE(QGuiApplication::exec(), 0);
    QVERIFY(f.root.got.empty());
  }

  void the_menu_bar() {
    KeyFixture f;
    QVERIFY(f.launch());
    QQuickWindow* w = f.window();
    auto* bar = w->property("menuBar").value<QQuickItem*>();
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->property("count").toInt(), 4);
    QStringList titles;
    for (const char* name : {"velk", "Edit", "Window", "Help"}) {
      // Entries carry the object name menuBar: followed by their title, and the menus and their
      // rows use the prefixes menu: and menuItem: in the same way.
      QQuickItem* entry = find_item(bar, QStringLiteral("menuBar:") + name);
      QVERIFY2(entry != nullptr, name);
      QVERIFY(entry->isVisible());
      titles << entry->property("text").toString();
    }
    QCOMPARE(titles, (QStringList{"velk", "Edit", "Window", "Help"}));
    // The root view lies below the bar.
    QQuickItem* root = ui::content_area(*w);
    QVERIFY(root->mapToScene(QPointF(0, 0)).y() >= bar->height());
    // With a bar of height 0 the position check above would prove nothing.
    QVERIFY(bar->height() > 0);

    // velk > the three hide items, disabled; the rest with their key texts.
    auto open = [&](const char* menu) {
      click(w, find_item(bar, QStringLiteral("menuBar:") + menu));
      QObject* m = bar->findChild<QObject*>(QStringLiteral("menu:") + menu);
      return m;
    };
    QObject* app_menu = open("velk");
    QVERIFY(app_menu != nullptr);
    QTRY_VERIFY(app_menu->property("opened").toBool());
    // An open popup is drawn in the window's overlay, which lies under the root content item and
    // not under the bar, so rows are searched from here while their menu is open.
    auto* overlay = w->contentItem();
    auto menu_item = [&](const char* label) { return find_item(overlay, QStringLiteral("menuItem:") + label); };
    for (const char* label : {"Hide velk", "Hide Others", "Show All"}) {
      QQuickItem* item = menu_item(label);
      QVERIFY2(item != nullptr, label);
      QVERIFY2(!item->isEnabled(), label);
    }
    QCOMPARE(menu_item("Quit velk")->property("keyText").toString(), QString("Ctrl+Q"));
    QCOMPARE(menu_item("Settings…")->property("keyText").toString(), QString("Ctrl+,"));
    QCOMPARE(menu_item("Hide Others")->property("keyText").toString(), QString("Ctrl+Alt+H"));
    QCOMPARE(menu_item("About velk")->property("keyText").toString(), QString());
    QCOMPARE(app_menu->property("count").toInt(), 10);  // no Services, one separator less

    // Escape inside the menu is the menu's: it closes, nothing marks read.
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!app_menu->property("visible").toBool());
    QVERIFY(f.root.got.empty());

    // Check for Updates…: one info line.
    {
      // The capture lives only in this block, so its line count covers just this opening and this
      // click.
      velk::test::LogCapture log("velk_desktop=info");
      open("velk");
      QTRY_VERIFY(app_menu->property("opened").toBool());
      QQuickItem* check = menu_item("Check for Updates…");
      QVERIFY(check != nullptr && check->isVisible());
      click(w, check);
      QTRY_VERIFY(!app_menu->property("visible").toBool());
      QTRY_COMPARE(log.count(" INFO velk_desktop::app: no updater: run "), 1);
      // The message was counted once above; the total shows that nothing else was logged beside
      // it.
      QCOMPARE(log.lines().size(), 1);
    }
    QTRY_VERIFY(!app_menu->property("visible").toBool());

    // Help > Keyboard Shortcuts.
    QObject* help = open("Help");
    QTRY_VERIFY(help->property("opened").toBool());
    QCOMPARE(menu_item("Keyboard Shortcuts")->property("keyText").toString(), QString("Ctrl+/"));
    click(w, menu_item("Keyboard Shortcuts"));
    // Polled because the action may arrive only after the click has returned. The list was last
    // seen empty after the Escape, so it needs no clearing first.
    QTRY_COMPARE(f.root.got, std::vector<Action>{Action::ShowShortcuts});

    // Edit > Copy acts on the field that held the focus.
    f.root.got.clear();
    QQuickItem* composer = f.item("composer");
    composer->forceActiveFocus();
    f.composer.selection = "picked";
    QObject* edit = open("Edit");
    QTRY_VERIFY(edit->property("opened").toBool());
    QCOMPARE(menu_item("Copy")->property("keyText").toString(), QString("Ctrl+C"));
    click(w, menu_item("Copy"));
    QTRY_COMPARE(f.composer.copied, std::vector<std::string>{"picked"});
    // The open menu had taken the focus, and closing it has to hand the focus back to the
    // composer.
    QTRY_VERIFY(composer->hasActiveFocus());
    QVERIFY(f.root.got.empty());
  }

  // A menu's rows are made once the window's first frame is out, or when
  // the menu first opens, whichever comes first.
  void menu_rows_wait_for_the_first_frame_or_an_opening() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;  // never shown: no frame
    keys::Keymap keymap;
    QVERIFY(input::bind_keys(keymap));
    // These parts are wired by hand in the order they depend on each other: the router is built
    // from the window, keymap and handlers, the model from the router, and the bar from the model.
    // As locals they are destroyed in reverse.
    keys::ActionHandlers application;
    ui::KeyRouter router(window, keymap, application);
    ui::MenuBarModel model(router);
    QStringList errors;
    QQuickItem* bar = ui::install_menu_bar(engine, window, keymap, model, errors);
    QVERIFY2(bar != nullptr, qPrintable(errors.join("; ")));
    // A plain QQuickWindow has no menuBar property to place the bar, so it is put into the scene
    // by hand.
    bar->setParentItem(window.contentItem());
    QObject* window_menu = bar->findChild<QObject*>("menu:Window");
    QObject* edit_menu = bar->findChild<QObject*>("menu:Edit");
    QVERIFY(window_menu != nullptr && edit_menu != nullptr);
    QTest::qWait(50);
    // The wait let the event loop run, so a count of 0 shows that idle time alone does not create
    // the rows.
    QCOMPARE(window_menu->property("count").toInt(), 0);
    QMetaObject::invokeMethod(window_menu, "open");
    // The call runs directly in this thread, so the rows must be there on return. The 14 are 12
    // entries and 2 separators, the same ones the label test below spells out.
    QCOMPARE(window_menu->property("count").toInt(), 14);
    // Opening one menu fills the others too, as Edit was never opened here.
    QVERIFY(edit_menu->property("count").toInt() > 0);
  }

  void menu_labels_and_roles() {
    KeyFixture f;
    QVERIFY(f.launch());
    auto* bar = f.window()->property("menuBar").value<QQuickItem*>();
    QVERIFY(bar != nullptr);
    QObject* window_menu = bar->findChild<QObject*>("menu:Window");
    QVERIFY(window_menu != nullptr);
    // The rows are made once the first frame is out.
    QTRY_VERIFY(window_menu->property("count").toInt() > 0);
    QStringList labels;
    for (int i = 0; i < window_menu->property("count").toInt(); ++i) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(window_menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      QVERIFY(item != nullptr);
      // A row without a label property is a separator and is written as a dash. Others become
      // label, bar and key text, so Zoom, which has no key, gives "Zoom|".
      labels << (item->property("label").isValid()
                     ? item->property("label").toString() + "|" + item->property("keyText").toString()
                     : QString("-"));
    }
    QCOMPARE(labels, (QStringList{"Previous Channel|Alt+Up", "Next Channel|Alt+Down",
                                  "Previous Unread|Alt+Shift+Up", "Next Unread|Alt+Shift+Down",
                                  "New Message|Ctrl+N", "Jump To…|Ctrl+K", "Details|Ctrl+Shift+I",
                                  "Mark Read|Esc", "Mark All Read|Shift+Esc", "-", "Minimize|Ctrl+M", "Zoom|",
                                  "-", "Close Window|Ctrl+W"}));
  }
};

QTEST_MAIN(UiKeysTest)
#include "keys_test.moc"
