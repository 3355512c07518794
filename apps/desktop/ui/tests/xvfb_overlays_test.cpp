// The overlays on a real X server: a wide window with the message menu, a
// person's card and the shortcuts sheet open, written under the build folder for review
// (screenshots/overlays.png).

#include <QDir>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"

using namespace velk::desktop;

class UiXvfbOverlaysTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_menu_and_the_sheet() {
    velk::test::FrameFixture f;
    QVERIFY(f.launch());
    QVERIFY(QDir().mkpath(QT_TESTCASE_BUILDDIR "/screenshots"));
    f.window()->resize(1280, 800);
    f.feed(f.acme(), {testing::line_event("@msgid=g1 :bob!u@h PRIVMSG #general :see https://example.test/notes")});
    AppView& v = f.view();
    std::size_t row = 0;
    while (row < v.rows().size() && !v.rows()[row].message()) ++row;
    QVERIFY(row < v.rows().size());
    v.handle_action(keys::Action::ShowShortcuts);
    v.open_message_menu(row, {980, 560});
    v.popover = PersonPopover{"bob", std::nullopt, {40, 560}};
    f.redraw();
    QTRY_VERIFY(f.item("menu:copy-link") != nullptr && f.item("shortcut:ctrl-q") != nullptr);
    QTRY_VERIFY(f.item("profile:bob") != nullptr);
    f.redraw();
    velk::test::grab(f.window(), "screenshots/overlays");
  }
};

QTEST_MAIN(UiXvfbOverlaysTest)
#include "xvfb_overlays_test.moc"
