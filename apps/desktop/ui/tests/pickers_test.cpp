// The three picker panels in a launched window, each over its real core
// view: real key presses through the key router, clicks on rows, chips,
// tabs and cells, the models' updates, and every element id.

#include <QAccessible>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picker_views.hpp"
#include "support/view_fixture.hpp"
#include "text_input_item.hpp"

using namespace velk::desktop;
using velk::test::centre_of;
using velk::test::find_accessible;
using velk::test::grab;
using velk::test::settle;
using velk::test::ViewFixture;

namespace {

// Collects the results a picker reports, in order. The subscriptions hold it only weakly, so each
// test keeps the shared pointer for as long as it expects results.
template <class R>
struct Sink {
  std::vector<R> got;
};

// A test window holding one panel, `<Panel> { view: root.view }`.
QByteArray panel_qml(const char* panel, const char* view_type) {
  // The view is a required property, so the window cannot load unless launch() is given a "view"
  // of the named type. For "Switcher" the inner line becomes `Switcher { x: 80; y: 40; view:
  // root.view }`.
  return QByteArray(R"(
import QtQuick
import Velk
Item {
    id: root
    anchors.fill: parent
    required property )") + view_type + R"( view
    )" + panel + R"( { x: 80; y: 40; view: root.view }
}
)";
}

// Sends one key click per character to the window, so the text lands in whichever item has the
// focus. Only Latin-1 characters survive the conversion.
void type(QWindow* w, const QString& text) {
  for (QChar c : text) QTest::keyClick(w, c.toLatin1());
}

void click(QQuickWindow* w, QQuickItem* item) {
  QVERIFY(item != nullptr);
  // A row or chip made by the last model change gets its place during a frame, so one is awaited
  // before the centre is worked out.
  velk::test::next_frame(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, centre_of(item));
}

template <class T>
T* view_of(ViewFixture& f) {
  // Gives null when the property holds an object of another type.
  return qobject_cast<T*>(f.root_item->property("view").value<QObject*>());
}

// Makes 16 entries, more than the 12 rows the switcher lists. The two inserts give #room0,
// #general, #html, #room1 and so on, so #room9 is the last one listed before a search. The label
// of #html looks like markup on purpose.
std::vector<SwitcherEntry> channels() {
  std::vector<SwitcherEntry> out;
  for (int i = 0; i < 14; ++i) out.push_back({"#room" + std::to_string(i), "room " + std::to_string(i), std::nullopt});
  out.insert(out.begin() + 1, {"#general", "general", "the whole team"});
  out.insert(out.begin() + 2, {"#html", "<b>x</b>", std::nullopt});
  return out;
}

// Searches depth first for a text item with exactly this text and returns the first, or null. It
// goes by content because such labels are looked up without an object name.
QQuickItem* text_child(QQuickItem* under, const QString& text) {
  for (QQuickItem* c : under->childItems()) {
    if (c->inherits("QQuickText") && c->property("text").toString() == text) return c;
    if (QQuickItem* found = text_child(c, text)) return found;
  }
  return nullptr;
}

// The grid's row at the top of its view.
int top_row(QQuickItem* grid) {
  // Stays -1 if the call fails, which is also what indexAt gives where there is no row.
  int row = -1;
  // indexAt takes content coordinates, hence contentY. The extra pixel moves the point off the
  // border between two rows and into the top one.
  QMetaObject::invokeMethod(grid, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1.0),
                            Q_ARG(qreal, grid->property("contentY").toReal() + 1));
  return row;
}

}  // namespace

