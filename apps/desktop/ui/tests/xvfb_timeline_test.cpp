// The timeline on a real X server over a conversation with every kind of
// row: days, messages in each layout, Markdown blocks, links, reactions,
// a reply, an action, a notice, membership notes, agent activity, a run and
// the unread divider. Written to screenshots/timeline.png for review.

#include <QDir>
#include <QQuickStyle>
#include <QTest>

#include <fmt/format.h>

#include "frame_fixture.hpp"
#include "velk/chat/vendor.hpp"
#include "velk/proto/message.hpp"

using namespace velk::desktop;
using E = velk::proto::Event;

namespace {

// Opens the tag section of a line: at(5) gives "@time=2026-03-02T09:05:00.000Z". No separator
// follows, so the caller adds ";" before another tag or a space before the source. Minutes must
// stay within 0 to 59.
std::string at(int minute) { return fmt::format("@time=2026-03-02T09:{:02}:00.000Z", minute); }

// The tags are joined without "@" or an outer ";", and must not be empty. say(8,
// "msgid=k6;+draft/reply=k1", "eve", "agreed, ship it") gives the time tag for 09:08, both tags,
// then ":eve!u@h PRIVMSG #kinds :agreed, ship it".
std::string say(int minute, const std::string& tags, const char* nick, std::string text) {
  return fmt::format("{};{} :{}!u@h PRIVMSG #kinds :{}", at(minute), tags, nick, text);
}

// Wraps an agent event as a channel message in its action form. The session is written both into
// the message and into the vendor tag.
std::string report(int minute, const char* id, const char* nick, const char* session, E event) {
  velk::proto::Message m;
  m.session = session;
  m.event = std::move(event);
  return fmt::format("{};msgid={};{}={} :{}!u@h PRIVMSG #kinds :{}", at(minute), id, velk::chat::vendor::SESSION_TAG,
                     session, nick, m.to_action().value());
}

// The order matters. The first line is dated a day earlier, so the list spans two days. Message k1
// must precede the reply and reactions naming its id; two people send the same reaction and a
// third another. Lines tagged batch=ml belong to the batch opened by "+ml", and the closing "-ml"
// line carries its time and id. k7 separates the first report from the two commits of one session.
// "\x01" and "ACTION" are separate literals because a hex escape would swallow the A and yield
// \x1A.
std::vector<std::string> kinds() {
  return {
      fmt::format("@time=2026-03-01T17:00:00.000Z;msgid=k0 :bob!u@h PRIVMSG #kinds :yesterday's note"),
      say(0, "msgid=k1", "bob", "Morning! The **build** is green, see https://example.org/ci and `make test`"),
      say(1, fmt::format("msgid=k2;{}=weechat", velk::chat::vendor::CLIENT_TAG), "bob", "a second line from bob"),
      ":cat!u@h BATCH +ml draft/multiline #kinds",
      "@batch=ml :cat!u@h PRIVMSG #kinds :Code, a quote and a list:",
      "@batch=ml :cat!u@h PRIVMSG #kinds :```cpp",
      "@batch=ml :cat!u@h PRIVMSG #kinds :int main() {",
      "@batch=ml :cat!u@h PRIVMSG #kinds :  return 0;  // done",
      "@batch=ml :cat!u@h PRIVMSG #kinds :}",
      "@batch=ml :cat!u@h PRIVMSG #kinds :```",
      "@batch=ml :cat!u@h PRIVMSG #kinds :> quoted words",
      "@batch=ml :cat!u@h PRIVMSG #kinds :",
      "@batch=ml :cat!u@h PRIVMSG #kinds :3. three",
      "@batch=ml :cat!u@h PRIVMSG #kinds :4. four",
      fmt::format("{};msgid=k3 :cat!u@h BATCH -ml", at(5)),
      say(6, "msgid=k4", "dan", "\x01" "ACTION waves at everyone\x01"),
      say(7, "msgid=k5", "dan", "ada: could you look at cc-ab12cd?"),
      say(8, "msgid=k6;+draft/reply=k1", "eve", "agreed, ship it"),
      fmt::format("{};+draft/reply=k1;+draft/react=👍 :cat!u@h TAGMSG #kinds", at(9)),
      fmt::format("{};+draft/reply=k1;+draft/react=👍 :ada!u@h TAGMSG #kinds", at(9)),
      fmt::format("{};+draft/reply=k1;+draft/react=🎉 :dan!u@h TAGMSG #kinds", at(9)),
      fmt::format("{} :fay!u@h JOIN #kinds", at(10)),
      fmt::format("{} :gus!u@h JOIN #kinds", at(10)),
      report(11, "r1", "bob-laptop", "claude", E::Intent{"tidy the parser", {"src/parse.cpp", "src/lex.cpp"}, {}, {}}),
      say(12, "msgid=k7", "cat", "between the reports"),
      report(13, "r2", "eve-box", "codex", E::Commit{"main", "abc1234", "one", {"a.cpp"}}),
      report(14, "r3", "eve-box", "codex", E::Commit{"main", "abc1235", "two", {"b.cpp"}}),
      fmt::format("{} :irc NOTICE #kinds :maintenance at noon", at(15)),
      say(16, "msgid=k8", "bob", "last word"),
  };
}

}  // namespace

class UiXvfbTimelineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void every_row_kind_drawn() {
    velk::test::FrameFixture f;
    QVERIFY(f.launch());
    // The join and the end of the names list go ahead of the conversation, so the channel exists
    // before messages arrive and before it is opened.
    std::vector<NetEvent> lines = {testing::line_event(":ada!u@h JOIN #kinds"),
                                   testing::line_event(":irc 366 ada #kinds :End")};
    for (const std::string& l : kinds()) lines.push_back(testing::line_event(l));
    f.feed(f.acme(), std::move(lines));
    f.view().open("#kinds");
    f.window()->resize(1100, 1000);
    f.redraw();
    // The list fills after the redraw, so its row count is polled, with the null check first as
    // the item may not exist yet.
    QTRY_VERIFY(f.item("messages") != nullptr && f.item("messages")->property("count").toInt() > 10);
    // The picture should show the newest rows, so the view has to have reached its end before the
    // grab.
    QTRY_VERIFY(f.item("messages")->property("atYEnd").toBool());
    QVERIFY(QDir().mkpath(QT_TESTCASE_BUILDDIR "/screenshots"));
    f.redraw();
    const QImage shot = velk::test::grab(f.window(), "screenshots/timeline");
    QVERIFY(!shot.isNull());
  }
};

QTEST_MAIN(UiXvfbTimelineTest)
#include "xvfb_timeline_test.moc"
