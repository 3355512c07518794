// The text field item in a launched 1200x760 window: real key presses
// through the key router, mouse and wheel events, Qt's input-method events
// and queries, the system clipboard and the accessibility tree.

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QQuickStyle>
#include <QTest>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "support/view_fixture.hpp"
#include "text_input_item.hpp"
#include "theme_object.hpp"
#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/keys/action.hpp"

using namespace velk::desktop;
using velk::test::accessible_item;
using velk::test::find_accessible;
using velk::test::grab;
using velk::test::settle;
using velk::test::ViewFixture;
using ui::TextField;
using ui::TextInputItem;

namespace {

// The required property names must equal the keys of the map built in Fields::start(). The handler
// on the root counts the wheel events that the fields let through.
constexpr const char* ROOT_QML = R"(
import QtQuick
import Velk
Item {
    id: root
    anchors.fill: parent
    required property TextField composer
    required property TextField search
    required property TextField secret
    property int wheels: 0
    WheelHandler { onWheel: root.wheels++ }
    Column {
        width: parent.width
        spacing: 4
        TextInputItem { width: parent.width; field: root.composer }
        TextInputItem { width: parent.width; field: root.search }
        TextInputItem { width: parent.width; field: root.secret }
    }
}
)";

// One list for all three fields, so it shows the order of events but not which field sent them.
struct Events {
  std::vector<InputEvent> got;
};

// Three fields that differ in mode: a chat composer, a plain one-line search and a masked
// password. Members are destroyed in reverse order, so the subscriptions go first and the base's
// shell goes after all of these.
struct Fields : ViewFixture {
  std::shared_ptr<TextInput> composer;
  std::shared_ptr<TextInput> search;
  std::shared_ptr<TextInput> secret;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::vector<Subscription> subs;

  bool start() {
    // The inputs need the Shell's executor, so they are made inside the launch callback and kept
    // in the fixture for the test to inspect.
    return launch(ROOT_QML, [this](ui::Shell& s) {
      composer = std::make_shared<TextInput>(s.executor(), "input", "Message", "Write a message");
      composer->chat();
      search = std::make_shared<TextInput>(s.executor(), "switcher-search", "Jump to a channel, person or agent",
                                           "Jump to");
      secret = std::make_shared<TextInput>(s.executor(), "field:password", "Password", "");
      secret->set_masked(true);
      for (auto* f : {&composer, &search, &secret}) {
        // The subscription gets only a weak pointer; the events member keeps the list alive.
        // Subscribing here, before any key is sent, records every later change.
        subs.push_back((*f)->subscribe(std::weak_ptr<Events>(events),
                                       [](Events& e, const InputEvent& ev) { e.got.push_back(ev); }));
      }
      auto* window = &s;
      return QVariantMap{{"composer", QVariant::fromValue(new TextField(composer, window))},
                         {"search", QVariant::fromValue(new TextField(search, window))},
                         {"secret", QVariant::fromValue(new TextField(secret, window))}};
    });
  }

  TextInputItem* item_of(const std::shared_ptr<TextInput>& f) const {
    // Relies on each item carrying its field's id as object name. The result is null if there is
    // no such item or it has another type.
    return qobject_cast<TextInputItem*>(item(QString::fromStdString(f->id())));
  }
  void type(const QString& keys) const {
    // Keys go to the window, so whichever item has the focus receives them. Only Latin-1
    // characters survive the conversion.
    for (QChar c : keys) QTest::keyClick(window(), c.toLatin1());
  }
  // The window point of a field's text offset, on the line's middle.
  QPoint point_at(const std::shared_ptr<TextInput>& f, std::size_t utf16) const {
    // An empty range gives the caret's rectangle at that offset. last_bounds() is dereferenced, so
    // the field must have been painted first; the extra pixel in x puts the point just right of
    // the boundary.
    auto r = f->bounds_for_range({utf16, utf16}, *f->last_bounds());
    return item_of(f)->mapToScene(QPointF(r->x + 1, r->y + r->height / 2)).toPoint();
  }
  void focus(const std::shared_ptr<TextInput>& f) const {
    item_of(f)->forceActiveFocus();
    QTRY_VERIFY(item_of(f)->hasActiveFocus());
    // The application's focus object is what input-method queries are sent to, so it is awaited as
    // well as the item's own focus.
    QTRY_COMPARE(QGuiApplication::focusObject(), static_cast<QObject*>(item_of(f)));
  }
  // After the next frame, which lays out the current text.
  void wait_painted(const std::shared_ptr<TextInput>& f) const {
    // Bounds may already exist from an older layout, so checking for a value alone would accept
    // stale ones.
    velk::test::next_frame(window());
    QTRY_VERIFY(f->last_bounds().has_value());
  }
};