// Each test launches its own window with a fresh core, so nothing carries over from one to the
// next.
class UiPickersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_switcher_filters_highlights_picks_and_dismisses() {
    ViewFixture f;
    auto sink = std::make_shared<Sink<SwitcherResult>>();
    std::shared_ptr<Switcher> core;
    QVERIFY(f.launch(panel_qml("Switcher", "SwitcherView"), [&](ui::Shell& s) {
      // The core needs the shell's executor, so it can only be made inside this callback. The
      // outer pointer lets the test reach it later.
      core = Switcher::make(s.executor(), channels());
      core->subscribe(std::weak_ptr(sink), [](auto& k, const SwitcherResult& r) { k.got.push_back(r); });
      return QVariantMap{{"view", QVariant::fromValue(new ui::SwitcherView(core, &s))}};
    }));
    QQuickWindow* w = f.window();
    auto* view = view_of<ui::SwitcherView>(f);
    QCOMPARE(find_accessible(w, QAccessible::Dialog, "Jump to")->object(), f.item("switcher"));
    QTRY_VERIFY(f.item("switcher-search") != nullptr && f.item("switcher-search")->hasActiveFocus());
    QCOMPARE(view->rows()->count(), 12);
    QVERIFY(f.item("switcher:#room0") != nullptr);
    QVERIFY(!f.item("switcher:none")->isVisible());
    // Outside text shows as it stands.
    QQuickItem* html = text_child(f.item("switcher:#html"), "<b>x</b>");
    QVERIFY(html != nullptr);
    QCOMPARE(html->property("textFormat").toInt(), static_cast<int>(Qt::PlainText));

    // The spies start after the first fill, so they count only what the search and the keys cause.
    QSignalSpy resets(view->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(view->rows(), &QAbstractItemModel::dataChanged);
    type(w, "room 1");
    settle();
    QVERIFY(resets.count() >= 1);
    QCOMPARE(view->rows()->count(), 5);  // 1, 10 .. 13
    int reset_count = resets.count();
    changes.clear();
    // Down, Down, Up moves the highlight 0, 1, 2, 1, which ends on "room 10", the second of the
    // five matches.
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Up);
    // Moving the highlight may only change the two rows concerned. A reset would have every row
    // built again for each key press.
    QCOMPARE(resets.count(), reset_count);
    QCOMPARE(changes.count(), 6);  // two rows a move
    QVERIFY(f.item("switcher:#room10")->property("selected").toBool());
    velk::test::next_frame(w);
    QImage shot = grab(w, "switcher");
    // The shadow falls below the panel and fades out within its blur.
    QQuickItem* panel = f.item("switcher");
    QPointF below = panel->mapToScene(QPointF(panel->width() / 2, panel->height()));
    // The plain background, sampled 40 pixels below the panel where the shadow no longer reaches.
    // At 2 pixels the picture must be clearly darker than this, at 30 already the same.
    QColor ground = shot.pixelColor(below.toPoint() + QPoint(0, 40));
    QVERIFY(shot.pixelColor(below.toPoint() + QPoint(0, 2)).lightness() < ground.lightness() - 10);
    QCOMPARE(shot.pixelColor(below.toPoint() + QPoint(0, 30)), ground);
    QVERIFY(find_accessible(w, QAccessible::ListItem, "room 10") != nullptr);
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    QCOMPARE(sink->got, (std::vector<SwitcherResult>{{"#room10"}}));

    // A pick only reports and leaves the panel and its search as they were: without "room 1" in
    // the field, #room12 would lie beyond the 12 listed rows.
    click(w, f.item("switcher:#room12"));
    settle();
    QCOMPARE(sink->got.back(), (SwitcherResult{"#room12"}));

