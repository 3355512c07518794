// The text selection's drag across three rows of the launched client's
// timeline, pressed, dragged and copied with Ctrl+C; a history batch that
// arrives meanwhile ends it; and the avatar's initials circle and picture.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"
#include "media/qt_pictures.hpp"
#include "view/message_text.hpp"
#include "velk/desktop/view/text_runs.hpp"

using namespace velk::desktop;
using namespace std::chrono_literals;
using velk::desktop::ui::MessageText;
using velk::test::FrameFixture;

namespace {

// The window point of a byte, a quarter into its line's height.
QPoint at_byte(MessageText* text, std::size_t byte, qreal dx = 1) {
  const QPointF p = text->point_of(byte);
  return text->mapToScene(QPointF(p.x() + dx, p.y() + 4)).toPoint();
}

std::pair<int, int> painted(MessageText* text) { return {text->selection_start(), text->selection_end()}; }

}  // namespace

class UiSelectionTest : public QObject {
  Q_OBJECT

  FrameFixture f_;

  // The text of a row of the real timeline, once its delegate is realised.
  MessageText* row_text_item(std::size_t row) const {
    return qobject_cast<MessageText*>(f_.item(QStringLiteral("text:%1").arg(row)));
  }
  std::size_t row_of(std::string_view text) const {
    for (std::size_t i = 0; i < f_.view().rows().size(); ++i) {
      if (row_text(f_.view().chat, f_.view().rows(), i) == text) return i;
    }
    return 0;
  }
  // Presses row `first`'s text at byte 2 and drags into the next two rows.
  void drag_from(std::size_t first, bool release) {
    QQuickWindow* w = f_.window();
    QTest::mousePress(w, Qt::LeftButton, {}, at_byte(row_text_item(first), 2));
    QTest::mouseMove(w, at_byte(row_text_item(first + 1), 3));
    QTest::mouseMove(w, at_byte(row_text_item(first + 2), 4));
    if (release) QTest::mouseRelease(w, Qt::LeftButton, {}, at_byte(row_text_item(first + 2), 4));
    velk::test::settle();
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    QVERIFY(f_.launch());
    f_.window()->resize(900, 600);
    f_.feed(f_.acme(), {testing::line_event("@msgid=a1 :bob!u@h PRIVMSG #general :alpha one"),
                        testing::line_event("@msgid=a2 :cy!u@h PRIVMSG #general :bravo two"),
                        testing::line_event("@msgid=a3 :bob!u@h PRIVMSG #general :charlie three")});
    f_.redraw();
    QTRY_VERIFY(row_text_item(row_of("charlie three")) != nullptr);
    velk::test::next_frame(f_.window());
  }

