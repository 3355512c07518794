// The details panel on a real X server in a wide window, with people,
// machines, sessions, intents and an overlap shown, written under the
// build folder for review (screenshots/details-overlays.png).

#include <QDir>
#include <QQuickStyle>
#include <QTest>

#include "frame_fixture.hpp"

using namespace velk::desktop;

// Puts people and machines into #general through fed IRC lines, writes work records and intents
// straight into the presence state, then opens the channel, its panel and one person. Items looked
// up by name show when the panel has caught up, and only then is the picture taken.
class UiXvfbDetailsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before the test slots, because the style has to be set before any Qt Quick Controls are
  // loaded.
  void initTestCase() { QQuickStyle::setStyle("Basic"); }

  void the_panel_in_a_wide_window() {
    velk::test::FrameFixture f;
    QVERIFY(f.launch());
    f.feed(f.acme(), {testing::line_event(":irc 353 ada = #general :ada @bob carol bob-pc ada-laptop"),
                      testing::line_event(":irc 366 ada #general :End"),
                      testing::line_event(":irc 311 ada bob-pc u h * :bob"),
                      testing::line_event(":carol!u@h AWAY :lunch")});
    velk::chat::Presence& presence = f.view().chat.presence;
    // A report that does not continue replaces the nick's earlier ones.
    const auto work = [&](std::string_view nick, std::string session, std::vector<std::string> paths,
                          bool continued) {
      presence.apply_working("#general", nick, velk::chat::WorkRecord{session, std::nullopt, session},
                             paths, continued);
    };
    work("bob-pc", "claude", {"src/login.cpp", "src/session.cpp"}, false);
    // Passing true keeps the claude report of the line above; with false this one would replace
    // it, and the wait for session:bob-pc/claude would fail.
    work("bob-pc", "codex", {"docs/setup.md"}, true);
    // Names src/login.cpp from a second machine, so that path has the overlap awaited below.
    work("ada-laptop", "claude", {"src/login.cpp"}, false);
    velk::chat::Intent intent;
    intent.nick = "bob-pc";
    intent.session = "claude";
    intent.summary = "move the login form onto the new session store";
    intent.paths = {"src/login.cpp", "src/store.cpp"};
    intent.expires = 4'102'444'800;
    presence.apply_intent("#general", intent, 0);
    intent.nick = "carol";
    intent.session = "notes";
    intent.summary = "rewrite the setup guide";
    intent.paths = {"docs/guide.md"};
    // The intent object is reused, so without the reset carol's intent would carry bob-pc's
    // expiry.
    intent.expires.reset();
    presence.apply_intent("#general", intent, 0);
    f.view().open("#general");
    f.view().click_changing_now();
    f.view().click_person_open("bob");
    f.window()->resize(1400, 820);
    f.redraw();
    QTRY_VERIFY(f.item("intent:bob-pc/claude") != nullptr);
    QTRY_VERIFY(f.item("overlap:src/login.cpp") != nullptr);
    QTRY_VERIFY(f.item("session:bob-pc/claude") != nullptr);
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    QVERIFY(QDir().mkpath(QT_TESTCASE_BUILDDIR "/screenshots"));
    f.redraw();
    QVERIFY(!velk::test::grab(f.window(), "screenshots/details-overlays").isNull());
  }
};

QTEST_MAIN(UiXvfbDetailsTest)
#include "xvfb_details_test.moc"
