// The composer on a real X server: keys typed with xdotool reach the field
// as text, a dead-key sequence composes through Qt's compose input context,
// Enter submits, and Up and Down walk the sent history back to the draft. A
// grab of the window is written next to the test for review.

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "picker_views.hpp"
#include "support/view_fixture.hpp"
#include "text_input_item.hpp"
#include "velk/desktop/input/text_input.hpp"

using namespace velk::desktop;

namespace {

// Returns false when the tool cannot start, runs longer than ten seconds, crashes or exits with a
// non-zero code. Success means that the events were sent, not that the window has handled them, so
// callers poll for the effect afterwards.
bool xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sends one key or chord, such as "shift+Return". Clearing the modifiers first keeps one that is
// still held from changing the key.
bool key(const char* keys) { return xdotool({"key", "--clearmodifiers", "--delay", "30", keys}); }

// Kept in a shared_ptr by the test, because the subscription takes its target as a weak_ptr.
struct Submissions {
  std::vector<std::string> got;
};

}  // namespace

class UiXvfbTextInputTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    // A layout with dead keys, so xdotool finds dead_acute on a key.
    QProcess layout;
    layout.start("setxkbmap", {"-layout", "us", "-variant", "intl"});
    // A failure here makes QtTest skip the tests, which is wanted: without the layout the dead key
    // could not be typed.
    QVERIFY(layout.waitForFinished(10000) && layout.exitCode() == 0);
    QTest::qWait(200);
  }

  void the_composer_types_composes_and_recalls_history() {
    velk::test::ViewFixture f;
    std::shared_ptr<TextInput> composer;
    auto sent = std::make_shared<Submissions>();
    Subscription sub;
    QVERIFY(f.launch(R"(
import QtQuick
import Velk
Item {
    id: root
    anchors.fill: parent
    required property TextField composer
    TextInputItem { y: 200; width: parent.width; field: root.composer }
}
)",
                     [&](ui::Shell& s) {
                       // Runs during launch, since the input needs the shell's executor. Assigning
                       // to the outer variable lets the test read the model directly while the QML
                       // item edits it through the TextField wrapper.
                       composer = std::make_shared<TextInput>(s.executor(), "input", "Message", "Write a message");
                       composer->chat();
                       // Only submissions are recorded; other input events pass by. The
                       // subscription is assigned to a variable outside this callback, so it is
                       // still held when the keys are typed.
                       sub = composer->subscribe(std::weak_ptr<Submissions>(sent), [](Submissions& k, const InputEvent& e) {
                         if (const auto* done = std::get_if<InputSubmitted>(&e)) k.got.push_back(done->text);
                       });
                       return QVariantMap{{"composer", QVariant::fromValue(new ui::TextField(composer, &s))}};
                     }));
    // xdotool is given no window id, so its keys go to whichever window has the focus; typing
    // earlier could lose them.
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(f.window()));
    auto* item = f.item("input");
    QVERIFY(item != nullptr);
    item->forceActiveFocus();
    QTRY_VERIFY(item->hasActiveFocus());

    QVERIFY(xdotool({"type", "--delay", "30", "hi"}));
    QTRY_COMPARE(composer->text(), std::string("hi"));
    QVERIFY(key("shift+Return"));
    // Qt's compose context commits as it reads the X events, ahead of key
    // events still queued: wait for each key to land.
    QTRY_COMPARE(composer->text(), std::string("hi\n"));
    QVERIFY(key("dead_acute"));
    QVERIFY(key("e"));
    QTRY_COMPARE(composer->text(), std::string("hi\n\u00e9"));
    QVERIFY(!composer->marked_text_range());
    QVERIFY(key("Return"));
    QTRY_COMPARE(sent->got, std::vector<std::string>{"hi\n\u00e9"});
    // Submitting also empties the field, which the history steps below start from.
    QCOMPARE(composer->text(), std::string());

    // A draft survives a look at the history.
    QVERIFY(xdotool({"type", "--delay", "30", "dr"}));
    QTRY_COMPARE(composer->text(), std::string("dr"));
    // With "dr" as the draft, Up shows the one sent message and Down, going past the newest entry,
    // brings "dr" back.
    QVERIFY(key("Up"));
    QTRY_COMPARE(composer->text(), std::string("hi\n\u00e9"));
    QVERIFY(key("Down"));
    QTRY_COMPARE(composer->text(), std::string("dr"));

    velk::test::next_frame(f.window());
    QImage frame = velk::test::grab(f.window(), "xvfb-composer");
    QVERIFY(!frame.isNull());
    // The item's rectangle in scene units is used directly as pixel positions in the grab, which
    // matches at a device pixel ratio of 1.
    const QRect field = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    bool drawn = false;
    for (int x = field.left(); x < field.right() && !drawn; ++x) {
      // Walks the middle row of the field and compares each pixel with one 2 pixels inside its
      // left edge; the first that differs proves that something was painted.
      drawn = frame.pixel(x, field.center().y()) != frame.pixel(field.left() + 2, field.center().y());
    }
    QVERIFY(drawn);
  }

  void the_switcher_filters_under_real_keys() {
    velk::test::ViewFixture f;
    std::shared_ptr<Switcher> core;
    QVERIFY(f.launch(R"(
import QtQuick
import Velk
Item {
    id: root
    anchors.fill: parent
    required property SwitcherView view
    Switcher { x: 80; y: 40; view: root.view }
}
)",
                     [&](ui::Shell& s) {
                       core = Switcher::make(s.executor(), {{"#general", "general", std::nullopt},
                                                            {"#random", "random", std::nullopt},
                                                            {"ada", "Ada", "agent"}});
                       return QVariantMap{{"view", QVariant::fromValue(new ui::SwitcherView(core, &s))}};
                     }));
    QTRY_COMPARE(QGuiApplication::focusWindow(), static_cast<QWindow*>(f.window()));
    // The null check comes first because the item may not exist yet on the early tries.
    QTRY_VERIFY(f.item("switcher-search") != nullptr && f.item("switcher-search")->hasActiveFocus());
    QVERIFY(xdotool({"type", "--delay", "30", "ran"}));
    // The model takes the text before the list follows, so each is waited for in turn. Of the
    // three entries only "random" matches "ran", and once "#general" is gone the remaining row can
    // be checked without a wait.
    QTRY_COMPARE(core->input().text(), std::string("ran"));
    QTRY_VERIFY(f.item("switcher:#general") == nullptr);
    QVERIFY(f.item("switcher:#random") != nullptr);
    QVERIFY(key("Down"));
    // With one row left, Down has nowhere else to go and the index is 0.
    QTRY_COMPARE(core->selected(), 0u);
    velk::test::next_frame(f.window());
    velk::test::grab(f.window(), "xvfb-switcher");
  }
};

QTEST_MAIN(UiXvfbTextInputTest)
#include "xvfb_text_input_test.moc"
