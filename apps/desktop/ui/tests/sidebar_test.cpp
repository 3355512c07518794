/*
 * Checks the sidebar in a real QQuickView, from chat state to pixels and clicks. Raw IRC lines are
 * fed into a chat, sidebar_rows() turns the chat into rows, and a SidebarModel hands them to the
 * QML scene, whose clicks come back as signals of the model. The chat, model and view are shared
 * by the tests, which run in declaration order. The last one opens a group and switches the theme
 * to light, so a test added after it would start from that state.
 */
#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "support/view_fixture.hpp"
#include "theme_object.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/sidebar.hpp"
#include "view/roles.hpp"
#include "view/sidebar_model.hpp"

// Declared by hand because initTestCase() needs its address; it is the registration function that
// Qt's build generates for the Velk module.
void qml_register_types_Velk();

namespace theme = velk::theme;
namespace view = velk::desktop::view;
namespace session = velk::desktop::session;
using velk::desktop::ui::SidebarModel;
using velk::desktop::ui::Theme;

namespace {

// Throws on a line that doesn't parse, since the fixture runs while the test object is being
// constructed, before a slot could report a failure with QVERIFY.
void feed(velk::chat::Chat& chat, std::string_view raw) {
  std::optional<velk::irc::Line> l = velk::irc::parse_line(raw);
  if (!l) throw std::runtime_error("not a line");
  (void)session::handle_line(chat, std::move(*l));
}

// #dev with unread, #eng with a sub-channel, a channel with a long name and
// a four-digit count, a guest waiting.
velk::chat::Chat fixture() {
  velk::chat::Chat chat = session::new_chat();
  // A fixed clock, so nothing in the rows depends on when the test runs.
  chat.clock = [] { return velk::proto::UtcTime::from_unix(1'750'000'000); };
  velk::irc::RegistrationSummary s;
  // The nick has to be known before the lines below are fed: it makes the JOINs the user's own and
  // ": ada" in a message a mention of the user.
  s.nick = "ada";
  chat.on_registered(s);
  const std::string long_name = "#an-overly-long-channel-name-here";
  for (const std::string& c : {std::string("#dev"), std::string("#eng"), std::string("#eng/api"), long_name}) {
    feed(chat, ":ada!u@h JOIN " + c);
    feed(chat, ":irc 366 ada " + c + " :End");
  }
  chat.current = 0;  // the first join opened its channel
  feed(chat, ":bob!u@h PRIVMSG #dev :ada: look");
  // Each message names ada, so the count reaches 1234, the four digits that the badge test needs.
  for (int i = 0; i < 1234; ++i) feed(chat, ":bob!u@h PRIVMSG " + long_name + " :ada: again");
  feed(chat, "@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada :hello there");
  return chat;
}

// At 230 pixels wide, the sidebar is too narrow for the long channel name, which the test of the
// cut label relies on.
constexpr const char* SCENE = R"(
import QtQuick
import Velk

Rectangle {
    width: 230; height: 420
    color: Theme.colors["panel"]
    Sidebar { anchors.fill: parent }
}
)";

// Finds the label by its text "#dev", so it works for that row alone; with another row it returns
// an invalid colour. QQuickText is a private Qt class, hence the match by class name.
QColor label_colour(QQuickItem* row) {
  for (QQuickItem* c : row->findChildren<QQuickItem*>()) {
    if (c->inherits("QQuickText") && c->property("text").toString() == "#dev") return c->property("color").value<QColor>();
  }
  return {};
}

}  // namespace

class UiSidebarTest : public QObject {
  Q_OBJECT

  velk::chat::Chat chat_ = fixture();
  // Declared before the view, so it is destroyed after the view that shows it.
  std::unique_ptr<SidebarModel> model_;
  std::unique_ptr<QQuickView> view_;

  QQuickItem* item(const QString& name) { return velk::test::find_item(view_->contentItem(), name); }