  void a_drag_across_three_rows_paints_and_copies_what_it_selects() {
    const std::size_t first = row_of("alpha one");
    MessageText* one = row_text_item(first);
    MessageText* two = row_text_item(first + 1);
    MessageText* three = row_text_item(first + 2);
    QVERIFY(one && two && three);
    QCOMPARE(two->plain_text(), QStringLiteral("bravo two"));
    drag_from(first, true);
    QVERIFY(f_.view().selection);
    QVERIFY(!f_.view().selecting);
    const std::string text = selected_text(*f_.view().selection, f_.view().chat, f_.view().rows());
    QCOMPARE(QString::fromStdString(text), QStringLiteral("pha one\nbravo two\nchar"));
    QTRY_COMPARE(painted(one), (std::pair{2, 9}));
    QCOMPARE(painted(two), (std::pair{0, 9}));
    QCOMPARE(painted(three), (std::pair{0, 4}));
    velk::test::grab(f_.window(), "selection-three-rows");

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f_.window(), Qt::Key_C, Qt::ControlModifier);
    velk::test::settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pha one\nbravo two\nchar"));
  }

  void a_press_beside_the_text_clears_the_selection() {
    QVERIFY(f_.view().selection);
    MessageText* two = row_text_item(row_of("bravo two"));
    // Between the badge and the text: the press reaches the root.
    const QPoint beside = two->mapToScene(QPointF(-8, 4)).toPoint();
    QTest::mouseClick(f_.window(), Qt::LeftButton, {}, beside);
    velk::test::settle();
    QVERIFY(!f_.view().selection);
    QTRY_COMPARE(painted(two), (std::pair{0, 0}));
  }

  void a_history_batch_during_the_drag_ends_the_selection() {
    const std::size_t first = row_of("alpha one");
    drag_from(first, false);
    QVERIFY(f_.view().selecting);
    QVERIFY(f_.view().selection && !f_.view().selection->empty());
    // Older lines arrive above the selected ones, so every row index moves.
    f_.feed(f_.acme(), {testing::line_event(":irc BATCH +h1 chathistory #general"),
                        testing::line_event("@batch=h1;msgid=h0;time=2026-03-01T08:00:00.000Z :bob!u@h PRIVMSG #general :older"),
                        testing::line_event(":irc BATCH -h1")});
    f_.redraw();
    QVERIFY(!f_.view().selection);
    // The rest of the drag selects nothing, and nothing stays painted.
    const std::size_t moved = row_of("alpha one");
    QVERIFY(moved > first);
    QTest::mouseMove(f_.window(), at_byte(row_text_item(moved + 1), 5));
    QTest::mouseRelease(f_.window(), Qt::LeftButton, {}, at_byte(row_text_item(moved + 1), 5));
    velk::test::settle();
    QVERIFY(!f_.view().selection);
    for (std::size_t row = moved - 1; row <= moved + 2; ++row) {
      if (MessageText* t = row_text_item(row)) QTRY_COMPARE(painted(t), (std::pair{0, 0}));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(f_.window(), Qt::Key_C, Qt::ControlModifier);
    velk::test::settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }

  void avatars_show_initials_then_the_picture_cut_round() {
    QQmlComponent component(&f_.shell->engine());
    component.setData("import QtQuick\nimport Velk\nAvatar { size: 36 }", QUrl("qrc:/selection_test/Avatar.qml"));
    QObject* made = component.createWithInitialProperties(
        {{"window", QVariant::fromValue<QObject*>(f_.model)}, {"nick", "bob"}}, qmlContext(f_.item("pane")));
    QVERIFY2(made, qPrintable(component.errorString()));
    auto* avatar = qobject_cast<QQuickItem*>(made);
    avatar->setParentItem(f_.item("pane"));
    QCOMPARE(avatar->width(), 2.25 * 16);
    QQuickItem* initials = velk::test::find_item(avatar, "avatar-initials");
    QVERIFY(initials && initials->isVisible());

    // A red 80 × 40 picture arrives for bob.
    QImage red(80, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    f_.view().store_picture(f_.view().media.epoch(), "avatar:bob",
                            PictureEntry{PictureEntry::Still{std::make_shared<ui::QtImage>(red)}});
    f_.redraw();
    QQuickItem* picture = velk::test::find_item(avatar, "avatar-picture");
    QTRY_VERIFY(picture->property("loaded").toBool());
    QVERIFY(picture->isVisible());
    // Drawn over the initials, cover-scaled and cut round.
    const auto drawn = [&](QPointF at) {
      return f_.window()->grabWindow().pixelColor(avatar->mapToScene(at).toPoint());
    };
    QCOMPARE(drawn({18, 18}), QColor(Qt::red));
    QVERIFY(drawn({1, 1}) != QColor(Qt::red));

    // An animation on its first frame rests (the rested frame told apart
    // here by its colour) once its frames retired: the key and the frame
    // stay, the drawing follows the cache.
    const auto image = [](QColor c) {
      QImage i(36, 36, QImage::Format_ARGB32);
      i.fill(c);
      return std::make_shared<ui::QtImage>(i);
    };
    auto frames = std::make_shared<PictureFrames>();
    frames->frames = {PictureFrame{image(Qt::blue), 60s}, PictureFrame{image(Qt::green), 60s}};
    f_.view().store_picture(f_.view().media.epoch(), "avatar:bob",
                            PictureEntry{PictureEntry::Animated{frames, image(Qt::magenta)}});
    f_.redraw();
    QTRY_COMPARE(drawn({18, 18}), QColor(Qt::blue));
    frames.reset();
    f_.view().settle_picture(f_.view().media.epoch(), "avatar:bob");
    f_.redraw();
    QVERIFY(f_.view().take_retired().empty());
    QVERIFY(picture->property("loaded").toBool());
    QTRY_COMPARE(drawn({18, 18}), QColor(Qt::magenta));
    delete avatar;
  }
};

QTEST_MAIN(UiSelectionTest)
#include "selection_test.moc"
