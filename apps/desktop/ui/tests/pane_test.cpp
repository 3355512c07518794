// The conversation pane under the offscreen platform: files dragged over
// and dropped on it, the composer's status line, the notification offer's
// buttons and the reply bar, found by object name and accessible name.

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QQuickStyle>
#include <QTest>

#include "app_tasks_fixture.hpp"
#include "frame_fixture.hpp"
#include "theme_object.hpp"
#include "velk/theme/tokens.hpp"

using namespace velk::desktop;
using velk::test::FrameFixture;

namespace {

QString text_of(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

// A themed button's accessible name: its caption.
QString button(std::string_view label) { return QString::fromStdString(velk::theme::tokens().button(label)); }

// The click goes to the window at the item's centre, not to the item itself, so whatever lies on
// top at that point receives it.
void click(QQuickWindow* w, QQuickItem* item) {
  QTest::mouseClick(w, Qt::LeftButton, {}, velk::test::centre_of(item));
  velk::test::settle();
}

}  // namespace

// All tests share one launched window and run in the order declared, so each must leave the view
// fit for the next: the typing test empties the composer, the offer test puts the home back.
class UiPaneTest : public QObject {
  Q_OBJECT

  std::shared_ptr<testing::FakeJobs> jobs_ = std::make_shared<testing::FakeJobs>();
  FrameFixture f_;

  QQuickItem* item(const char* name) { return f_.item(QString::fromUtf8(name)); }

 private slots:
  void initTestCase() {
    // The style must be chosen before any QML that imports the controls is loaded, so this comes
    // ahead of launch().
    QQuickStyle::setStyle("Basic");
    // No assistive tool asks for accessibility under the offscreen platform, so it is switched on
    // by hand for the lookups by accessible name.
    QAccessible::setActive(true);
    // Handed over before launch(); the test keeps its own pointer to read which uploads the fake
    // was given.
    f_.jobs = jobs_;
    QVERIFY(f_.launch());
  }

  void the_column_in_order() {
    QQuickItem* pane = item("conversation-pane");
    QVERIFY(pane != nullptr);
    QVERIFY(item("pane")->isAncestorOf(pane));
    // Below any valid offset, so a first slot at y = 0 passes. The comparison allows equality
    // because an empty slot of no height shares its y with the next one.
    double last = -1;
    for (const char* id : {"header-slot", "prompt-slot", "messages-slot", "composer-area"}) {
      QQuickItem* i = item(id);
      QVERIFY2(i != nullptr && pane->isAncestorOf(i), id);
      const double y = i->mapToItem(pane, {0, 0}).y();
      QVERIFY2(y >= last, id);
      last = y;
    }
    QVERIFY(item("composer-area")->isAncestorOf(item("input")));
    QVERIFY(item("messages-slot")->isAncestorOf(item("timeline")));
    // Top of the messages + their height + the composer's height must give the pane's height: the
    // messages take all the room that is left, with no gap below them.
    QCOMPARE(item("messages-slot")->height() + item("messages-slot")->mapToItem(pane, {0, 0}).y() +
                 item("composer-area")->height(),
             pane->height());
  }

