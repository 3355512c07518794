// The details panel under the offscreen platform: the people of #general
// by accessible name, a click on a person opening the direct
// conversation, a machine's sessions, "Changing now" with its rows, and
// the profile card drawn from its map.

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QWheelEvent>

#include "frame_fixture.hpp"
#include "theme_object.hpp"
#include "velk/theme/colors.hpp"
#include "view/details_view.hpp"

using namespace velk::desktop;
namespace chat = velk::chat;
namespace theme = velk::theme;
using velk::test::FrameFixture;

namespace {

QAccessibleInterface* accessible(QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); }

// Sends a real press and release at the item's centre through the window, so an item lying on top
// of it would take the click instead.
void click(QQuickWindow* w, QQuickItem* item) {
  QTest::mouseClick(w, Qt::LeftButton, {}, velk::test::centre_of(item));
  velk::test::settle();
}

}  // namespace

// The cases share one launched window and run in the order they are declared, so state carries
// over: the machines of bob opened by one case are still expected to be shown by a later one.
class UiDetailsTest : public QObject {
  Q_OBJECT

  FrameFixture f_;

  // Looks the item up by object name, redrawing and waiting 10 ms between tries. It returns at
  // once when the item is already there and gives null after 50 rounds, so a caller has to check
  // the result.
  QQuickItem* wait_item(const QString& name) {
    QQuickItem* it = nullptr;
    for (int i = 0; i < 50 && !(it = f_.item(name)); ++i) {
      f_.redraw();
      QTest::qWait(10);
    }
    return it;
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    // No screen reader runs here to switch accessibility on, so the test does it before the window
    // is made.
    QAccessible::setActive(true);
    QVERIFY(f_.launch());
    f_.window()->resize(1300, 760);
    // The names reply puts four people in #general and 366 ends the list. The whois reply gives
    // bob-pc the real name bob, and later cases look for its session once bob is opened. Carol's
    // AWAY is what turns her dot to the warning colour.
    f_.feed(f_.acme(), {testing::line_event(":irc 353 ada = #general :ada @bob carol bob-pc"),
                        testing::line_event(":irc 366 ada #general :End"),
                        testing::line_event(":irc 311 ada bob-pc u h * :bob"),
                        testing::line_event(":carol!u@h AWAY :lunch")});
    // The intent goes straight into the presence state instead of through a server line. Its nick
    // and session make up the key "bob-pc/s1" that later cases look for.
    chat::Intent intent;
    intent.nick = "bob-pc";
    intent.session = "s1";
    intent.summary = "fix the login page";
    intent.paths = {"src/login.cpp"};
    f_.view().chat.presence.apply_intent("#general", intent, 0);
    f_.view().open("#general");
    f_.redraw();
  }

  void a_long_list_scrolls_with_its_bar() {
    std::string names;
    // Each name brings its own leading space, so the list reads ":ada guest0 guest1" and so on up
    // to guest79, 81 people with ada.
    for (int i = 0; i < 80; ++i) names += " guest" + std::to_string(i);
    f_.feed(f_.acme(), {testing::line_event(":ada!u@h JOIN #big"),
                        testing::line_event(":irc 353 ada = #big :ada" + names),
                        testing::line_event(":irc 366 ada #big :End")});
    f_.view().open("#big");
    f_.redraw();
    // The cases after this one look at #general, whatever happens here.
    struct Reopen {
      FrameFixture& f;
      // A failed QVERIFY returns from the case at once, so the way back to #general sits in a
      // destructor, which runs on that path too.
      ~Reopen() {
        f.view().open("#general");
        f.redraw();
      }
    } reopen{f_};
    QQuickItem* bar = wait_item("presence-scroll");
    QVERIFY(bar != nullptr && bar->isVisible());
    // The size of a scroll bar is the share of the content in view, so less than 0.5 means the
    // list is more than twice as tall as its panel.
    QTRY_VERIFY(bar->property("size").toReal() < 0.5);
    auto* handle = bar->property("contentItem").value<QQuickItem*>();
    QVERIFY(handle != nullptr);
    QCOMPARE(handle->opacity(), 0.0);
    // Hidden at rest; the wheel scrolls the list and shows the bar. (It
    // runs first: a person card left open by a later case takes the wheel.)
    const QPoint at = velk::test::centre_of(wait_item("person:guest3"));
    // An angle delta of -120 is one notch of a common mouse wheel, turned down.
    QWheelEvent down(at, f_.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f_.window(), &down);
    QTRY_VERIFY(bar->property("position").toReal() > 0);
    // The opacity is polled, so the handle may take a few frames to fade in.
    QTRY_COMPARE(handle->opacity(), 0.75);
    QVERIFY(handle->height() > 0 && handle->height() < bar->height());
  }

