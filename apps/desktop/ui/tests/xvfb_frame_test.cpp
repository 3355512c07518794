// The frame on a real X server: a fresh home's first frame, then the
// fixture state at a narrow and a wide width, written under the build
// folder for review (screenshots/frame-narrow.png, frame-wide.png).

#include <QDir>

#include <cstdlib>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"
#include "theme_object.hpp"
#include "velk/theme/colors.hpp"

using namespace velk::desktop;

namespace {

QColor palette(velk::theme::Rgb velk::theme::Palette::*name) {
  return ui::to_qcolor(velk::theme::color(velk::theme::current().*name));
}

bool near(QRgb pixel, const QColor& want) {
  const QColor c = want.toRgb();
  return std::abs(qRed(pixel) - c.red()) <= 2 && std::abs(qGreen(pixel) - c.green()) <= 2 &&
         std::abs(qBlue(pixel) - c.blue()) <= 2;
}

// The window's middle row crosses the sidebar and the pane: both drawn
// there, in their own colours.
bool drawn_across_the_middle(QQuickWindow* w, int sidebar_x) {
  const QImage frame = velk::test::grab(w);
  if (frame.isNull()) return false;
  const int y = frame.height() / 2;
  return near(frame.pixel(sidebar_x, y), palette(&velk::theme::Palette::panel)) &&
         near(frame.pixel(frame.width() / 2, y), palette(&velk::theme::Palette::ground));
}

}  // namespace

class UiXvfbFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void a_fresh_home_shows_the_frame() {
    velk::test::TempHome home;
    LaunchInputs inputs;
    inputs.settings = fallback_settings(home.home().toStdString());
    ui::Shell shell(std::move(inputs));
    QVERIFY(shell.launch());
    QVERIFY(QTest::qWaitForWindowExposed(shell.window()));
    QQuickItem* content = shell.window()->contentItem();
    QQuickItem* text = velk::test::find_item(content, "status-text");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QString("no server yet"));
    QCOMPARE(velk::test::find_item(content, "status-dot")->property("color").value<QColor>(),
             palette(&velk::theme::Palette::rule));
    QVERIFY(velk::test::find_item(content, "pane"));
    QVERIFY(velk::test::find_item(content, "orgs") == nullptr ||
            !velk::test::find_item(content, "orgs")->isVisible());
    // A fresh home opens the settings over the frame.
    QTRY_VERIFY(velk::test::find_item(content, "settings") != nullptr);
  }

  void the_fixture_frame_narrow_and_wide() {
    velk::test::FrameFixture f;
    QVERIFY(f.launch());
    QVERIFY(QDir().mkpath(QT_TESTCASE_BUILDDIR "/screenshots"));
    for (auto [width, name] : {std::pair{900, "frame-narrow"}, std::pair{1280, "frame-wide"}}) {
      f.window()->resize(width, 700);
      QTRY_COMPARE(f.item("app")->width(), ui::content_area(*f.window())->width());
      f.redraw();
      // Past the rail, inside the sidebar.
      QTRY_VERIFY(drawn_across_the_middle(f.window(), 80));
      velk::test::grab(f.window(), QString("screenshots/") + name);
    }
  }
};

QTEST_MAIN(UiXvfbFrameTest)
#include "xvfb_frame_test.moc"
