// The channel header and the guest prompt under the offscreen platform:
// controls found through the accessibility tree, their states, the cut
// topic and the clicks that go back by element id.

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "session_fixture.hpp"
#include "support/view_fixture.hpp"
#include "theme_object.hpp"
#include "view/header_view.hpp"

// Places the header and the guest prompt in a small QML scene and feeds them from a HeaderView
// whose content is computed directly from a Chat, with no application behind it. The show helper
// picks the current conversation, sets header and prompt together and waits for a frame; the slots
// then inspect and click what was drawn. A click comes out as HeaderView's clicked signal with an
// element id, recorded by a QSignalSpy, and the scene stays as it is until show is called again.
// Chat, header and view are shared by the slots.
void qml_register_types_Velk();

namespace view = velk::desktop::view;
using velk::desktop::GuestPrompt;
using velk::desktop::Prefs;
using velk::desktop::ui::HeaderView;

namespace {

// ada in #dev with bob under a long topic; a guest who spoke in #dev.
velk::chat::Chat fixture() {
  velk::chat::Chat chat = velk::desktop::testing::fixture_chat();
  using velk::desktop::testing::feed;
  // Numeric 332 is the IRC topic reply. The text is made long enough that it cannot fit beside the
  // controls in a 720 pixel header.
  feed(chat, ":irc 332 ada #dev :the release goes out on friday once the last of the review comments are in and "
             "the build is green on every machine we have");
  feed(chat, "@account=guest-7f3a :guest-7f3a!u@h PRIVMSG ada :hello there");
  feed(chat, "@account=guest-7f3a :guest-7f3a!u@h PRIVMSG #dev :hi all");
  chat.admin = true;
  return chat;
}

// Both components reach the model through parent.parent: the first parent is the Column, the
// second the Rectangle that owns the header property. Wrapping either one in a further item would
// break that lookup. The fixed width of 720 is what the layout checks below count on.
constexpr const char* SCENE = R"(
import QtQuick
import Velk

Rectangle {
    width: 720; height: 200
    color: Theme.colors["ground"]
    property QtObject header
    Column {
        width: parent.width
        ChannelHeader { header: parent.parent.header; width: parent.width }
        GuestPrompt { header: parent.parent.header; width: parent.width }
    }
}
)";

}  // namespace

class UiHeaderTest : public QObject {
  Q_OBJECT

  velk::chat::Chat chat_ = fixture();
  HeaderView header_;
  std::unique_ptr<QQuickView> view_;