// These return the variant type, so expected events can be listed directly in a vector and
// compared with what was recorded.
InputEvent changed(std::string t) { return InputChanged{std::move(t)}; }
InputEvent submitted(std::string t) { return InputSubmitted{std::move(t)}; }

// Sends one input-method event. The preedit's cursor stands at its end, and replace_from counts
// from the field's cursor, so -2 starts two units before it. An empty preedit with a commit string
// ends the composition.
void send_im(QQuickItem* item, const QString& preedit, const QString& commit = {}, int replace_from = 0,
             int replace_length = 0) {
  QList<QInputMethodEvent::Attribute> attrs;
  if (!preedit.isEmpty()) attrs.append({QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1});
  QInputMethodEvent event(preedit, attrs);
  if (!commit.isEmpty() || replace_length != 0) event.setCommitString(commit, replace_from, replace_length);
  QCoreApplication::sendEvent(item, &event);
}

QVariant im_query(QQuickItem* item, Qt::InputMethodQuery q) {
  QInputMethodQueryEvent event(q);
  QCoreApplication::sendEvent(item, &event);
  return event.value(q);
}

// Text and thin lines are blended with the background at their edges, so each channel may differ
// by up to 39.
bool near(QRgb a, const QColor& b) {
  return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 && std::abs(qBlue(a) - b.blue()) < 40;
}

