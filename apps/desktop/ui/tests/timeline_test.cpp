// The timeline list under the offscreen platform over a conversation of 300
// messages on two days: following the end, the new-message pill, the day
// pill, the rows' controls by object name, hover tools and links.

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>
#include <QUrl>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>

#include "../bench/bench_lines.hpp"
#include "frame_fixture.hpp"
#include "velk/chat/line_text.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/proto/message.hpp"
#include "view/message_text.hpp"

using namespace velk::desktop;
using velk::test::centre_of;
using velk::test::FrameFixture;
using velk::test::next_frame;
using velk::test::settle;

namespace {

constexpr int MESSAGES = 300;
constexpr int PER_DAY = 150;

// Message i of #tl: on 1 March for the first half, 2 March after; the last
// three carry a link, a refused link and a handle.
std::string message_line(int i) {
  const int day = i < PER_DAY ? 1 : 2;
  const int minute = i % PER_DAY;
  std::string text = fmt::format("message number {}", i);
  if (i == MESSAGES - 3) text = "see https://example.org/a now";
  if (i == MESSAGES - 2) text = "[bad](javascript:alert(1)) here";
  if (i == MESSAGES - 1) text = "ask cc-ab12cd about it";
  return fmt::format("@time=2026-03-0{}T{:02}:{:02}:00.000Z;msgid=m{} :{}!u@h PRIVMSG #tl :{}", day, 8 + minute / 60,
                     minute % 60, i, i % 2 == 0 ? "bob" : "cat", text);
}

// Records what the desktop would open.
class Browser : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace

class UiTimelineTest : public QObject {
  Q_OBJECT

  FrameFixture f_;
  Browser browser_;
  int appended_ = MESSAGES;

  QQuickItem* list() const { return f_.item("messages"); }
  bool at_end() const { return list()->property("atYEnd").toBool(); }
  int count() const { return list()->property("count").toInt(); }
  void frame() {
    settle();
    next_frame(f_.window());
  }
  void append() {
    const int i = appended_++;
    f_.feed(f_.acme(), {testing::line_event(fmt::format(
                           "@time=2026-03-02T11:{:02}:00.000Z;msgid=m{} :bob!u@h PRIVMSG #tl :later {}", i % 60, i, i))});
    frame();
  }
  void to_top() {
    QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
    frame();
  }
  void to_end() {
    QMetaObject::invokeMethod(list(), "positionViewAtEnd");
    frame();
  }
  QString day_pill() const {
    QQuickItem* pill = f_.item("day-pill");
    return pill && pill->parentItem()->isVisible() ? QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Name)
                                                   : QString();
  }
  QQuickItem* new_pill() const { return f_.item("new-pill"); }
  // The window point of a byte of a message text, mid-line.
  static QPoint at_byte(ui::MessageText* text, std::size_t byte) {
    const QPointF p = text->point_of(byte);
    return text->mapToScene(p + QPointF(2, text->pixel_size() / 2)).toPoint();
  }

