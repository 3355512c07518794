// The window's frame under the offscreen platform: the rail, the sidebar
// column with its rows, the status row, the banner and the details edge,
// found by object name and checked against their values.

#include <QAccessible>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

#include "frame_fixture.hpp"
#include "theme_object.hpp"
#include "velk/desktop/state.hpp"
#include "velk/desktop/view/frame.hpp"
#include "velk/theme/colors.hpp"

using namespace velk::desktop;
using velk::test::FrameFixture;
using velk::desktop::ui::Theme;
using velk::desktop::ui::to_qcolor;

namespace {

QAccessibleInterface* accessible(QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); }

// An item without an accessible interface gives an empty name, and role_of gives NoRole, so the
// comparison fails with a message instead of the test crashing.
QString name_of(QQuickItem* item) {
  QAccessibleInterface* a = accessible(item);
  return a ? a->text(QAccessible::Name) : QString();
}

QAccessible::Role role_of(QQuickItem* item) {
  QAccessibleInterface* a = accessible(item);
  return a ? a->role() : QAccessible::NoRole;
}

// Finds the first text item below the given one whose whole text matches. The class is checked by
// name because QQuickText is not part of Qt's public headers. The search follows QObject
// ownership, not the visual tree, and the starting item must not be null.
QQuickItem* text_child(QQuickItem* under, const QString& text) {
  for (QQuickItem* c : under->findChildren<QQuickItem*>())
    if (c->inherits("QQuickText") && c->property("text").toString() == text) return c;
  return nullptr;
}

void press(QQuickWindow* w, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mousePress(w, button, {}, velk::test::centre_of(item));
  QTest::mouseRelease(w, button, {}, velk::test::centre_of(item));
  velk::test::settle();
}

}  // namespace

// All cases work on the same window in the order declared, so one that changes the conversation, a
// fold or the appearance puts it back for those that follow.
class UiFrameTest : public QObject {
  Q_OBJECT