// The longest run of pixels close to `colour` on any row (or column) of
// `area`.
int longest_run(const QImage& image, const QRect& area, const QColor& colour, bool columns = false) {
  int best = 0;
  const int outer = columns ? area.width() : area.height();
  const int inner = columns ? area.height() : area.width();
  // The outer loop picks a row or column and the inner one walks along it. A single pixel of
  // another colour resets the run, so only unbroken strokes count.
  for (int o = 0; o < outer; ++o) {
    int run = 0;
    for (int i = 0; i < inner; ++i) {
      QPoint p = columns ? QPoint(area.left() + o, area.top() + i) : QPoint(area.left() + i, area.top() + o);
      run = near(image.pixel(p), colour) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}


// An unknown name gives an invalid colour, whose channels read as zero, so a misspelt token would
// be compared as black.
QColor theme_colour(const char* name) { return ui::Theme::instance().colors().value(name).value<QColor>(); }

}  // namespace

class UiTextInputTest : public QObject {
  Q_OBJECT

 private slots:
  // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_composer_types_breaks_lines_and_submits() {
    Fields f;
    QVERIFY(f.start());
    QCOMPARE(f.window()->size(), QSize(1200, 760));
    f.focus(f.composer);
    f.type("hi");
    QTest::keyClick(f.window(), Qt::Key_Return, Qt::ShiftModifier);
    f.type("x");
    // Alt held types nothing; the key goes on unhandled.
    QTest::keyClick(f.window(), Qt::Key_Z, Qt::AltModifier);
    // Plain Return submits, while Return with Shift above only added a line break.
    QTest::keyClick(f.window(), Qt::Key_Return);
    settle();
    // Exact equality also proves that Alt+Z added no event. On submit the field is emptied first,
    // so changed("") comes before submitted("hi\nx").
    QCOMPARE(f.events->got, (std::vector<InputEvent>{changed("h"), changed("hi"), changed("hi\n"), changed("hi\nx"),
                                                    changed(""), submitted("hi\nx")}));
    QCOMPARE(f.composer->text(), std::string());
    // Up brings the sent text back.
    QTest::keyClick(f.window(), Qt::Key_Up);
    QCOMPARE(f.composer->text(), std::string("hi\nx"));
  }

  void a_click_places_the_cursor_and_a_shift_click_selects() {
    Fields f;
    QVERIFY(f.start());
    f.search->set_text("hello world");
    f.wait_painted(f.search);
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.point_at(f.search, 2));
    QVERIFY(f.item_of(f.search)->hasActiveFocus());
    // A plain click collapses the selection to the clicked offset, 2, which then serves as the
    // anchor for the shift click.
    QCOMPARE(f.search->editor().selected_range(), (TextRange{2, 2}));
    // Taking the focus can repaint the field, so point_at should read bounds from a fresh frame.
    f.wait_painted(f.search);
    QTest::mouseClick(f.window(), Qt::LeftButton, Qt::ShiftModifier, f.point_at(f.search, 8));
    QCOMPARE(f.search->editor().selected_range(), (TextRange{2, 8}));
    // Right of the line's end: its end.
    QPoint far = f.point_at(f.search, 0);
    far.setX(f.window()->width() - 20);
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, far);
    // "hello world" has 11 characters, so a click far to the right lands on offset 11, and without
    // Shift the earlier selection is dropped.
    QCOMPARE(f.search->editor().selected_range(), (TextRange{11, 11}));
  }

  void thirty_lines_stay_within_forty_percent_and_the_caret_line_shows() {
    Fields f;
    QVERIFY(f.start());
    // Thirty lines are far more than the height limit holds, so the field has to both stop growing
    // and scroll.
    QStringList lines;
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("line %1").arg(i);
    QGuiApplication::clipboard()->setText(lines.join('\n'));
    f.focus(f.composer);
    QTest::keyClick(f.window(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.composer->text(), lines.join('\n').toStdString());
    TextInputItem* item = f.item_of(f.composer);
    QTRY_VERIFY(item->height() > 100);
    // Forty percent of the 760 pixel window is 304. The limit applies to the text area, so the
    // padding above and below is taken off first.
    QVERIFY(item->height() - 2 * TextInputItem::PAD_Y <= 304.0);
    // The caret stands on the last line, scrolled into view at the bottom.
    QImage shot;
    // The comma expression takes a new picture on every retry and then ignores it, so shot holds
    // the frame from the try that found the field scrolled.
    QTRY_VERIFY((shot = grab(f.window(), "text_input_thirty_lines"), true) && f.composer->scroll() > 0);
    QRectF bounds = item->text_bounds();
    QRect band = item->mapRectToScene(QRectF(bounds.x(), bounds.bottom() - 24, bounds.width(), 24)).toRect();
    // The caret is an upright stroke, so runs are measured along columns. Ten unbroken pixels in
    // the signal colour within the bottom 24 are enough to find it.
    QVERIFY2(longest_run(shot, band, theme_colour("signal"), true) >= 10,
             "no caret on the last line");

    // The wheel scrolls this field and stays here.
    auto* root = f.root_item;
    float before = f.composer->scroll();
    QPoint at = velk::test::centre_of(item);
    // A positive delta of 120 is one notch upwards, towards the first line, so the scroll offset
    // must shrink.
    QWheelEvent up(at, f.window()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.window(), &up);
    QTRY_VERIFY(f.composer->scroll() < before);
    QCOMPARE(root->property("wheels").toInt(), 0);
    // Scrolling must not move the caret, which still stands after the last byte of the text.
    QCOMPARE(f.composer->editor().cursor(), f.composer->text().size());

    // A one-line field leaves the wheel to the views around it.
    QPoint over_search = velk::test::centre_of(f.item_of(f.search));
    QWheelEvent other(over_search, f.window()->mapToGlobal(over_search), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.window(), &other);
    // This also shows that the root's handler works, so the zero above means the composer kept its
    // event.
    QTRY_COMPARE(root->property("wheels").toInt(), 1);
  }

  void input_method_events_compose_and_commit() {
    Fields f;
    QVERIFY(f.start());
    f.focus(f.composer);
    TextInputItem* item = f.item_of(f.composer);
    send_im(item, "nn");
    send_im(item, "nni");
    // The second preedit replaces the first instead of adding to it: the marked range is 3 long,
    // not 5.
    QCOMPARE(f.composer->marked_text_range(), (std::optional<TextRange>{{0, 3}}));
    // The preedit is underlined; the committed text is not.
    QRectF text = item->mapRectToScene(item->text_bounds());
    QImage shot;
    // An underline is an unbroken row of text-coloured pixels. More than 15 in a row counts as
    // one, and fewer than 12 after the commit means only glyph strokes are left.
    QTRY_VERIFY((shot = grab(f.window(), "text_input_preedit"), longest_run(shot, text.toRect(), theme_colour("text")) > 15));
    send_im(item, {}, QStringLiteral("nni"));
    QVERIFY(!f.composer->marked_text_range());
    QTRY_VERIFY((shot = grab(f.window()), longest_run(shot, text.toRect(), theme_colour("text")) < 12));
    settle();
    // Each step changed the text once: a commit equal to the preedit changes
    // no byte.
    QCOMPARE(f.events->got, (std::vector<InputEvent>{changed("nn"), changed("nni")}));

    // A commit that replaces text before the cursor.
    f.composer->set_text("abc");
    // The cursor stands after "abc" at 3. Going back 2 gives offset 1, and replacing 1 unit there
    // turns "b" into "X".
    send_im(item, {}, QStringLiteral("X"), -2, 1);
    QCOMPARE(f.composer->text(), std::string("aXc"));

    // An open composition is kept as text when the focus leaves.
    send_im(item, "zz");
    f.focus(f.search);
    // The replacement left the cursor right after "X", so the composition "zz" went in before "c".
    QCOMPARE(f.composer->text(), std::string("aXzzc"));
    QVERIFY(!f.composer->marked_text_range());
  }

  void input_method_queries_answer_in_utf16() {
    Fields f;
    QVERIFY(f.start());
    // The emoji takes two UTF-16 units and four UTF-8 bytes, so this text is 4 units but 6 bytes
    // long, and a byte offset in an answer would show up.
    f.search->set_text("a\U0001F600b");
    f.focus(f.search);
    TextInputItem* item = f.item_of(f.search);
    f.wait_painted(f.search);
    QCOMPARE(im_query(item, Qt::ImSurroundingText).toString(), QString::fromUtf8("a\U0001F600b"));
    QCOMPARE(im_query(item, Qt::ImCursorPosition).toInt(), 4);
    QTest::keyClick(f.window(), Qt::Key_Left);
    QTest::keyClick(f.window(), Qt::Key_Left, Qt::ShiftModifier);
    // The first Left goes from 4 to 3, past "b". The second crosses the whole surrogate pair to 1
    // while the anchor stays at 3, so the selection is exactly the emoji.
    QCOMPARE(im_query(item, Qt::ImCursorPosition).toInt(), 1);
    QCOMPARE(im_query(item, Qt::ImAnchorPosition).toInt(), 3);
    QCOMPARE(im_query(item, Qt::ImCurrentSelection).toString(), QString::fromUtf8("\U0001F600"));
    QCOMPARE(im_query(item, Qt::ImTextBeforeCursor).toString(), QStringLiteral("a"));
    QCOMPARE(im_query(item, Qt::ImHints).toInt(), 0);
    QVERIFY(im_query(item, Qt::ImCursorRectangle).toRectF().height() > 0);
    // A point asks the invokable form.
    QPointF after_emoji = item->mapFromScene(f.point_at(f.search, 3));
    QCOMPARE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImCursorPosition, after_emoji).toInt(), 3);
    // Only the chat field announces several lines; the search field above answered with no hints.
    QCOMPARE(im_query(f.item_of(f.composer), Qt::ImHints).toInt(), static_cast<int>(Qt::ImhMultiLine));

    // A password gives the input method nothing to read, and still types.
    f.secret->set_text("pw");
    f.focus(f.secret);
    TextInputItem* secret = f.item_of(f.secret);
    auto hints = static_cast<Qt::InputMethodHints>(im_query(secret, Qt::ImHints).toInt());
    QCOMPARE(hints, Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QCOMPARE(im_query(secret, Qt::ImSurroundingText).toString(), QString());
    // The field holds two characters, but a cursor position of 2 would reveal the length, so the
    // answer stays 0.
    QCOMPARE(im_query(secret, Qt::ImCursorPosition).toInt(), 0);
    QCOMPARE(im_query(secret, Qt::ImTextBeforeCursor).toString(), QString());
    send_im(secret, {}, QStringLiteral("\u00e9"));
    // The commit lands after "pw", so the true cursor is at the end even though the query said 0.
    QCOMPARE(f.secret->text(), std::string("pw\u00e9"));
  }

  void paste_gives_attachments_in_the_composer_and_text_elsewhere() {
    Fields f;
    QVERIFY(f.start());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The clipboard takes ownership of the mime data, so every offer needs a new object. It holds
    // an image, a list of one file and one web address, and plain text, and the field has to
    // choose.
    auto offer = [&] {
      auto* mime = new QMimeData;
      mime->setData("image/png", png);
      mime->setData("text/uri-list", "file:///tmp/a%20b.txt\r\nhttps://example.com/x\r\n");
      mime->setText("some text");
      QGuiApplication::clipboard()->setMimeData(mime);
    };
    offer();
    f.focus(f.composer);
    QTest::keyClick(f.window(), Qt::Key_V, Qt::ControlModifier);
    settle();
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    // The file path arrives with %20 decoded to a space, and the web address is left out. The
    // image is expected with its unchanged PNG bytes and their FNV-1a hash.
    InputAttachments want{{"/tmp/a b.txt"}, {{"png", bytes, fnv1a_64(bytes.data(), bytes.size())}}};
    // A single event means the plain text was not inserted as well.
    QCOMPARE(f.events->got, std::vector<InputEvent>{want});
    QCOMPARE(f.composer->text(), std::string());

    f.events->got.clear();
    offer();
    f.focus(f.search);
    QTest::keyClick(f.window(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.search->text(), std::string("some text"));

    // Copy writes the selection; a password's copy and cut write nothing, and
    // its copy goes on to the window.
    QTest::keyClick(f.window(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(f.window(), Qt::Key_C, Qt::ControlModifier);
    // Shift+Left from the end of "some text" selects its last letter.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("t"));
    f.secret->set_text("hunter2");
    f.focus(f.secret);
    QTest::keyClick(f.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.window(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(f.window(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("t"));
    QCOMPARE(f.secret->text(), std::string("hunter2"));
    // The root target saw one action in the whole test: the pastes, the first copy and the
    // password's cut did not reach it.
    QCOMPARE(f.root.got, std::vector<keys::Action>{keys::Action::TextInputCopy});
  }

  void the_accessibility_tree_names_each_field() {
    Fields f;
    QVERIFY(f.start());
    f.secret->set_text("abc");
    settle();
    QQuickItem* composer = accessible_item(f.window(), QAccessible::EditableText, "Message");
    QCOMPARE(composer, f.item_of(f.composer));
    QAccessibleInterface* secret = find_accessible(f.window(), QAccessible::EditableText, "Password");
    QVERIFY(secret != nullptr);
    // The flag must follow masking, so it is set for the password field and clear for the
    // composer.
    QVERIFY(secret->state().passwordEdit);
    QVERIFY(!QAccessible::queryAccessibleInterface(composer)->state().passwordEdit);
    QAccessibleTextInterface* text = secret->textInterface();
    QVERIFY(text != nullptr);
    // The interface gives one bullet per character, so "abc" reads as three bullets and the cursor
    // position of 3 still fits the text.
    QCOMPARE(text->text(0, text->characterCount()), QString::fromUtf8("\u2022\u2022\u2022"));
    QCOMPARE(secret->text(QAccessible::Value), QString::fromUtf8("\u2022\u2022\u2022"));
    QCOMPARE(text->cursorPosition(), 3);
    QVERIFY(secret->parent() != nullptr);
    // The links must agree in both directions: the field names a parent, and that parent lists the
    // field among its children.
    QVERIFY(secret->parent()->indexOfChild(secret) >= 0);
  }
};

// Supplies main() with a GUI application. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(UiTextInputTest)
#include "text_input_test.moc"
