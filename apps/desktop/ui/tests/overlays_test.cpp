// The overlay layer under the offscreen platform: the backdrops' pointer
// rules through the window's filter, the shortcuts sheet and the message
// menu, found by object name and accessible role.

#include <QAccessible>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"
#include "shadow_item.hpp"
#include "velk/desktop/view/profile_card.hpp"

using namespace velk::desktop;
using velk::test::FrameFixture;

namespace {

QString name_of(QQuickItem* item) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  return a ? a->text(QAccessible::Name) : QString();
}

QAccessible::Role role_of(QQuickItem* item) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
  return a ? a->role() : QAccessible::NoRole;
}

void collect(QQuickItem* under, const QString& name, QStringList& out) {
  for (QQuickItem* c : under->childItems()) {
    if (c->objectName() == name) out.push_back(name_of(c));
    collect(c, name, out);
  }
}

// The shadow drawn under a panel, or null.
velk::desktop::ui::ShadowPatch* shadow_of(QQuickItem* panel) {
  for (QQuickItem* c : panel->childItems())
    if (auto* patch = qobject_cast<velk::desktop::ui::ShadowPatch*>(c)) return patch;
  return nullptr;
}

void click(QQuickWindow* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mousePress(w, button, {}, at);
  QTest::mouseRelease(w, button, {}, at);
  velk::test::settle();
}

}  // namespace

class UiOverlaysTest : public QObject {
  Q_OBJECT

  FrameFixture f_;

  AppView& v() { return f_.view(); }
  std::string open_name() { return v().chat.conversations[v().chat.current].name; }
  QPoint centre(const char* id) {
    QQuickItem* item = f_.item(id);
    return item ? velk::test::centre_of(item) : QPoint(-1, -1);
  }
  void reset() {
    v().open("#general");
    v().message_menu.reset();
    v().side_menu.reset();
    v().shortcuts_open = false;
    v().popover.reset();
    f_.redraw();
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    QAccessible::setActive(true);
    QVERIFY(f_.launch());
  }
  void init() { reset(); }

  void the_pickers_take_the_focus() {
    for (const char* id : {"picker-backdrop", "switcher-backdrop", "compose-backdrop"}) {
      if (QByteArray(id) == "picker-backdrop") v().open_emoji_picker("m1");
      if (QByteArray(id) == "switcher-backdrop") v().jump_to();
      if (QByteArray(id) == "compose-backdrop") v().new_message();
      f_.redraw();
      QQuickItem* backdrop = f_.item(id);
      QVERIFY2(backdrop, id);
      QQuickItem* focused = f_.window()->activeFocusItem();
      QVERIFY2(focused && backdrop->isAncestorOf(focused) && focused->inherits("velk::desktop::ui::TextInputItem"), id);
      QTest::keyClick(f_.window(), Qt::Key_Escape);
      velk::test::settle();
    }
    QVERIFY(!v().emoji_picker && !v().switcher && !v().compose);
  }

  void the_picker_backdrop_blocks_presses_and_hover() {
    v().open_emoji_picker("m1");
    f_.redraw();
    QQuickItem* backdrop = f_.item("picker-backdrop");
    QVERIFY(backdrop);
    QQuickItem* row = f_.item("channel:#random");
    const QColor before = row->property("color").value<QColor>();
    QTest::mouseMove(f_.window(), centre("channel:#random"));
    f_.redraw();
    QCOMPARE(row->property("color").value<QColor>(), before);
    click(f_.window(), centre("channel:#random"));
    f_.redraw();
    QVERIFY(!v().emoji_picker);
    QCOMPARE(open_name(), std::string("#general"));
    QVERIFY(!f_.item("picker-backdrop"));
    QTest::mouseMove(f_.window(), QPoint(1, 1));
  }