  FrameFixture f_;

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    QAccessible::setActive(true);
    QVERIFY(f_.launch());
  }


  void the_frame_by_name_and_role() {
    struct Case {
      const char* id;
      QAccessible::Role role;
      QString name;
    };
    const QString status = QString::fromStdString(f_.view().chat.nick + " on acme");
    const Case cases[] = {
        {"app", QAccessible::Client, "velk"},
        {"status", QAccessible::StatusBar, status},
        {"new-message", QAccessible::Button, "New message"},
        {"open-settings", QAccessible::Button, "Settings"},
        {"channels", QAccessible::List, "Conversations"},
        {"channel:#general", QAccessible::ListItem, "#general"},
        {"org:acme", QAccessible::Button, "Show acme"},
        {"org:beta", QAccessible::Button, "Show beta"},
    };
    for (const Case& c : cases) {
      QQuickItem* item = f_.item(c.id);
      // The id is the failure message, since the line number alone would not tell which row of the
      // table failed.
      QVERIFY2(item, c.id);
      QCOMPARE(role_of(item), c.role);
      QCOMPARE(name_of(item), c.name);
    }
    // Only a text item has this property, and the lookup already needs the full status text to
    // match.
    QVERIFY(text_child(f_.item("status"), status)->property("truncated").isValid());
    // The rail in sign-in order, the current tile bordered.
    QVERIFY(f_.item("org:acme")->mapToScene({}).y() < f_.item("org:beta")->mapToScene({}).y());
    // The border is a grouped property, so it is read as an object first and its colour from that.
    QCOMPARE(f_.item("org:acme")->property("border").value<QObject*>()->property("color").value<QColor>(),
             to_qcolor(velk::theme::color(velk::theme::current().text)));
    // An alpha of 0 means a fully transparent border: the tile that is not current keeps one that
    // cannot be seen.
    QCOMPARE(f_.item("org:beta")->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 0);
    // The badge comes from the direct message the fixture sent to beta while acme was shown.
    QVERIFY(f_.item("org-badge:beta")->isVisible());
    // The composer and the timeline sit in the pane.
    QQuickItem* pane = f_.item("pane");
    QVERIFY(pane->isAncestorOf(f_.item("timeline")));
    QVERIFY(pane->isAncestorOf(f_.item("input")));
    QVERIFY2(f_.item("channel:#general")->property("color").value<QColor>().alpha() > 0, "the open row is marked");
  }

  void the_update_banner() {
    // Without a release in the view the banner exists but stays hidden, so the later check shows
    // that setting one brought it up.
    QVERIFY(!f_.item("update")->isVisible());
    velk::proto::Release r;
    r.version = "9.9.9";
    r.appimage.url = "https://example.test/velk.AppImage";
    r.tarball.url = "https://example.test/velk.tar.gz";
    // The release is put straight into the view, so no update check runs here and the addresses
    // are never fetched.
    f_.view().update = r;
    f_.redraw();
    QVERIFY(f_.item("update")->isVisible());
    QQuickItem* link = f_.item("download-update");
    QVERIFY(link);
    QCOMPARE(role_of(link), QAccessible::Link);
    QCOMPARE(name_of(link), QString("Download velk 9.9.9"));
    QVERIFY(text_child(f_.item("update"), "velk 9.9.9 is out"));
  }

  void rows_open_menu_and_fold() {
    AppView& v = f_.view();
    press(f_.window(), f_.item("channel:#random"));
    QCOMPARE(v.chat.conversations[v.chat.current].name, std::string("#random"));
    QQuickItem* row = f_.item("channel:#random");
    QTest::mousePress(f_.window(), Qt::RightButton, {}, velk::test::centre_of(row));
    QTest::mouseRelease(f_.window(), Qt::RightButton, {}, velk::test::centre_of(row));
    velk::test::settle();
    QVERIFY(v.side_menu);
    QCOMPARE(v.side_menu->name, std::string("#random"));
    // The menu is closed before the next press, which has to reach the sidebar.
    v.close_side_menu();

    // The group head's marker toggles the group and opens nothing.
    QQuickItem* marker = text_child(f_.item("channel:#eng"), QString::fromUtf8("\u25B8"));
    QVERIFY(marker);
    press(f_.window(), marker);
    QVERIFY(v.open_groups.contains("#eng"));
    // The conversation is still #random, so the press on the marker did not also count as a press
    // on the row around it.
    QCOMPARE(v.chat.conversations[v.chat.current].name, std::string("#random"));
    QTRY_VERIFY(f_.item("channel:#eng/api") != nullptr);

    // A shelf folds its section and keeps it.
    press(f_.window(), f_.item("shelf:Channels"));
    // Reads the folds back from the temporary home, which shows that the fold was written to disk
    // and not just kept in memory.
    QCOMPARE(Folded::load(f_.home.home().toStdString()), std::vector{velk::chat::SidebarSection::Channels});
    QTRY_VERIFY(f_.item("channel:#general") == nullptr);
    // The second press unfolds the section again; later cases look for the row of #general.
    press(f_.window(), f_.item("shelf:Channels"));
    QTRY_VERIFY(f_.item("channel:#general") != nullptr);
  }

  void the_tile_switches_organisation() {
    press(f_.window(), f_.item("org:acme"));
    QCOMPARE(f_.view().current_key, std::optional<std::string>("acme"));
    press(f_.window(), f_.item("org:beta"));
    QCOMPARE(f_.view().current_key, std::optional<std::string>("beta"));
    // Bob's direct conversation exists in beta only, so its row shows that the sidebar was filled
    // again for the new organisation.
    QTRY_VERIFY(f_.item("channel:bob") != nullptr);
    press(f_.window(), f_.item("org:acme"));
    QTRY_VERIFY(f_.item("channel:#general") != nullptr);
    f_.view().open("#general");
    f_.redraw();
  }

  void widths_follow_the_window() {
    QQuickWindow* w = f_.window();
    QQuickItem* root = f_.item("app")->parentItem();
    // 999 and 1000 lie on either side of the switch: at 999 the columns are 190 and 220 wide, from
    // 1000 on they are 230 and 280. 1280 shows that they do not grow with the window.
    for (int width : {999, 1000, 1280}) {
      w->resize(width, 700);
      // The resize reaches the items through the event loop, so the width is polled. Once it
      // matches, the height can be compared directly.
      QTRY_COMPARE(root->width(), velk::desktop::ui::content_area(*w)->width());
      QCOMPARE(root->height(), velk::desktop::ui::content_area(*w)->height());
      QTRY_COMPARE(f_.item("sidebar")->width(), width < 1000 ? 190.0 : 230.0);
      QTRY_COMPARE(f_.item("details")->width(), width < 1000 ? 220.0 : 280.0);
    }
  }

  void the_details_edge_drags_and_saves_once() {
    QQuickWindow* w = f_.window();
    w->resize(1280, 700);
    QTRY_COMPARE(f_.item("details")->width(), 280.0);
    QQuickItem* edge = f_.item("details-edge");
    QVERIFY(edge && edge->isVisible());
    // A selection is planted as a probe: a press that got through to the root would clear it.
    f_.view().selection = Selection{{0, 0}, {0, 1}};
    const QPoint start = velk::test::centre_of(edge);
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QVERIFY2(f_.view().selection, "the edge keeps the press from the root");
    // The panel reaches from the pointer to the right side of the window, so x = 980 in a window
    // of 1280 gives a width of 300.
    QTest::mouseMove(w, QPoint(980, start.y()));
    velk::test::settle();
    QCOMPARE(f_.view().details_width, std::optional<float>(300.0f));
    // One pixel from the right side would leave a width of 1, so the panel stops at its minimum of
    // 200.
    QTest::mouseMove(w, QPoint(1279, start.y()));
    velk::test::settle();
    QCOMPARE(f_.view().details_width, std::optional<float>(200.0f));
    QTRY_COMPARE(f_.item("details")->width(), 200.0);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1279, start.y()));
    velk::test::settle();
    // The width is read back from disk only after the release, and it is the limited 200, not the
    // width the pointer asked for.
    QCOMPARE(Layout::load(f_.home.home().toStdString()), std::optional<float>(200.0f));
    QVERIFY(!f_.view().details_dragging);
  }

  void a_light_appearance_recolours_in_place() {
    QQuickItem* row = f_.item("channel:#general");
    QQuickItem* dot = f_.item("status-dot");
    const QColor before = dot->property("color").value<QColor>();
    const bool was_dark = velk::theme::DARK;
    // Switches to whichever appearance is not in use, so the case works from a dark start as well
    // as a light one.
    Theme::instance().observe(was_dark ? velk::theme::Appearance::Light : velk::theme::Appearance::Dark);
    velk::test::settle();
    // The same pointers before and after mean that the row and the dot were recoloured and not
    // built anew.
    QCOMPARE(f_.item("channel:#general"), row);
    QCOMPARE(f_.item("status-dot"), dot);
    QVERIFY(dot->property("color").value<QColor>() != before);
    // The current theme is asked again here, so the expected colour comes from the new appearance.
    QCOMPARE(dot->property("color").value<QColor>(), to_qcolor(velk::theme::color(velk::theme::current().ok)));
    Theme::instance().observe(was_dark ? velk::theme::Appearance::Dark : velk::theme::Appearance::Light);
    velk::test::settle();
  }

  void a_long_label_is_cut_and_its_badge_stays() {
    const std::string name = "#a-channel-with-a-name-far-too-long-for-any-sidebar";
    // The message names ada, the signed-in user, which is what gives the row its badge.
    f_.feed(f_.acme(), {velk::desktop::testing::line_event(":ada!u@h JOIN " + name),
                        velk::desktop::testing::line_event(":irc 366 ada " + name + " :End"),
                        velk::desktop::testing::line_event(":bob!u@h PRIVMSG " + name + " :ada: hi")});
    // Opens #general so that the long channel is not the current one while its badge is looked
    // for.
    f_.view().open("#general");
    f_.redraw();
    QQuickItem* row = nullptr;
    // The assignment sits inside the polled condition, so the pointer from the try that succeeded
    // is kept for the checks below.
    QTRY_VERIFY((row = f_.item(QString::fromStdString("channel:" + name))) != nullptr);
    // A cut text item still holds its full string and shortens only what it draws, so the whole
    // name finds it.
    QQuickItem* label = text_child(row, QString::fromStdString(name));
    QVERIFY(label);
    QVERIFY(label->property("truncated").toBool());
    QQuickItem* badge = f_.item(QString::fromStdString("badge:" + name));
    QVERIFY(badge && badge->isVisible());
    // Both rectangles are brought into scene coordinates before they are compared. The whole badge
    // has to lie inside the sidebar, so a long label may not push even a part of it out.
    const QRectF sidebar = f_.item("sidebar")->mapRectToScene(f_.item("sidebar")->boundingRect());
    QVERIFY(sidebar.contains(badge->mapRectToScene(badge->boundingRect())));
  }
};

QTEST_MAIN(UiFrameTest)
#include "frame_test.moc"
