// The channel header in the launched window on the fake network: its
// switches save the identity and show the saved state, and a guest's
// buttons open and close the prompt under it.

#include <QAccessible>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"
#include "theme_object.hpp"
#include "velk/theme/colors.hpp"
#include "velk/desktop/view/channel_header.hpp"

using namespace velk::desktop;
using velk::test::FrameFixture;

namespace {

// Drives the launched application through one FrameFixture that the slots share, so what a slot
// leaves behind (saved settings, open conversation, theme) is where the next one starts. Controls
// are looked up by accessible role and name and clicked at their centre; the outcome is then read
// from the view state, the settings on disk and the drawn items. The checked helper also gives
// false for an item without an accessible interface, so a negative check needs the item proved
// present first.
bool checked(QQuickItem* item) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  return a && a->state().checked;
}

}  // namespace

class UiHeaderFrameTest : public QObject {
  Q_OBJECT

  FrameFixture f_;

  QQuickItem* control(QAccessible::Role role, const QString& name) {
    return velk::test::shown(f_.window(), role, name);
  }
  // Waits for one more frame after the click has settled, so a caller can look up items or read
  // their state on its next line.
  void click(QQuickItem* item) {
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, velk::test::centre_of(item));
    velk::test::settle();
    velk::test::next_frame(f_.window());
  }

 private slots:
  void initTestCase() {
    // The style has to be chosen before launch loads the first Qt Quick Controls type; a later
    // call has no effect.
    QQuickStyle::setStyle("Basic");
    QAccessible::setActive(true);
    QVERIFY(f_.launch());
  }

  void the_open_channel_and_its_switches() {
    QQuickItem* band = f_.item("channel-header");
    QVERIFY(band && band->isVisible());
    QVERIFY(f_.item("pane")->isAncestorOf(band));
    QVERIFY(control(QAccessible::StaticText, "#general"));
    // The button is named by the caption the view computes, so the test does not depend on a
    // member count.
    const view::ChannelHeader h = view::channel_header(f_.view());
    QVERIFY(control(QAccessible::Button, QString::fromStdString(h.members->caption)));

    QQuickItem* watch = control(QAccessible::CheckBox, "Notify every message and push here");
    QVERIFY(watch && !checked(watch));
    click(watch);
    QVERIFY(f_.view().settings.identity.notifications.is_watched("#general"));
    // Loading the file again proves the click was saved and not just applied in memory.
    QVERIFY(load_settings(f_.home.home().toStdString())->identity.notifications.is_watched("#general"));
    QVERIFY(checked(control(QAccessible::CheckBox, "Notify every message and push here")));

    QQuickItem* details = control(QAccessible::CheckBox, "Show or hide the details (Ctrl+Shift+I)");
    QVERIFY(details && checked(details));
    click(details);
    QVERIFY(!f_.view().details_shown());
    QVERIFY(!checked(details));
    // The details were hidden by the click above, so this one has to bring them back.
    click(control(QAccessible::Button, QString::fromStdString(h.members->caption)));
    QVERIFY(f_.view().details_shown());

    // A change of appearance recolours the title without a redraw.
    QQuickItem* title = control(QAccessible::StaticText, "#general");
    const QColor before = title->property("color").value<QColor>();
    // Kept so that the last line can restore the first appearance for the next slot.
    const bool was_dark = velk::theme::DARK;
    ui::Theme::instance().observe(was_dark ? velk::theme::Appearance::Light : velk::theme::Appearance::Dark);
    velk::test::next_frame(f_.window());
    QCOMPARE(title->property("color").value<QColor>().rgb(),
             ui::to_qcolor(velk::theme::color(velk::theme::current().channel)).rgb());
    // Without this check the one above would also pass if the title had the same colour in both
    // appearances.
    QVERIFY(title->property("color").value<QColor>() != before);
    ui::Theme::instance().observe(was_dark ? velk::theme::Appearance::Dark : velk::theme::Appearance::Light);
  }

  void a_guest_and_the_prompt() {
    f_.feed(f_.acme(), {testing::line_event("@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada :hello there"),
                        testing::line_event("@account=guest-7f3a :guest-7f3a!u@h PRIVMSG #general :hi all")});
    f_.view().open("guest-7f3a");
    f_.redraw();
    QVERIFY(f_.item("guest:pill"));
    QVERIFY(!f_.item("guest:prompt"));
    click(control(QAccessible::Button, QString::fromUtf8("[ Assign to\u2026 ]")));
    QQuickItem* prompt = f_.item("guest:prompt");
    QVERIFY(prompt && prompt->isVisible());
    // The prompt sits under the header, above the timeline.
    QVERIFY(prompt->mapToScene({}).y() >= f_.item("channel-header")->mapToScene({}).y() +
                                              f_.item("channel-header")->height() - 1);
    velk::test::grab(f_.window(), "header-guest-prompt");
    click(control(QAccessible::Button, "[ Cancel ]"));
    QVERIFY(!f_.view().guest_prompt);
    QVERIFY(!f_.item("guest:prompt"));
  }
};

QTEST_MAIN(UiHeaderFrameTest)
#include "header_frame_test.moc"
