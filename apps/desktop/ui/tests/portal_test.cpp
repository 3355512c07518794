/*
 * Checks how the desktop's colour scheme travels from the settings portal to the theme, with a
 * mocked portal on the session bus. The source starts out light, asks for the scheme without
 * waiting and then listens for change signals. follow_appearance() applies its current value to
 * the theme at once and later ones as they come. Dark or light is one global flag, so the tests
 * set it before they start following, and it is restored after each of them.
 */
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "portal_appearance.hpp"
#include "support/harness.hpp"
#include "theme_object.hpp"

namespace theme = velk::theme;
using velk::desktop::ui::follow_appearance;
using velk::desktop::ui::PortalAppearance;
using velk::desktop::ui::Theme;
using velk::test::Bus;
using velk::test::DbusMock;

namespace {

const QString TEMPLATE = QStringLiteral(VELK_SOURCE_DIR "/apps/desktop/ui/tests/portal_template.py");
const QString PORTAL = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SETTINGS = QStringLiteral("org.freedesktop.portal.Settings");

bool emit_scheme(DbusMock& mock, const QString& name_space, uint value) {
  // The signature "ssv" wants a variant as its last argument, so the number is wrapped in a
  // QDBusVariant; without that it would go out as a plain number.
  return mock.emit_signal(PATH, SETTINGS, "SettingChanged", "ssv",
                          {name_space, QStringLiteral("color-scheme"), QVariant::fromValue(QDBusVariant(value))});
}

}  // namespace

class IntegrationPortalTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test, also a failed one, so a theme left light does not reach the next.
  void cleanup() { theme::DARK = true; }

  void dark_from_read_then_light_from_a_change() {
    DbusMock portal(Bus::Session, TEMPLATE, PORTAL, R"({"color-scheme": 1})");
    QVERIFY(portal.ok());
    PortalAppearance source;
    QTRY_COMPARE(source.current(), theme::Appearance::Dark);

    // Set against the source's value, so that only follow_appearance() can have turned it dark
    // again.
    theme::DARK = false;
    follow_appearance(source, Theme::instance());
    QVERIFY(theme::DARK);
    // Created after the first value was applied, so it counts only later changes.
    QSignalSpy redraws(&Theme::instance(), &Theme::changed);

    // Other settings are not the colour scheme.
    QVERIFY(emit_scheme(portal, "org.gnome.desktop.interface", 2));
    QVERIFY(emit_scheme(portal, "org.freedesktop.appearance", 2));
    QTRY_COMPARE(redraws.count(), 1);
    QVERIFY(!theme::DARK);
    QCOMPARE(source.current(), theme::Appearance::Light);
    // Here true selects the light palette, the reverse of the sense of theme::DARK.
    QCOMPARE(Theme::instance().colors().value("body").value<QColor>(),
             velk::desktop::ui::to_qcolor(theme::color(theme::palette(true).body)));

    // No preference is light too: nothing to redraw.
    QVERIFY(emit_scheme(portal, "org.freedesktop.appearance", 0));
    // No signal marks that nothing happened, so the test gives the message time to arrive before
    // counting again.
    QTest::qWait(200);
    QCOMPARE(redraws.count(), 1);
    QVERIFY(emit_scheme(portal, "org.freedesktop.appearance", 1));
    QTRY_COMPARE(redraws.count(), 2);
    QVERIFY(theme::DARK);
  }

  // The read does not wait for the answer: the window is light meanwhile,
  // and turns dark when the portal answers, however late.
  void light_until_a_slow_portal_answers() {
    DbusMock portal(Bus::Session, TEMPLATE, PORTAL, R"({"color-scheme": 1, "delay": 3})");
    QVERIFY(portal.ok());
    PortalAppearance source;
    // Read straight after construction, while the mock still holds back its answer.
    QCOMPARE(source.current(), theme::Appearance::Light);
    theme::DARK = false;
    follow_appearance(source, Theme::instance());
    QVERIFY(!theme::DARK);
    QSignalSpy changes(&source, &PortalAppearance::changed);
    // The mock answers after three seconds, which is too close to the usual five-second limit of
    // these macros.
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 10000);
    QCOMPARE(source.current(), theme::Appearance::Dark);
    QVERIFY(theme::DARK);
  }

  void light_without_a_portal() {
    PortalAppearance source;
    // Time for the failed read to come back; it must leave the starting value alone.
    QTest::qWait(300);
    QCOMPARE(source.current(), theme::Appearance::Light);
  }

  void light_when_the_portal_knows_no_scheme() {
    DbusMock portal(Bus::Session, TEMPLATE, PORTAL);
    QVERIFY(portal.ok());
    PortalAppearance source;
    QTest::qWait(300);
    QCOMPARE(source.current(), theme::Appearance::Light);
  }

  void scheme_values() {
    using velk::desktop::ui::appearance_of_color_scheme;
    const QVariant once = QVariant::fromValue(QDBusVariant(uint{1}));
    QCOMPARE(appearance_of_color_scheme(once), theme::Appearance::Dark);
    // A portal may wrap the value in a variant twice, so every layer has to be taken off.
    QCOMPARE(appearance_of_color_scheme(QVariant::fromValue(QDBusVariant(once))), theme::Appearance::Dark);
    QCOMPARE(appearance_of_color_scheme(uint{1}), theme::Appearance::Dark);
    // Only the unsigned number 1 means dark. No preference (0), light (2), an unknown number, a
    // string that looks like 1 and an empty value all count as light.
    for (const QVariant& v : {QVariant(uint{0}), QVariant(uint{2}), QVariant(uint{7}), QVariant(QStringLiteral("1")),
                              QVariant()}) {
      QCOMPARE(appearance_of_color_scheme(v), theme::Appearance::Light);
    }
  }
};

QTEST_MAIN(IntegrationPortalTest)
#include "portal_test.moc"