  void the_sheet_keeps_inside_presses_and_lets_others_through() {
    QVERIFY(v().handle_action(keys::Action::ShowShortcuts) == keys::Outcome::Handled);
    f_.redraw();
    QQuickItem* sheet = f_.item("shortcuts");
    QVERIFY(sheet);
    QCOMPARE(role_of(sheet), QAccessible::Dialog);
    QCOMPARE(name_of(sheet), QString("Keyboard shortcuts"));
    QQuickItem* row = f_.item("shortcut:ctrl-/");
    QVERIFY(row);
    QStringList caps;
    collect(row, "cap", caps);
    QCOMPARE(caps, (QStringList{"Ctrl", "/"}));
    QVERIFY(f_.item("shortcut:ctrl-alt-h"));

    click(f_.window(), velk::test::centre_of(sheet));
    QVERIFY(v().shortcuts_open);
    // The dimmed area over a sidebar row: the sheet closes and the row opens.
    click(f_.window(), centre("channel:#random"));
    QVERIFY(!v().shortcuts_open);
    QCOMPARE(open_name(), std::string("#random"));
  }

  void the_menu_backdrop_stops_left_and_passes_right() {
    f_.feed(f_.acme(), {testing::line_event("@msgid=g1 :bob!u@h PRIVMSG #general :hello there")});
    std::size_t row = 0;
    while (row < v().rows().size() && !v().rows()[row].message()) ++row;
    QVERIFY(row < v().rows().size());
    v().open_message_menu(row, {300, 200});
    f_.redraw();
    QQuickItem* menu = f_.item("menu");
    QVERIFY(menu);
    QCOMPARE(role_of(menu), QAccessible::PopupMenu);
    QQuickItem* copy = f_.item("menu:copy-text");
    QVERIFY(copy);
    QCOMPARE(role_of(copy), QAccessible::MenuItem);
    QCOMPARE(name_of(copy), QString("Copy text"));
    QVERIFY(f_.item("menu:react"));
    QCOMPARE(menu->mapToScene({}), QPointF(300, 200));

    // A left press over a row stops at the backdrop.
    click(f_.window(), centre("channel:#random"));
    QVERIFY(!v().message_menu);
    QCOMPARE(open_name(), std::string("#general"));

    // A right press closes it and goes on to the row beneath.
    v().open_message_menu(row, {300, 200});
    f_.redraw();
    QVERIFY(f_.item("menu"));
    click(f_.window(), centre("channel:#random"), Qt::RightButton);
    QVERIFY(!v().message_menu);
    QVERIFY(v().side_menu);
    QCOMPARE(v().side_menu->name, std::string("#random"));

    // The side menu's entry stars the row.
    f_.redraw();
    QQuickItem* star = f_.item("side-menu:star");
    QVERIFY(star);
    QCOMPARE(name_of(star), QString("Star"));
    click(f_.window(), velk::test::centre_of(star));
    QVERIFY(!v().side_menu);
    QVERIFY(v().chat.is_pinned("#random"));
  }

  void a_left_press_reaching_the_root_clears_the_selection() {
    // A press a tap handler takes stays there.
    v().selection = Selection{{0, 0}, {0, 1}};
    f_.redraw();
    click(f_.window(), centre("org:acme"));
    QVERIFY(v().selection);
    // One that nothing takes reaches the root.
    click(f_.window(), centre("status"));
    QVERIFY(!v().selection);
  }

  void any_press_closes_the_person_card() {
    v().person_card = {{"bob", std::nullopt}};
    f_.redraw();
    QVERIFY(f_.item("person-card"));
    QCOMPARE(role_of(f_.item("person-card")), QAccessible::ToolTip);
    // A row keeps the press; the card closes all the same.
    click(f_.window(), centre("channel:#random"));
    QVERIFY(!v().person_card);
    f_.redraw();
    QVERIFY(!f_.item("person-card"));
  }

  void a_click_on_a_sender_opens_the_persons_card() {
    f_.feed(f_.acme(), {testing::line_event("@msgid=s1 :bob!u@h PRIVMSG #general :card please")});
    f_.redraw();
    QQuickItem* sender = nullptr;
    for (int i = 0; i < 50 && !(sender = f_.item("sender:bob")); ++i) {
      f_.redraw();
      QTest::qWait(10);
    }
    QVERIFY(sender);
    click(f_.window(), velk::test::centre_of(sender));
    QVERIFY(v().popover);
    f_.redraw();
    QQuickItem* card = f_.item("profile:bob");
    QVERIFY(card);
    QCOMPARE(role_of(f_.item("popover-card")), QAccessible::Dialog);
    QCOMPARE(card->width(), 18.75 * 16);
    QQuickItem* name = velk::test::find_item(card, "profile-name");
    QVERIFY(name);
    QCOMPARE(name->property("text").toString(), QString("bob"));
    QQuickItem* presence = velk::test::find_item(card, "profile-presence");
    QVERIFY(presence);
    QCOMPARE(presence->property("text").toString(),
             QString::fromStdString(velk::desktop::view::profile_card(v().chat, "bob", std::nullopt,
                                                                       v().chat.clock ? v().chat.clock() : velk::proto::UtcTime::now())
                                        .presence));
    // The hover card lays out the same card.
    v().popover.reset();
    v().person_card = {{"bob", std::nullopt}};
    f_.redraw();
    QVERIFY(f_.item("person-card"));
    QCOMPARE(name_of(f_.item("person-card")), QString("bob"));
    QVERIFY(velk::test::find_item(f_.item("person-card"), "profile-name"));
    v().person_card.reset();
  }