  void the_panel_lists_people_by_accessible_name() {
    QQuickItem* panel = wait_item("presence");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(accessible(panel)->role(), QAccessible::ComplementaryContent);
    QCOMPARE(accessible(panel)->text(QAccessible::Name), QString("Who is working on what"));
    QCOMPARE(panel->width(), 280.0);
    for (const char* nick : {"ada", "bob", "carol"}) {
      QQuickItem* row = velk::test::shown(f_.window(), QAccessible::ListItem, nick);
      QVERIFY2(row, nick);
      QCOMPARE(row->objectName(), QString("person:") + nick);
    }
    QVERIFY(velk::test::shown(f_.window(), QAccessible::Button, "Message bob"));
    // Ada is the signed-in user, and nobody gets a button to message themselves.
    QVERIFY(!velk::test::shown(f_.window(), QAccessible::Button, "Message ada"));
    QVERIFY(velk::test::shown(f_.window(), QAccessible::Button, "Show bob's machines"));
    QQuickItem* dot = f_.item("dot:carol");
    QVERIFY(dot);
    QCOMPARE(dot->property("color").value<QColor>(), ui::to_qcolor(theme::color(theme::current().warning)));
  }

  void machines_and_changing_now_open_on_click() {
    // The session must be absent before the click, otherwise finding it afterwards would prove
    // nothing. The intent row below is checked in the same way.
    QVERIFY(!f_.item("session:bob-pc/s1"));
    click(f_.window(), wait_item("person-open:bob"));
    f_.redraw();
    QQuickItem* session = wait_item("session:bob-pc/s1");
    QVERIFY(session);
    QCOMPARE(accessible(session)->text(QAccessible::Name), QString("Message s1"));

    QQuickItem* header = wait_item("changing-now");
    QVERIFY(header);
    QCOMPARE(accessible(header)->role(), QAccessible::Button);
    QVERIFY(!f_.item("intent:bob-pc/s1"));
    click(f_.window(), header);
    f_.redraw();
    QVERIFY(wait_item("intent:bob-pc/s1"));
    QVERIFY(f_.view().expanded.contains("changing-now"));
  }

  void hovering_a_person_sets_the_card_target() {
    QQuickItem* bob = wait_item("message-person:bob");
    QVERIFY(bob);
    QTest::mouseMove(f_.window(), velk::test::centre_of(bob));
    velk::test::settle();
    QTRY_VERIFY(f_.view().person_card.has_value());
    QCOMPARE(f_.view().person_card->first, std::string("bob"));
    // The corner of the window lies away from bob's row, so the pointer leaves the row and the
    // card target has to clear.
    QTest::mouseMove(f_.window(), QPoint(5, 5));
    velk::test::settle();
    QTRY_VERIFY(!f_.view().person_card.has_value());
  }

  void a_click_on_a_person_opens_the_direct_conversation() {
    click(f_.window(), wait_item("message-person:bob"));
    const chat::Conversation& open = f_.view().chat.conversations[f_.view().chat.current];
    QCOMPARE(QString::fromStdString(open.name), QString("bob"));
    // Back to the channel: the machines stay shown.
    f_.view().open("#general");
    f_.redraw();
    // This relies on the earlier case having opened bob's machines: switching conversations and
    // back must not fold them again.
    QVERIFY(wait_item("session:bob-pc/s1"));
  }

  void the_profile_card_lays_out_its_map() {
    session::PersonCard summary{"bob", {"in #general"}, {{"taken on", {}}, {"machines", {"bob-pc"}}},
                                "the line", session::PersonCard::Away{"lunch"}};
    const QVariantMap map = ui::profile_card_map(view::profile_card(summary, "bob"));
    // The component is made on the engine of the live panel, the one that already runs the
    // window's QML.
    QQmlComponent component(qmlEngine(f_.item("presence")));
    component.setData("import Velk\nProfileCard {}", QUrl());
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"card", map}}));
    auto* card = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(card, qPrintable(component.errorString()));
    // This sets the visual parent only. The card still belongs to the unique_ptr, which deletes it
    // at the end of the case while the window lives on.
    card->setParentItem(f_.window()->contentItem());
    velk::test::next_frame(f_.window());
    QCOMPARE(card->objectName(), QString("profile:bob"));
    // 18.75 × 16 is 300 pixels.
    QCOMPARE(card->width(), 18.75 * 16);
    auto* presence = velk::test::find_item(card, "profile-presence");
    QVERIFY(presence);
    QCOMPARE(presence->property("text").toString(), QString("away: lunch"));
    // The rgba values are compared because QColor's own equality also looks at how a colour is
    // stored, and two equal colours can differ in that.
    QCOMPARE(presence->property("color").value<QColor>().rgba(), ui::to_qcolor(theme::color(theme::current().warning)).rgba());
    // A long name wraps inside the fixed width.
    QVariantMap longer = map;
    // 200 letters without a space leave no word boundary to wrap at, so the text has to break
    // inside the word to stay within the 300 pixels.
    longer["name"] = QString(200, 'x');
    card->setProperty("card", longer);
    velk::test::next_frame(f_.window());
    QCOMPARE(card->width(), 18.75 * 16);
    auto* name = velk::test::find_item(card, "profile-name");
    QVERIFY(name->width() <= card->width());
    QVERIFY(name->property("lineCount").toInt() > 1);
  }
};

QTEST_MAIN(UiDetailsTest)
#include "details_test.moc"