  // The name must be a conversation the fixture already holds, since the index is dereferenced
  // without a check. The prefs affect the header alone, and the prompt is passed through
  // guest_prompt_bar, which can still decide to show nothing for the current conversation.
  void show(std::string_view name, const Prefs& prefs = {}, std::optional<GuestPrompt> prompt = std::nullopt) {
    chat_.current = *chat_.conversation_index(name);
    header_.set(view::channel_header(chat_, prefs, true), view::guest_prompt_bar(chat_, prompt));
    velk::test::next_frame(view_.get());
  }
  QQuickItem* control(QAccessible::Role role, const QString& name) {
    return velk::test::shown(view_.get(), role, name);
  }
  // False can mean unchecked or no accessible interface at all, so callers first verify that the
  // item was found.
  bool checked(QQuickItem* item) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    return a && a->state().checked;
  }
  void click(QQuickItem* item) {
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, velk::test::centre_of(item));
    velk::test::settle();
  }

 private slots:
  void initTestCase() {
    // Storing the address in a volatile keeps a reference to the generated registration function.
    // When the module is linked from a static library, the linker may otherwise drop it, and the
    // import of Velk in the scene would fail.
    volatile auto keep = &qml_register_types_Velk;
    (void)keep;
    QAccessible::setActive(true);
    // The header gets content before the scene exists, so the first evaluation of the bindings
    // already has something to show.
    header_.set(view::channel_header(chat_, {}, false), std::nullopt);
    view_ = std::make_unique<QQuickView>();
    view_->engine()->addImportPath("qrc:/qt/qml");
    QQmlComponent component(view_->engine());
    component.setData(SCENE, QUrl("qrc:/header_test.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Handing over the header as an initial property sets it before creation completes, where a
    // later assignment would let the components start with a null header.
    QObject* root = component.createWithInitialProperties({{"header", QVariant::fromValue<QObject*>(&header_)}});
    QVERIFY2(root, qPrintable(component.errorString()));
    view_->setContent(QUrl(), &component, root);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  // Destroys the scene while header_ still exists, because the items in it hold a pointer to that
  // object.
  void cleanupTestCase() { view_.reset(); }

  void channel_controls_by_name_and_role() {
    Prefs prefs;
    prefs.set_watched("#dev", true);
    show("#dev", prefs);
    QVERIFY(control(QAccessible::StaticText, "#dev"));
    // The two are ada and bob; the guest has spoken in #dev but is not counted as a member.
    QVERIFY(control(QAccessible::Button, "2 members"));
    QQuickItem* watch = control(QAccessible::CheckBox, "Notify every message and push here");
    QQuickItem* mute = control(QAccessible::CheckBox, "Never notify from here");
    QQuickItem* details = control(QAccessible::CheckBox, "Show or hide the details (Ctrl+Shift+I)");
    QVERIFY(watch && mute && details);
    QVERIFY(checked(watch));
    QVERIFY(!checked(mute));
    QVERIFY(checked(details));
    QVERIFY(!velk::test::find_item(view_->contentItem(), "guest:pill"));

    // A click asks by id and changes nothing by itself.
    QSignalSpy clicked(&header_, &HeaderView::clicked);
    click(mute);
    click(control(QAccessible::Button, "2 members"));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked[0][0].toString(), "channel:mute");
    QCOMPARE(clicked[1][0].toString(), "channel-members");
    QVERIFY(!checked(mute));

    // The topic fills what is left and is cut on one line.
    QQuickItem* topic = velk::test::find_item(view_->contentItem(), "channel:topic");
    // Qt's Text sets truncated when the string did not fit and was elided.
    QVERIFY(topic && topic->property("truncated").toBool());
    QQuickItem* band = velk::test::find_item(view_->contentItem(), "channel-header");
    QVERIFY(band);
    // The edge is taken in the band's own coordinates, so it can be compared with the band's
    // width. A topic that refused to shrink would push this last switch past 720 and fail here.
    const QRectF d = details->mapRectToItem(band, QRectF(0, 0, details->width(), details->height()));
    QVERIFY2(d.right() <= band->width(), qPrintable(QString::number(d.right())));
    velk::test::grab(view_.get(), "header-channel");
  }

  void guest_actions_and_the_kick_prompt() {
    // The prompt names the guest in another case than the conversation does, so it appears only if
    // the two are matched without regard to case.
    show("guest-7f3a", {}, GuestPrompt{"GUEST-7f3a", GuestPrompt::Kind::Kick});
    QQuickItem* pill = velk::test::find_item(view_->contentItem(), "guest:pill");
    QVERIFY(pill && pill->isVisible());
    // The first six are the header's actions, while Cancel belongs to the prompt below it. The
    // names hold a UTF-8 ellipsis, hence fromUtf8 for the lookup.
    for (const char* name : {"[ Assign to\u2026 ]", "[ Close ]", "[ Kick ]", "[ Ban ]", "[ Unban ]",
                             "[ Invite as member ]", "[ Cancel ]"}) {
      QVERIFY2(control(QAccessible::Button, QString::fromUtf8(name)), name);
    }
    // Watch and mute are for channels only.
    QVERIFY(!control(QAccessible::CheckBox, "Never notify from here"));
    // At 720 px the six actions wrap, and every control stays in the band.
    QQuickItem* band = velk::test::find_item(view_->contentItem(), "channel-header");
    QCOMPARE(band->width(), 720.0);
    for (const char* name : {"[ Assign to\u2026 ]", "[ Invite as member ]", "Show or hide the details (Ctrl+Shift+I)"}) {
      // A leading bracket marks a button; the one name without it is the details switch, which is
      // exposed as a check box.
      QQuickItem* c = control(name[0] == '[' ? QAccessible::Button : QAccessible::CheckBox, QString::fromUtf8(name));
      const QRectF r = c->mapRectToItem(band, QRectF(0, 0, c->width(), c->height()));
      QVERIFY2(r.left() >= 0 && r.right() <= band->width() && r.bottom() <= band->height(),
               qPrintable(QString("%1 at %2..%3").arg(name).arg(r.left()).arg(r.right())));
    }
    // The question uses the guest's label and names #dev, the channel where the guest spoke,
    // although the open conversation is the guest's own.
    const QString question = QString::fromStdString(
        "Remove " + chat_.guest_label("guest-7f3a") + " from #dev? They can come back.");
    QVERIFY(control(QAccessible::StaticText, question));
    QQuickItem* prompt = velk::test::find_item(view_->contentItem(), "guest:prompt");
    QVERIFY(prompt && prompt->isVisible() && prompt->height() > 0);
    velk::test::grab(view_.get(), "header-guest-kick");

    QSignalSpy clicked(&header_, &HeaderView::clicked);
    // Searching inside the prompt by id keeps the header's own Kick button out of reach.
    click(velk::test::find_item(prompt, "guest:confirm"));
    click(control(QAccessible::Button, "[ Unban ]"));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked[0][0].toString(), "guest:confirm");
    QCOMPARE(clicked[1][0].toString(), "guest:unban");

    // The assignment lists the members; a closed prompt takes no room.
    show("guest-7f3a", {}, GuestPrompt{"guest-7f3a", GuestPrompt::Kind::Assign});
    QVERIFY(control(QAccessible::Button, "[ bob ]"));
    // This is the item found while the kick prompt was open, so the check also relies on it
    // staying alive when the kind of prompt changes.
    QVERIFY(!velk::test::find_item(prompt, "guest:question"));
    // A prompt for a guest is shown only with that guest's conversation, so with #dev current the
    // same request must draw nothing.
    show("#dev", {}, GuestPrompt{"guest-7f3a", GuestPrompt::Kind::Assign});
    QVERIFY(!velk::test::find_item(view_->contentItem(), "guest:prompt"));
  }
};

QTEST_MAIN(UiHeaderTest)
#include "header_test.moc"