  // Computes the rows again from the chat and waits for a frame, so that the delegates exist by
  // the time a test looks them up.
  void show(const view::OpenGroups& groups) {
    model_->set_rows(view::sidebar_rows(chat_, groups), view::open_name(chat_));
    velk::test::next_frame(view_.get());
  }

 private slots:
  void initTestCase() {
    // Taking the address through a volatile variable keeps the linker from dropping the
    // registration as unused, without which "import Velk" would fail.
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    // No assistive tool runs during a test, so accessibility is turned on by hand.
    QAccessible::setActive(true);
    model_ = std::make_unique<SidebarModel>();
    // No group is open at first, so #eng/api stays folded away until the last test opens #eng.
    model_->set_rows(view::sidebar_rows(chat_, view::OpenGroups{}), std::nullopt);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath("qrc:/qt/qml");
    QQmlComponent component(view_->engine());
    component.setData(SCENE, QUrl("qrc:/sidebar_test.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The scene is a string with no file to load, so its root is created here and handed to the
    // view with setContent().
    QObject* root = component.createWithInitialProperties({}, nullptr);
    QVERIFY2(root, qPrintable(component.errorString()));
    view_->setContent(QUrl(), &component, root);
    root->findChild<QQuickItem*>("channels")->setProperty("sidebar", QVariant::fromValue(model_.get()));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    velk::test::next_frame(view_.get());
  }

  void cleanupTestCase() {
    view_.reset();
    // The theme is one shared instance, and the last test leaves it light.
    Theme::instance().observe(theme::Appearance::Dark);
  }

  // Two pairs of roles share a target: List and Log become List, Switch and CheckBox become
  // CheckBox. The checkable flag must be set for the second pair and for no other role in the
  // table.
  void roles_table() {
    using R = theme::Role;
    using velk::desktop::ui::accessible_role;
    const std::pair<R, QAccessible::Role> table[] = {
        {R::Application, QAccessible::Client},      {R::Status, QAccessible::StatusBar},
        {R::List, QAccessible::List},               {R::Log, QAccessible::List},
        {R::ListItem, QAccessible::ListItem},       {R::Button, QAccessible::Button},
        {R::Link, QAccessible::Link},               {R::Banner, QAccessible::Pane},
        {R::Alert, QAccessible::AlertMessage},      {R::Menu, QAccessible::PopupMenu},
        {R::MenuItem, QAccessible::MenuItem},       {R::Tooltip, QAccessible::ToolTip},
        {R::Dialog, QAccessible::Dialog},           {R::Complementary, QAccessible::ComplementaryContent},
        {R::Switch, QAccessible::CheckBox},         {R::CheckBox, QAccessible::CheckBox},
    };
    for (auto [role, want] : table) {
      QCOMPARE(accessible_role(role).role, want);
      QCOMPARE(accessible_role(role).checkable, role == R::Switch || role == R::CheckBox);
    }
  }

  // Item names are built from a kind and a key, as in "channel:guest-7f3a", while the accessible
  // name is what a person reads, "Guest 7f3a". The id is passed to QVERIFY2 so that a failure
  // names the row.
  void rows_carry_ids_roles_and_names() {
    struct Case {
      const char* id;
      QAccessible::Role role;
      const char* name;
    };
    for (const Case& c : {Case{"channels", QAccessible::List, "Conversations"},
                          Case{"shelf:Channels", QAccessible::Button, "Channels"},
                          Case{"channel:#dev", QAccessible::ListItem, "#dev"},
                          Case{"shelf:Guests", QAccessible::Button, "Guests"},
                          Case{"channel:guest-7f3a", QAccessible::ListItem, "Guest 7f3a"}}) {
      QQuickItem* it = item(c.id);
      QVERIFY2(it, c.id);
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(it);
      QVERIFY2(iface, c.id);
      QCOMPARE(iface->role(), c.role);
      QCOMPARE(iface->text(QAccessible::Name), QString(c.name));
    }
    QVERIFY(item("shelf-note:Guests")->isVisible());
    QVERIFY(item("dot:guest-7f3a")->isVisible());
  }

  // Each click must raise its own signal once with the row's key. The count of opened rows is
  // checked again after the right click and the marker click: it stays at 1, so neither of them
  // opens a row.
  void clicks_go_back_by_key() {
    QSignalSpy opened(model_.get(), &SidebarModel::row_opened);
    QSignalSpy menu(model_.get(), &SidebarModel::side_menu_asked);
    QSignalSpy toggled(model_.get(), &SidebarModel::group_toggled);
    QSignalSpy shelf(model_.get(), &SidebarModel::shelf_toggled);
    QQuickItem* dev = item("channel:#dev");
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, velk::test::centre_of(dev));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toString(), "#dev");
    QTest::mousePress(view_.get(), Qt::RightButton, {}, velk::test::centre_of(dev));
    QTest::mouseRelease(view_.get(), Qt::RightButton, {}, velk::test::centre_of(dev));
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu[0][0].toString(), "#dev");
    QCOMPARE(opened.size(), 1);