  void each_panel_has_its_shadow() {
    f_.feed(f_.acme(), {testing::line_event("@msgid=w1 :bob!u@h PRIVMSG #general :shadow")});
    std::size_t row = 0;
    while (row < v().rows().size() && !v().rows()[row].message()) ++row;
    QVERIFY(row < v().rows().size());
    v().open_message_menu(row, {300, 200});
    v().side_menu = SideMenu{"#random", {40, 200}};
    v().popover = PersonPopover{"bob", std::nullopt, {400, 120}};
    v().shortcuts_open = true;
    f_.redraw();
    const std::pair<const char*, bool> panels[] = {
        {"menu", true}, {"side-menu", true}, {"profile:bob", true}, {"shortcuts", false}};
    for (const auto& [id, medium] : panels) {
      QQuickItem* panel = f_.item(id);
      QVERIFY2(panel, id);
      velk::desktop::ui::ShadowPatch* shadow = shadow_of(panel);
      QVERIFY2(shadow, id);
      QVERIFY2(shadow->medium() == medium, id);
      QCOMPARE(shadow->size(), panel->size());
    }
  }

  // The drawn tables: nothing cut at the picture's edges, flat between the
  // nine-patch's borders, and reaching below the panel as far as the layers'
  // drop and blur take them.
  void the_shadow_tables() {
    for (const bool medium : {false, true}) {
      for (const bool round : {false, true}) {
        const velk::desktop::ui::ShadowAlpha s = velk::desktop::ui::popup_shadow_alpha(round, medium);
        const auto at = [&](int x, int y) { return int(s.alpha[y * s.width + x]); };
        const auto [left, top, right, bottom] = s.borders;
        int deepest = 0;
        for (int y = 0; y < s.height; ++y) {
          for (int x = 0; x < s.width; ++x) {
            const bool edge = x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1;
            QVERIFY(!edge || at(x, y) == 0);
            if (x >= left && x < s.width - right) QCOMPARE(at(x, y), at(left, y));
            if (y >= top && y < s.height - bottom) QCOMPARE(at(x, y), at(x, top));
            if (at(s.width / 2, y) > 0) deepest = y;
          }
        }
        const int below = deepest - (s.height - s.reach[3]) + 1;
        // Medium: 4 px down with 6 px blur; large: 10 px down with 15 px blur.
        if (medium) QVERIFY2(below > 4 && below <= 9, qPrintable(QString::number(below)));
        if (!medium) QVERIFY2(below > 15 && below <= 22, qPrintable(QString::number(below)));
      }
    }
  }

  void the_popover_button() {
    v().popover = PersonPopover{"bob", std::nullopt, {400, 120}};
    f_.redraw();
    QQuickItem* button = f_.item("popover:message");
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(name_of(button), QString("Message"));
    click(f_.window(), velk::test::centre_of(button));
    QVERIFY(!v().popover);
    QCOMPARE(open_name(), std::string("bob"));

    // The user's own: no button.
    v().popover = PersonPopover{"ADA", std::nullopt, {400, 120}};
    f_.redraw();
    QVERIFY(f_.item("popover-backdrop"));
    QVERIFY(!f_.item("popover:message")->isVisible());
    // Outside the box it closes.
    click(f_.window(), QPoint(900, 700));
    QVERIFY(!v().popover);
  }
};

QTEST_MAIN(UiOverlaysTest)
#include "overlays_test.moc"