  void dropped_files_are_shared_in_order() {
    QStringList paths;
    // Deliberately not in alphabetical order, so a list that sorted the names would fail the check
    // after the drop.
    for (const char* name : {"b.txt", "a.txt"}) {
      QFile file(f_.home.home() + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("hello");
      paths << file.fileName();
    }
    QQuickItem* pane = item("conversation-pane");
    const QPoint at = pane->mapToScene({pane->width() / 2, pane->height() / 2}).toPoint();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])});

    // Qt Quick delivers a drop to the area that accepted the drag's entry, so the enter event has
    // to come first. sendEvent() returns after delivery, so the result can be read at once.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f_.window(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(pane->property("color").value<QColor>(), ui::Theme::instance().text_selection());

    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f_.window(), &drop);
    // Before any upload ends, so both names are still listed.
    QCOMPARE(f_.view().uploads, (std::vector<std::string>{"b.txt", "a.txt"}));
    QCOMPARE(pane->property("color").value<QColor>().alpha(), 0);

    QTRY_COMPARE(jobs_->uploads.size(), std::size_t(2));
    std::vector<std::string> uploads = jobs_->uploads;
    // The uploads may reach the fake in either order, so they are sorted before the comparison;
    // only the list in the view promises the order of the drop.
    std::ranges::sort(uploads);
    QCOMPARE(uploads, (std::vector<std::string>{"a.txt 5 #general", "b.txt 5 #general"}));
    QTRY_VERIFY(f_.view().uploads.empty());
  }

  void the_status_line_shows_the_split_then_the_typing_line() {
    QQuickItem* input = item("input");
    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    // Each round adds 12 characters, so the text ends at exactly 600: more than the 512 bytes of
    // one IRC line, but little enough for two.
    QString text;
    while (text.size() < 600) text += QStringLiteral("lorem ipsum ");
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(input, &typed);
    f_.redraw();
    QTRY_COMPARE(text_of(item("typing")), QString("Will send as 2 messages"));

    QInputMethodEvent replaced;
    // The start counts from the cursor, which stands at the end after the commit: from -600, 600
    // characters long, takes out the whole text and leaves "hi".
    replaced.setCommitString(QStringLiteral("hi"), -static_cast<int>(text.size()), static_cast<int>(text.size()));
    QCoreApplication::sendEvent(input, &replaced);
    // The short text has ended the split notice, so the status line is free to show who is typing.
    f_.feed(f_.acme(), {testing::line_event("@+typing=active :bob!u@h TAGMSG #general")});
    f_.redraw();
    QTRY_COMPARE(text_of(item("typing")), QString("bob is typing\u2026"));
    QCOMPARE(f_.view().composer->text(), std::string("hi"));
    // The window outlives this test, so the text must not stay behind for the next ones.
    f_.view().composer->set_text("");
  }

  void the_offer_and_its_buttons() {
    AppView& v = f_.view();
    v.permission = 0;
    v.settings.identity.notifications.asked = false;
    f_.redraw();
    QQuickItem* offer = item("notify-offer");
    QVERIFY(offer->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(offer)->role(), QAccessible::Pane);

    // A home that cannot be written keeps the offer and shows why.
    const std::filesystem::path home = v.settings.home;
    // No directory can be made below a regular file, so saving fails whatever rights the user
    // running the test has. The next line creates that file.
    v.settings.home = home / "desktop.toml" / "below-a-file";
    QFile(f_.home.home() + "/desktop.toml").open(QIODevice::WriteOnly);
    QQuickItem* later = velk::test::shown(f_.window(), QAccessible::Button, button("Not now"));
    QVERIFY(later != nullptr);
    click(f_.window(), later);
    f_.redraw();
    QVERIFY(offer->isVisible());
    // A save that fails must not count as an answer, or the offer would vanish without having been
    // stored.
    QVERIFY(!v.settings.identity.notifications.asked);
    QVERIFY(item("send-error")->isVisible());
    QVERIFY2(!text_of(item("send-error")).isEmpty(), "the error chain");

    // The writable home returns first, because this button also records the answer and would meet
    // the same error.
    v.settings.home = home;
    click(f_.window(), velk::test::shown(f_.window(), QAccessible::Button, button("Turn on")));
    f_.redraw();
    QVERIFY(v.settings.identity.notifications.asked);
    // The permission can change after the click has been handled, so it is waited for; the offer
    // is checked only after that and another redraw.
    QTRY_COMPARE(int(v.permission), 1);
    f_.redraw();
    QVERIFY(!offer->isVisible());
  }

  void the_reply_bar_and_its_cancel() {
    AppView& v = f_.view();
    // U+2028 is a line separator. The summary below shows a space in its place, which keeps the
    // reply bar to a single line.
    f_.feed(f_.acme(), {testing::line_event("@msgid=m9 :bob!u@h PRIVMSG #general :the plan\u2028for today")});
    // The target holds only the channel and the msgid fed above; the nick and the text in the bar
    // come from that stored message.
    v.reply_target = ReplyTarget{"#general", "m9"};
    f_.redraw();
    QVERIFY(item("reply-bar")->isVisible());
    QCOMPARE(text_of(item("reply-summary")), QString("bob: the plan for today"));
    velk::test::grab(f_.window(), "pane");
    QQuickItem* cancel = velk::test::shown(f_.window(), QAccessible::Button, "Cancel the reply");
    QVERIFY(cancel != nullptr);
    // Found once by accessible name and once by object name: both must lead to the same item.
    QCOMPARE(cancel, item("reply-cancel"));
    click(f_.window(), cancel);
    f_.redraw();
    QVERIFY(!v.reply_target);
    QVERIFY(!item("reply-bar")->isVisible());
    QVERIFY(velk::test::shown(f_.window(), QAccessible::Button, "Share files") == item("attach"));
  }
};

QTEST_MAIN(UiPaneTest)
#include "pane_test.moc"