    // The group head's marker toggles without opening.
    QQuickItem* eng = item("channel:#eng");
    // 14 pixels from the row's left edge, on the marker; a click in the middle of the row would
    // open it instead.
    const QPoint marker = eng->mapToScene(QPointF(8 + 6, eng->height() / 2)).toPoint();
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, marker);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled[0][0].toString(), "#eng");
    QCOMPARE(opened.size(), 1);

    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, velk::test::centre_of(item("shelf:Guests")));
    QCOMPARE(shelf.size(), 1);
    // The signal carries the shelf's key in lower case, unlike the "Guests" in the item's name.
    QCOMPARE(shelf[0][0].toString(), "guests");
  }

  void long_label_is_cut_and_the_badge_stays() {
    const QString name = "channel:#an-overly-long-channel-name-here";
    QQuickItem* row = item(name);
    QVERIFY(row);
    QQuickItem* badge = item("badge:#an-overly-long-channel-name-here");
    QVERIFY(badge && badge->isVisible());
    // Mapped into the row's coordinates, so the badge's right edge can be compared with the row's
    // width.
    const QRectF b = badge->mapRectToItem(row, QRectF(0, 0, badge->width(), badge->height()));
    QVERIFY2(b.right() <= row->width() && b.left() > 0, qPrintable(QString::number(b.right())));
    // The bound is 18 pixels.
    QVERIFY(badge->width() > 1.125 * 16);  // four digits widen it
    // Stays false when no label matches, so a missing label fails the test too. The text property
    // keeps the full name even when the drawing is cut.
    bool cut = false;
    for (QQuickItem* c : row->findChildren<QQuickItem*>()) {
      if (c->inherits("QQuickText") && c->property("text").toString().startsWith("#an-overly"))
        cut = c->property("truncated").toBool();
    }
    QVERIFY(cut);
    velk::test::grab(view_.get(), "sidebar-dark");
  }

  void appearance_recolours_the_same_delegates() {
    show(view::OpenGroups{"#eng"});
    QVERIFY(item("channel:#eng/api"));
    QQuickItem* before = item("channel:#dev");
    const QColor dark = label_colour(before);
    Theme::instance().observe(theme::Appearance::Light);
    velk::test::next_frame(view_.get());
    // The same pointer as before the switch: the delegate was recoloured in place, not made again.
    QCOMPARE(item("channel:#dev"), before);
    QVERIFY(label_colour(before) != dark);
    // rgb() leaves out the alpha, so only red, green and blue are compared.
    QCOMPARE(label_colour(before).rgb(), velk::desktop::ui::to_qcolor(theme::color(theme::current().text)).rgb());
    velk::test::grab(view_.get(), "sidebar-light");
  }
};

QTEST_MAIN(UiSidebarTest)
#include "sidebar_test.moc"