    // Adds to the text already there, so the search is now "room 1zz".
    type(w, "zz");
    QTRY_VERIFY(f.item("switcher:none")->isVisible());
    QCOMPARE(f.item("switcher:none")->property("text").toString(), QStringLiteral("Nothing matches."));
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    // An empty result is how the owner learns that the picker was dismissed.
    QCOMPARE(sink->got.back(), SwitcherResult{});
    QVERIFY(f.root.got.empty());
  }

  void compose_gathers_chips_that_wrap_and_reports_them() {
    ViewFixture f;
    auto sink = std::make_shared<Sink<ComposeResult>>();
    std::shared_ptr<Compose> core;
    std::vector<SwitcherEntry> people;
    for (const char* n : {"Alexandra Longname", "Bartholomew Longname", "Cy", "Dan", "Ann"}) {
      std::string label = n;
      // The id is the first three letters of the name ("Ale", "Bar", "Cy", "Dan", "Ann"), so the
      // checks below can tell ids from labels. Only Dan has a second text.
      people.push_back({label.substr(0, 3), label, label == "Dan" ? std::optional<std::string>("builds") : std::nullopt});
    }
    QVERIFY(f.launch(panel_qml("Compose", "ComposeView"), [&](ui::Shell& s) {
      core = Compose::make(s.executor(), people);
      core->subscribe(std::weak_ptr(sink), [](auto& k, const ComposeResult& r) { k.got.push_back(r); });
      return QVariantMap{{"view", QVariant::fromValue(new ui::ComposeView(core, &s))}};
    }));
    QQuickWindow* w = f.window();
    auto* view = view_of<ui::ComposeView>(f);
    QCOMPARE(find_accessible(w, QAccessible::Dialog, "New message")->object(), f.item("compose"));
    QTRY_VERIFY(f.item("compose-to") != nullptr && f.item("compose-to")->hasActiveFocus());
    QCOMPARE(f.item("compose:hint")->property("text").toString(), QStringLiteral("Type a name, then Enter to add them."));
    QCOMPARE(view->suggestions()->count(), 0);
    // With no suggestion and no chip there is nobody to write to, so Enter must report nothing.
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    QVERIFY(sink->got.empty());

    // "long": the two long names; Down, Enter takes the second.
    type(w, "long");
    settle();
    QCOMPARE(view->suggestions()->count(), 2);
    QTest::keyClick(w, Qt::Key_Down);
    // The first suggestion is highlighted from the start, so a single Down reaches the second.
    QVERIFY(f.item("compose:Bar")->property("selected").toBool());
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    QVERIFY(f.item("compose:chip:Bar") != nullptr);
    // Taking a suggestion empties the field, ready for the next name.
    QCOMPARE(core->input().text(), std::string());
    QCOMPARE(f.item("compose:hint")->property("text").toString(),
             QStringLiteral("Enter opens the conversation; add more for a group."));
    // Chips are made anew as the list changes; find them each time.
    auto field_below_chips = [&] {
      QQuickItem* chip = f.item("compose:chip:Bar");
      // True once the field's top lies at or below the chip's bottom edge, which means it has a
      // line of its own.
      return f.item("compose:field")->y() >= chip->y() + chip->height();
    };
    QQuickItem* field_box = f.item("compose:field");
    QTRY_VERIFY(!field_below_chips());

    // A second long chip leaves less than 10 rem: the field drops below.
    type(w, "alex");
    settle();
    click(w, f.item("compose:Ale"));
    settle();
    // The click on a suggestion must leave the focus in the field, since the typing that follows
    // relies on it.
    QVERIFY(f.item("compose-to")->hasActiveFocus());
    QTRY_VERIFY(field_below_chips());
    // On its own line the field takes the full width instead of what the chips leave over.
    QCOMPARE(field_box->width(), f.item("compose:to")->width());
    // The letter is there for the picture, to have suggestions showing. Backspace then removes the
    // letter and not the last chip, as the next check confirms.
    type(w, "d");
    velk::test::next_frame(w);
    grab(w, "compose");
    QTest::keyClick(w, Qt::Key_Backspace);
    QVERIFY(find_accessible(w, QAccessible::Button, "Remove Alexandra Longname") != nullptr);

    // Removing the first chip keeps the other; the field comes back up.
    click(w, f.item("compose:remove:Bar"));
    settle();
    QCOMPARE(view->chips()->count(), 1);
    QVERIFY(f.item("compose:chip:Ale") != nullptr);
    type(w, "dan");
    // The first Enter turns the suggestion into a chip and empties the field; the second, with
    // nothing typed, opens the conversation.
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    // The result carries ids, not names, in the order they were added. Bar is missing because its
    // chip was removed.
    QCOMPARE(sink->got, (std::vector<ComposeResult>{{std::vector<std::string>{"Ale", "Dan"}}}));
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    QCOMPARE(sink->got.back(), ComposeResult{});
  }

  void the_emoji_picker_scrolls_to_tabs_searches_and_picks() {
    ViewFixture f;
    auto sink = std::make_shared<Sink<EmojiPickerResult>>();
    std::shared_ptr<EmojiPicker> core;
    QVERIFY(f.launch(panel_qml("EmojiPicker", "EmojiPickerView"), [&](ui::Shell& s) {
      // One emoji used before is enough to give the grid its "Recently used" group and tab.
      core = EmojiPicker::make(s.executor(), {"\U0001F44D"});
      core->subscribe(std::weak_ptr(sink), [](auto& k, const EmojiPickerResult& r) { k.got.push_back(r); });
      return QVariantMap{{"view", QVariant::fromValue(new ui::EmojiPickerView(core, &s))}};
    }));
    QQuickWindow* w = f.window();
    QCOMPARE(find_accessible(w, QAccessible::Dialog, "Emoji")->object(), f.item("emoji-picker"));
    QTRY_VERIFY(f.item("emoji-search") != nullptr && f.item("emoji-search")->hasActiveFocus());
    QQuickItem* grid = f.item("emoji-grid");
    QVERIFY(grid != nullptr);
    QVERIFY(f.item("emoji-tab:Recently used") != nullptr);
    QVERIFY(find_accessible(w, QAccessible::PageTab, "Flags") != nullptr);
    QAccessibleInterface* thumbs = find_accessible(w, QAccessible::Button, "thumbs up");
    QVERIFY(thumbs != nullptr);
    // Only the start of the name is compared; what may follow the emoji is left open.
    QVERIFY(thumbs->object()->objectName().startsWith(QString::fromUtf8("emoji:\U0001F44D")));
    QVERIFY(text_child(grid, "RECENTLY USED") != nullptr);
    velk::test::next_frame(w);
    grab(w, "emoji_picker");

    click(w, f.item("emoji-tab:Flags"));
    // The core says which row the group begins at and the grid has to follow. Scrolling may take
    // some frames, so the check is repeated.
    QTRY_COMPARE(top_row(grid), static_cast<int>(core->scroll_row()));
    QVERIFY(text_child(grid, "FLAGS") != nullptr);
    velk::test::next_frame(w);
    grab(w, "emoji_picker_flags");

    type(w, "cat");
    // The grid still stood at the flags; a new search has to bring it back to the top.
    QTRY_COMPARE(top_row(grid), 0);
    QCOMPARE(f.item("emoji-tab:Results") != nullptr, true);
    // Row 0 is the heading and row 1 the first line of cells, so this is the best match. It is
    // copied, because the rows are replaced when the search changes.
    std::string first(std::get<velk::chat::EmojiRow::Cells>(core->rows()[1].value).emoji.front());
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    QCOMPARE(sink->got, (std::vector<EmojiPickerResult>{{first}}));

    // Picking leaves the picker open with its results, so the same cell can be clicked and
    // reported a second time.
    click(w, f.item(QString::fromStdString("emoji:" + first)));
    settle();
    QCOMPARE(sink->got.size(), 2u);

    type(w, "qqqzzz");
    QTRY_VERIFY(f.item("emoji-none")->isVisible());
    QVERIFY(!grid->isVisible());
    QCOMPARE(f.item("emoji-none")->property("text").toString(), QStringLiteral("No emoji match."));
    // The tab for the results goes away when there are none.
    QVERIFY(f.item("emoji-tab:Results") == nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    QCOMPARE(sink->got.back(), EmojiPickerResult{});
  }
};

QTEST_MAIN(UiPickersTest)
#include "pickers_test.moc"
