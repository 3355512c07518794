/*
 * Draws themed buttons and a toggle in one small window and checks their captions, accessibility
 * and actual pixels against the palette. The window is built once and shared by all tests, which
 * run in the order they are declared, so each has to leave the pointer and the appearance as the
 * next one expects. Expected colours come from the palette structs, so a palette change needs no
 * edit here apart from the scene's fixed background.
 */
#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

#include "theme_object.hpp"
#include "velk/theme/colors.hpp"

// Defined by the QML module's build; declared here so that initTestCase can refer to it.
void qml_register_types_Velk();

namespace theme = velk::theme;
using velk::desktop::ui::Theme;

namespace {

QColor rgb_of(theme::Rgb c) { return QColor(c.r, c.g, c.b); }

// `top` at `alpha` over `under`.
QColor over(theme::Rgb top, float alpha, theme::Rgb under) {
  // Works per channel: 200 at an alpha of 0.12 over 100 gives 24 + 88 = 112.
  auto mix = [&](int t, int u) { return qRound(t * alpha + u * (1 - alpha)); };
  return QColor(mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b));
}

// Equal within the rounding of HSL and blending.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

// Pixels of the item's area in the grabbed frame that are near `c`.
int count_near(const QImage& frame, const QQuickItem* item, QColor c) {
  // The area is rounded inwards, with its top and left up and its bottom and right down, so pixels
  // only partly covered by the item are not counted.
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  int n = 0;
  for (int y = qCeil(r.top()); y < qFloor(r.bottom()); ++y) {
    for (int x = qCeil(r.left()); x < qFloor(r.right()); ++x) {
      if (near(frame.pixelColor(x, y), c)) ++n;
    }
  }
  return n;
}

// A point inside the item's left padding, clear of border and caption.
QPoint padding_point(const QQuickItem* item) {
  return item->mapToScene(QPointF(4, item->height() / 2)).toPoint();
}

QPoint centre(const QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// The element ids serve as object names for find(). "elsewhere" is a place to rest the pointer off
// all controls, and "swatch" binds a colour by its token's name.
constexpr const char* SCENE = R"(
import QtQuick
import Velk

Rectangle {
    width: 400; height: 120
    color: "#0E1116"
    Row {
        x: 10; y: 10; spacing: 20
        ThemedButton { elementId: "settings:save"; label: "Save"; primary: true }
        ThemedButton { elementId: "settings:cancel"; label: "Cancel" }
        ThemedToggle { elementId: "channel:watch"; label: "watch"; hint: "Notify every message and push here"; on: true }
    }
    Item { objectName: "elsewhere"; x: 10; y: 90; width: 10; height: 10 }
    Rectangle { objectName: "swatch"; x: 30; y: 90; width: 10; height: 10; color: Theme.colors["rule-strong"] }
}
)";

}  // namespace

class UiThemeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQuickView> view_;
  QQuickItem* primary_ = nullptr;
  QQuickItem* plain_ = nullptr;
  QQuickItem* toggle_ = nullptr;

  // Searches the QObject tree by object name and gives null when nothing matches. It needs the
  // root object, so it works only after the content is set.
  QQuickItem* find(const char* name) { return view_->rootObject()->findChild<QQuickItem*>(name); }

  QImage frame() {
    view_->update();
    return view_->grabWindow();
  }

  void hover(const QQuickItem* item) {
    // The wait runs the event loop, so the hover state can change before the next frame is taken.
    QTest::mouseMove(view_.get(), centre(item));
    QTest::qWait(20);
  }

 private slots:
  void initTestCase() {
    // Pulls the module's type registration into this program.
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    // Turns accessibility on by hand, as no assistive tool is there to ask for it during a test.
    QAccessible::setActive(true);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath("qrc:/qt/qml");
    QQmlComponent component(view_->engine());
    component.setData(SCENE, QUrl("qrc:/theme_test.qml"));
    // Checked before create(), so a mistake in the scene is reported with its error text.
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    view_->setContent(QUrl(), &component, component.create());
    QVERIFY(view_->rootObject());
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    primary_ = find("settings:save");
    plain_ = find("settings:cancel");
    toggle_ = find("channel:watch");
    QVERIFY(primary_ && plain_ && toggle_);
    // The pointer may happen to be over a control when the window opens, which would spoil the
    // unhovered colours.
    QTest::mouseMove(view_.get(), centre(find("elsewhere")));
  }

  void cleanupTestCase() {
    view_.reset();
    // The appearance flag is a global outside this class, so it is put back to dark even if the
    // light test stopped halfway.
    theme::DARK = true;
  }

  void captions_and_shapes() {
    QCOMPARE(primary_->property("contentItem").value<QQuickItem*>()->property("text").toString(), "[ Save ]");
    QCOMPARE(plain_->property("contentItem").value<QQuickItem*>()->property("text").toString(), "[ Cancel ]");
    QCOMPARE(toggle_->property("contentItem").value<QQuickItem*>()->property("text").toString(), "[x] watch");
    QCOMPARE(primary_->property("topPadding").toReal(), 5.0);
    QCOMPARE(primary_->property("leftPadding").toReal(), 12.0);
    QCOMPARE(plain_->property("bottomPadding").toReal(), 5.0);
    QCOMPARE(plain_->property("rightPadding").toReal(), 12.0);
    QCOMPARE(primary_->property("background").value<QQuickItem*>()->property("radius").toReal(), 0.0);
    QCOMPARE(toggle_->property("contentItem").value<QQuickItem*>()->property("font").value<QFont>().pixelSize(), 12);
    QCOMPARE(primary_->property("contentItem").value<QQuickItem*>()->property("font").value<QFont>().weight(),
             QFont::Bold);
    QCOMPARE(plain_->property("contentItem").value<QQuickItem*>()->property("font").value<QFont>().weight(),
             QFont::Normal);
    for (QQuickItem* item : {primary_, plain_, toggle_}) {
      // The cursor shape belongs to a hover handler among the item's children, not to the item. A
      // control without such a handler fails too.
      bool pointing = false;
      for (QObject* child : item->children()) {
        if (child->inherits("QQuickHoverHandler")) {
          pointing = child->property("cursorShape").toInt() == Qt::PointingHandCursor;
        }
      }
      QVERIFY2(pointing, qPrintable(item->objectName()));
    }
  }

  void accessibility_gives_role_and_name() {
    struct Case {
      QQuickItem* item;
      QAccessible::Role role;
      QString name;
    };
    // The button is named by its caption, brackets included, while the toggle is named by its hint
    // and not by "watch".
    for (const Case& c : {Case{primary_, QAccessible::Button, "[ Save ]"},
                          Case{toggle_, QAccessible::CheckBox, "Notify every message and push here"}}) {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.item);
      QVERIFY(iface);
      QCOMPARE(iface->role(), c.role);
      QCOMPARE(iface->text(QAccessible::Name), c.name);
    }
    QVERIFY(QAccessible::queryAccessibleInterface(toggle_)->state().checked);
    // No text item draws the hint.
    for (auto* text : view_->rootObject()->findChildren<QQuickItem*>()) {
      // The hint contains "Notify", so finding that word in a text item would mean the hint is
      // drawn on screen.
      if (text->inherits("QQuickText")) QVERIFY(!text->property("text").toString().contains("Notify"));
    }
  }

  void colours_and_hover() {
    const theme::Palette& dark = theme::palette(false);
    QImage f = frame();
    QVERIFY(near(f.pixelColor(padding_point(primary_)), rgb_of(dark.signal)));
    // The plain button has no fill of its own at rest, so its padding shows the window's ground
    // colour.
    QVERIFY(near(f.pixelColor(padding_point(plain_)), rgb_of(dark.ground)));
    // The plain button's border.
    QVERIFY(near(f.pixelColor(primary_->mapToScene(QPointF(0, 8)).toPoint()), rgb_of(dark.signal)));
    QVERIFY(near(f.pixelColor(plain_->mapToScene(QPointF(0, 8)).toPoint()), rgb_of(dark.rule_strong)));
    QVERIFY(count_near(f, toggle_, rgb_of(dark.signal)) > 0);
    // The toggle that is on uses the signal colour at rest and the text colour only under the
    // pointer, so each state is checked for one colour present and the other absent.
    QCOMPARE(count_near(f, toggle_, rgb_of(dark.text)), 0);

    hover(plain_);
    f = frame();
    // Hovering lays the signal colour over the ground at 12 percent.
    QVERIFY(near(f.pixelColor(padding_point(plain_)), over(dark.signal, 0.12f, dark.ground)));

    hover(primary_);
    f = frame();
    // Moving on to the primary button must clear the plain one's tint; the primary keeps its solid
    // fill when hovered.
    QVERIFY(near(f.pixelColor(padding_point(plain_)), rgb_of(dark.ground)));
    QVERIFY(near(f.pixelColor(padding_point(primary_)), rgb_of(dark.signal)));

    hover(toggle_);
    f = frame();
    QVERIFY(count_near(f, toggle_, rgb_of(dark.text)) > 0);
    QCOMPARE(count_near(f, toggle_, rgb_of(dark.signal)), 0);

    QTest::mouseMove(view_.get(), centre(find("elsewhere")));
    QTest::qWait(20);
    f = frame();
    QCOMPARE(count_near(f, toggle_, rgb_of(dark.text)), 0);
  }

  void next_frame_after_a_light_appearance() {
    Theme::instance().observe(theme::Appearance::Light);
    const theme::Palette& light = theme::palette(true);
    // No events are run between the change and this grab, so the very first frame must already use
    // the light palette.
    QImage f = frame();
    QVERIFY(near(f.pixelColor(padding_point(primary_)), rgb_of(light.signal)));
    QVERIFY(near(f.pixelColor(plain_->mapToScene(QPointF(0, 8)).toPoint()), rgb_of(light.rule_strong)));
    QVERIFY(count_near(f, toggle_, rgb_of(light.signal)) > 0);
    // A colour bound by its token's name follows the appearance.
    QQuickItem* swatch = find("swatch");
    QVERIFY(near(swatch->property("color").value<QColor>(), rgb_of(light.rule_strong)));
    // Going back to dark checks the other direction too and restores what the tests started with.
    Theme::instance().observe(theme::Appearance::Dark);
    f = frame();
    QVERIFY(near(f.pixelColor(padding_point(primary_)), rgb_of(theme::palette(false).signal)));
    QVERIFY(near(swatch->property("color").value<QColor>(), rgb_of(theme::palette(false).rule_strong)));
  }
};

QTEST_MAIN(UiThemeTest)
#include "theme_test.moc"