  // A fresh window whose conversation #tl is filled while the root view is
  // built, before the window shows: its first `opened` messages, then it is
  // opened, then the rest up to `total`; returns once the first frame is
  // drawn.
  // `on_window` sees the window before it first shows.
  // `line` makes message i.
  static bool launch_filled(FrameFixture& g, int opened, int total = -1,
                            const std::function<void(QQuickWindow&)>& on_window = {},
                            std::string (*line)(int) = message_line) {
    if (!QDir().mkpath(g.home.home())) return false;
    LaunchInputs inputs;
    inputs.settings = g.settings();
    ui::LaunchOptions options;
    options.root_view = [&g, s = inputs.settings, opened, total, on_window, line](
                            QQuickWindow& window, ui::Shell& context) -> QQuickItem* {
      g.model = new ui::AppViewModel(s, std::nullopt, window, context, {&g.net, g.store, g.jobs});
      if (on_window) on_window(window);
      QQuickItem* root = ui::make_root_item(*g.model, window, context);
      if (root == nullptr || g.net.threads.size() != 2) return root;
      g.feed(g.acme(), {testing::registered_event("ada")});
      std::vector<NetEvent> lines = {testing::line_event(":ada!u@h JOIN #tl"),
                                     testing::line_event(":irc 366 ada #tl :End")};
      for (int i = 0; i < opened; ++i) lines.push_back(testing::line_event(line(i)));
      g.feed(g.acme(), std::move(lines));
      g.view().open("#tl");
      g.model->request_redraw();
      settle();
      lines.clear();
      for (int i = opened; i < total; ++i) lines.push_back(testing::line_event(line(i)));
      if (!lines.empty()) g.feed(g.acme(), std::move(lines));
      return root;
    };
    g.shell = std::make_unique<ui::Shell>(std::move(inputs), std::move(options));
    if (!g.shell->launch() || !QTest::qWaitForWindowExposed(g.window())) return false;
    next_frame(g.window());
    return true;
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    QAccessible::setActive(true);
    QVERIFY(f_.launch());
    QDesktopServices::setUrlHandler("https", &browser_, "open");
    QDesktopServices::setUrlHandler("http", &browser_, "open");
    QDesktopServices::setUrlHandler("javascript", &browser_, "open");
    std::vector<NetEvent> lines = {testing::line_event(":ada!u@h JOIN #tl"),
                                   testing::line_event(":irc 366 ada #tl :End")};
    for (int i = 0; i < MESSAGES; ++i) lines.push_back(testing::line_event(message_line(i)));
    f_.feed(f_.acme(), std::move(lines));
    f_.view().open("#tl");
    f_.redraw();
    frame();
  }

  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("javascript");
  }

  void starts_at_its_end_and_an_append_keeps_it_there() {
    // Two day rows, the unread divider and the messages.
    QCOMPARE(count(), MESSAGES + 3);
    QCOMPARE(static_cast<std::size_t>(count()), f_.view().rows().size());
    QTRY_VERIFY(at_end());
    QVERIFY(f_.item(QString("message:%1").arg(MESSAGES + 1)) != nullptr);
    QVERIFY(f_.item("message:12") == nullptr);  // far above, not drawn
    append();
    QTRY_VERIFY(at_end());
    QVERIFY(f_.item(QString("message:%1").arg(count() - 1)) != nullptr);
    QVERIFY(!new_pill()->isVisible());
  }

  void an_append_above_the_end_shows_the_new_pill_until_it_is_pressed() {
    to_top();
    QVERIFY(!at_end());
    QVERIFY(!f_.view().list_at_end);
    append();
    QVERIFY(!at_end());
    QTRY_VERIFY(new_pill()->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(new_pill())->text(QAccessible::Name), QString("↓ 1 new"));
    QCOMPARE(QAccessible::queryAccessibleInterface(new_pill())->role(), QAccessible::Button);
    append();
    QTRY_COMPARE(QAccessible::queryAccessibleInterface(new_pill())->text(QAccessible::Name), QString("↓ 2 new"));
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, centre_of(new_pill()));
    frame();
    QTRY_VERIFY(at_end());
    QTRY_VERIFY(!new_pill()->isVisible());
    QCOMPARE(f_.view().new_count, 0u);
  }

  void the_day_pill_follows_the_top_row() {
    using namespace std::chrono;
    const auto today = year_month_day(floor<days>(system_clock::now()));
    const QString first = QString::fromStdString(velk::chat::day_header(year(2026) / 3 / 1, today));
    const QString second = QString::fromStdString(velk::chat::day_header(year(2026) / 3 / 2, today));
    to_end();
    QTRY_COMPARE(day_pill(), second);  // following the end: the newest day
    to_top();
    QTRY_COMPARE(day_pill(), QString());  // the top row is the day itself
    list()->setProperty("contentY", list()->property("contentY").toReal() + 40);
    frame();
    QTRY_COMPARE(day_pill(), first);
    // The row after the second day on top.
    const auto& rows = f_.view().rows();
    int second_day = -1;
    for (std::size_t i = 1; i < rows.size() && second_day < 0; ++i)
      if (rows[i].get<TimelineRow::Day>()) second_day = static_cast<int>(i);
    QVERIFY(second_day > PER_DAY);
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, second_day + 1), Q_ARG(int, 0));  // Beginning
    frame();
    QTRY_COMPARE(day_pill(), second);
  }

  void rows_and_tools_by_name_with_the_tools_shown_on_hover() {
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 12), Q_ARG(int, 1));  // Center
    frame();
    QQuickItem* row = f_.item("message:12");
    QVERIFY(row != nullptr);
    QCOMPARE(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::ListItem);
    // The tools are made on hover only.
    QVERIFY(f_.item("tools:12") == nullptr);
    QTest::mouseMove(f_.window(), centre_of(row));
    frame();
    QTRY_VERIFY(f_.item("tools:12") != nullptr);
    QQuickItem* tools = f_.item("tools:12")->parentItem();
    QTRY_COMPARE(tools->opacity(), 1.0);
    QQuickItem* react = f_.item("react:12");
    QQuickItem* more = f_.item("more:12");
    QVERIFY(react != nullptr && more != nullptr);
    QCOMPARE(QAccessible::queryAccessibleInterface(react)->text(QAccessible::Name), QString("Add a reaction"));
    QCOMPARE(QAccessible::queryAccessibleInterface(more)->role(), QAccessible::Button);
    // The next row has none.
    QVERIFY(f_.item("tools:13") == nullptr);
    // Over the bar, above the row, they stay.
    QTest::mouseMove(f_.window(), tools->mapToScene(QPointF(tools->width() / 2, 2)).toPoint());
    frame();
    QVERIFY(f_.item("tools:12") != nullptr);
    QCOMPARE(tools->opacity(), 1.0);
    QTest::mouseMove(f_.window(), centre_of(f_.item("message:14")));
    frame();
    QTRY_VERIFY(f_.item("tools:12") == nullptr);
  }

  // Rows moving under a still pointer do not take the hover while the
  // list scrolls; once it stands still the row under the pointer does,
  // without the pointer moving.
  void a_scroll_rests_the_hover_until_the_list_stands_still() {
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 40), Q_ARG(int, 1));  // Center
    frame();
    const QPoint pointer = centre_of(f_.item("message:40"));
    QTest::mouseMove(f_.window(), pointer);
    frame();
    QTRY_VERIFY(f_.item("tools:40") != nullptr);
    QObject* rows = list()->property("model").value<QObject*>();
    QVERIFY(rows != nullptr);
    // A step a frame, each less than the time the hover rests.
    for (int step = 0; step < 6; ++step) {
      list()->setProperty("contentY", list()->property("contentY").toReal() + 30);
      next_frame(f_.window());
      for (int row = 30; row < 60; ++row) QVERIFY(f_.item(QString("tools:%1").arg(row)) == nullptr);
    }
    QTRY_VERIFY(!rows->property("scrolling").toBool());
    const auto under = list()->property("contentItem").value<QQuickItem*>()->childAt(
        0, list()->mapFromScene(pointer).y() + list()->property("contentY").toReal());
    QVERIFY(under != nullptr);
    QTRY_VERIFY(f_.item(QString("tools:%1").arg(under->property("index").toInt())) != nullptr);
    QVERIFY(under->property("index").toInt() != 40);
  }

  // While the hover rests, the wheel still reaches the list.
  void the_wheel_scrolls_while_the_hover_rests() {
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 40), Q_ARG(int, 1));  // Center
    frame();
    QObject* rows = list()->property("model").value<QObject*>();
    list()->setProperty("contentY", list()->property("contentY").toReal() + 30);
    next_frame(f_.window());
    QVERIFY(rows->property("scrolling").toBool());
    const qreal before = list()->property("contentY").toReal();
    const QPointF at = centre_of(f_.item("messages"));
    QWheelEvent up(at, f_.window()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f_.window(), &up);
    QTRY_VERIFY(list()->property("contentY").toReal() < before - 1);
  }

  void a_link_opens_on_press_and_release_inside_it_and_only_http() {
    to_end();
    const int link_row = count() - 1 - (appended_ - MESSAGES) - 2;
    auto* link = qobject_cast<ui::MessageText*>(f_.item(QString("text:%1").arg(link_row)));
    QVERIFY(link != nullptr);
    // The link shows without its scheme: bytes 4 to 17.
    QCOMPARE(link->plain_text(), QString("see example.org/a now"));
    // A release outside the link opens nothing.
    QTest::mousePress(f_.window(), Qt::LeftButton, {}, at_byte(link, 6));
    QTest::mouseRelease(f_.window(), Qt::LeftButton, {}, at_byte(link, 19));
    settle();
    QCOMPARE(browser_.opened.size(), 0);
    QTest::mousePress(f_.window(), Qt::LeftButton, {}, at_byte(link, 6));
    QTest::mouseRelease(f_.window(), Qt::LeftButton, {}, at_byte(link, 10));
    settle();
    QCOMPARE(browser_.opened, QList<QUrl>{QUrl("https://example.org/a")});

    auto* bad = qobject_cast<ui::MessageText*>(f_.item(QString("text:%1").arg(link_row + 1)));
    QVERIFY(bad != nullptr);
    QCOMPARE(bad->plain_text(), QString("bad here"));
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, at_byte(bad, 1));
    settle();
    QCOMPARE(browser_.opened.size(), 1);
  }

  void a_handle_shows_its_target_on_hover() {
    to_end();
    const int handle_row = count() - 1 - (appended_ - MESSAGES);
    auto* text = qobject_cast<ui::MessageText*>(f_.item(QString("text:%1").arg(handle_row)));
    QVERIFY(text != nullptr);
    QTest::mouseMove(f_.window(), at_byte(text, 6));
    QTRY_COMPARE(text->tooltip(), QString("cc-ab12cd"));
    // The tooltip's box shows the target above the text, inside the window.
    QQuickItem* tip = nullptr;
    QTRY_VERIFY((tip = f_.item("tooltip-text")) != nullptr && tip->isVisible());
    QCOMPARE(tip->property("text").toString(), QString("cc-ab12cd"));
    QQuickItem* box = f_.item("tooltip-box");
    QVERIFY(box != nullptr);
    const QRectF at = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    QVERIFY2(at.bottom() <= text->mapToScene(QPointF(0, 0)).y(), "the tooltip covers the text");
    QVERIFY(at.width() > tip->implicitWidth() && at.height() > tip->implicitHeight());
    QVERIFY(QRectF(0, 0, f_.window()->width(), f_.window()->height()).contains(at));
    QTest::mouseMove(f_.window(), at_byte(text, 0));
    QTRY_COMPARE(text->tooltip(), QString());
  }

  void a_press_on_a_shared_file_opens_it_and_only_http() {
    // Two files shared by an agent: one on the web, one a script address.
    for (const char* url : {"https://example.org/notes.txt", "javascript:alert(1)"}) {
      velk::proto::Message report;
      report.session = "s1";
      report.event = velk::proto::File{.url = url, .name = "notes.txt", .mime = "text/plain", .size = 2048,
                                       .width = std::nullopt, .height = std::nullopt, .duration_ms = std::nullopt};
      const int i = appended_++;
      f_.feed(f_.acme(), {testing::line_event(fmt::format("@time=2026-03-02T11:{:02}:00.000Z;msgid=m{};{}=s1 "
                                                          ":bob-box!u@h PRIVMSG #tl :{}",
                                                          i % 60, i, velk::chat::vendor::SESSION_TAG,
                                                          report.to_action().value()))});
    }
    frame();
    to_end();
    browser_.opened.clear();
    QQuickItem* file = f_.item("file:https://example.org/notes.txt");
    QVERIFY(file != nullptr);
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, file->mapToScene(QPointF(20, 20)).toPoint());
    settle();
    QCOMPARE(browser_.opened, QList<QUrl>{QUrl("https://example.org/notes.txt")});
    QQuickItem* script = f_.item("file:javascript:alert(1)");
    QVERIFY(script != nullptr);
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, script->mapToScene(QPointF(20, 20)).toPoint());
    settle();
    QCOMPARE(browser_.opened.size(), 1);
  }

  void no_day_pill_while_the_first_day_is_at_the_top_of_a_short_list() {
    f_.feed(f_.acme(), {testing::line_event(":ada!u@h JOIN #short"), testing::line_event(":irc 366 ada #short :End"),
                        testing::line_event("@time=2026-03-01T08:00:00.000Z;msgid=s1 :bob!u@h PRIVMSG #short :one"),
                        testing::line_event("@time=2026-03-02T08:00:00.000Z;msgid=s2 :bob!u@h PRIVMSG #short :two")});
    f_.view().open("#short");
    f_.redraw();
    frame();
    QTRY_COMPARE(count(), static_cast<int>(f_.view().rows().size()));
    QTRY_VERIFY(at_end());
    frame();
    QCOMPARE(day_pill(), QString());
  }

  // A kept row refilled with another sender: the avatar's animation starts
  // at its first frame, not at the frame the last sender's had reached.
  void a_refilled_avatar_starts_its_animation_over() {
    QQmlComponent component(&f_.shell->engine());
    component.setData(R"(
import QtQuick
import Velk
Avatar {
    nick: "bob"
    window: QtObject {
        property QtObject avatars: QtObject {
            property int revision: 0
            function look(nick, address, size, revision) {
                return { shows: "animated", frames: nick === "bob" ? 4 : 2, delays: [60000, 60000, 60000, 60000],
                         source: "", sideRem: 2.25 }
            }
        }
    }
}
)", QUrl("qrc:/timeline_test/RefilledAvatar.qml"));
    std::unique_ptr<QObject> avatar(component.create());
    QVERIFY2(avatar, qPrintable(component.errorString()));
    QVERIFY(avatar->property("playing").toBool());
    avatar->setProperty("frame", 3);
    avatar->setProperty("nick", "cat");
    QVERIFY(avatar->property("playing").toBool());
    QCOMPARE(avatar->property("frame").toInt(), 0);
  }
  // As the first-frame bench's driver: the lines reach the model while the
  // root view is built, before the window shows; the list still opens at
  // its end, laid out at the window's size.
  void a_conversation_filled_before_the_window_shows_opens_at_its_end() {
    FrameFixture g;
    QVERIFY(launch_filled(g, MESSAGES));
    QQuickItem* messages = g.item("messages");
    QVERIFY(messages != nullptr);
    QCOMPARE(messages->property("count").toInt(), MESSAGES + 2);
    QTRY_VERIFY(messages->property("atYEnd").toBool());
    QVERIFY(g.item(QString("message:%1").arg(MESSAGES + 1)) != nullptr);
    QVERIFY(g.item("message:12") == nullptr);
  }

  // The conversation opens (a reset) and the rest of it arrives (an
  // append) before the first frame: the list makes the rows of its end
  // once, none at its top and none at the end the reset alone had.
  void rows_arriving_in_two_updates_before_a_frame_are_made_at_the_end_only() {
    FrameFixture g;
    QVERIFY(launch_filled(g, MESSAGES / 2, MESSAGES));
    QQuickItem* messages = g.item("messages");
    const int rows = messages->property("count").toInt();
    QCOMPARE(static_cast<std::size_t>(rows), g.view().rows().size());
    QVERIFY(rows > MESSAGES);
    QTRY_VERIFY(messages->property("atYEnd").toBool());
    QVERIFY(g.item(QString("message:%1").arg(rows - 1)) != nullptr);
    // The rows asked for: those that fill the view and the buffer above it,
    // each some 25 px high.
    const std::size_t made = g.model->rows()->values_held();
    const auto needed = static_cast<std::size_t>((messages->height() + 400) / 25) + 4;
    QVERIFY2(made <= needed, qPrintable(QString("%1 rows made, %2 needed").arg(made).arg(needed)));
  }

  // The first frame of an opened conversation makes the rows in view only;
  // those of the buffer above them are made once that frame is out.
  void the_first_frame_makes_the_rows_in_view_and_the_buffer_follows() {
    FrameFixture g;
    std::optional<std::size_t> at_first_frame;
    QVERIFY(launch_filled(g, MESSAGES, -1, [&g, &at_first_frame](QQuickWindow& window) {
      QObject::connect(
          &window, &QQuickWindow::afterRendering, &window,
          [&g, &at_first_frame] {
            if (!at_first_frame) at_first_frame = g.model->rows()->values_held();
          },
          Qt::DirectConnection);
    }));
    QTRY_VERIFY(at_first_frame.has_value());
    QQuickItem* messages = g.item("messages");
    const auto in_view = static_cast<std::size_t>(messages->height() / 25) + 4;
    QVERIFY2(*at_first_frame <= in_view,
             qPrintable(QString("%1 rows at the first frame, %2 in view").arg(*at_first_frame).arg(in_view)));
    // 400 px of rows some 25 px high.
    QTRY_VERIFY2(g.model->rows()->values_held() >= *at_first_frame + 8,
                 qPrintable(QString("%1 rows after the first frame").arg(g.model->rows()->values_held())));
    QVERIFY(messages->property("atYEnd").toBool());
  }

  // A long conversation opened at its end leaves the window still: once
  // its rows are made, nothing keeps drawing frames. (With a current row,
  // the list moved its highlight towards the first row for seconds, a frame
  // at a time.)
  void a_long_conversation_opened_at_its_end_draws_no_more_frames() {
    FrameFixture g;
    // The first-frame driver's lines.
    QVERIFY(launch_filled(g, 2000, -1, {}, [](int i) { return velk::bench::message_line("#tl", i); }));
    QQuickItem* messages = g.item("messages");
    QTRY_VERIFY(messages->property("atYEnd").toBool());
    QTest::qWait(500);  // the buffer's rows, made after the first frame
    int frames = 0;
    QObject::connect(g.window(), &QQuickWindow::frameSwapped, g.window(), [&frames] { ++frames; });
    QTest::qWait(1000);
    QVERIFY2(frames <= 3, qPrintable(QString("%1 frames drawn while nothing changed").arg(frames)));
  }

  // The day rows are looked up anew once rows arrive: a new day's messages,
  // more than the view holds, and at the end the pill names that day.
  void the_day_pill_names_a_day_that_arrives_later() {
    using namespace std::chrono;
    const auto today = year_month_day(floor<days>(system_clock::now()));
    FrameFixture g;
    QVERIFY(launch_filled(g, MESSAGES));
    const auto pill = [&g] {
      QQuickItem* item = g.item("day-pill");
      return item && item->parentItem()->isVisible()
                 ? QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name)
                 : QString();
    };
    QTRY_COMPARE(pill(), QString::fromStdString(velk::chat::day_header(year(2026) / 3 / 2, today)));
    std::vector<NetEvent> next_day;
    for (int i = 0; i < 80; ++i)
      next_day.push_back(testing::line_event(
          fmt::format("@time=2026-03-03T09:{:02}:00.000Z;msgid=n{} :{}!u@h PRIVMSG #tl :next day {}", i % 60, i,
                      i % 2 == 0 ? "bob" : "cat", i)));
    g.feed(g.acme(), std::move(next_day));
    QTRY_COMPARE(pill(), QString::fromStdString(velk::chat::day_header(year(2026) / 3 / 3, today)));
  }
};

QTEST_MAIN(UiTimelineTest)
#include "timeline_test.moc"
