/*
 * Runs an AppView against fakes and checks how it connects, pumps network events, sends, navigates
 * and updates its list. A test starts the view through the fixture, which leaves a fake thread in
 * f.net.threads for each connection that started. Events fed to a thread pass through the view's
 * pump into a chat model, and the same thread's sent() shows what the view wrote back. Thread
 * order matters: with several sign-ins the other organisations start before the current one, so
 * index 0 is then not the current connection. Several tests clear a log or the sink's records
 * first, so that later counts cover one step.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/timeline/navigation.hpp"
#include "velk/desktop/wake.hpp"
#include "velk/desktop/view/sidebar.hpp"

namespace velk::desktop {
namespace {

using testing::AppFixture;
using testing::line_event;
using testing::registered_event;

// The path hangs on the fixture's home directory, so the expected value must come from the same f
// that started the view.
std::string daemon_of(AppFixture& f) { return core::daemon_socket_path(f.home.path()).string(); }

// The daemon's socket goes with the first sign-in in the settings, whichever organisation is
// current. The expected flags are in start order, not settings order: with acme current, beta is
// thread 0 and the row reads {false, true}; with beta current, acme starts first and it reads
// {true, false}.
TEST(AppConnect, DaemonSocketGoesToTheFirstOrganisationOnly) {
  struct Case {
    std::string name;
    std::vector<std::string> orgs;
    bool server = true;
    // Made current before a reconnect.
    std::optional<std::string> current;
    // Daemon path per started thread, in start order (others first).
    std::vector<bool> daemon;
  };
  const std::vector<Case> cases = {
      {"server only", {}, true, std::nullopt, {true}},
      {"one sign-in", {"acme"}, true, std::nullopt, {true}},
      {"two, first current", {"acme", "beta"}, true, std::nullopt, {false, true}},
      {"two, second current", {"acme", "beta"}, true, "beta", {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture f;
    DesktopSettings s = c.orgs.empty() ? f.server_settings() : f.signed_in(c.orgs);
    AppView& view = f.start(s);
    // The list still holds the threads of the first start, so it is emptied before connecting
    // again; otherwise the indices below would point at the old ones.
    if (c.current) {
      view.current_key = c.current;
      f.net.threads.clear();
      view.connect();
    }
    ASSERT_EQ(f.net.threads.size(), c.daemon.size());
    for (std::size_t i = 0; i < c.daemon.size(); ++i) {
      EXPECT_EQ(f.thread(i).daemon, c.daemon[i] ? std::optional(daemon_of(f)) : std::nullopt) << i;
    }
    EXPECT_TRUE(view.connection());
    // A plain server has no organisation and leaves the key empty. With sign-ins it is the first
    // one, unless the case changed it.
    EXPECT_EQ(view.current_key, c.current ? c.current : (c.orgs.empty() ? std::nullopt : std::optional(c.orgs[0])));
    EXPECT_FALSE(view.settings_view) << "a connection started";
    // The current organisation lives in the view itself, so two sign-ins leave one entry here. The
    // test for empty keeps size() - 1 from wrapping round at zero.
    EXPECT_EQ(view.other_orgs.size(), c.orgs.empty() ? 0 : c.orgs.size() - 1);
  }
}

// With neither a sign-in nor a server no thread starts. That is a normal first start and not an
// error, so the settings open without a problem text, and a send reports false.
TEST(AppConnect, NoServerLeavesItOfflineWithTheSettingsOpen) {
  AppFixture f;
  DesktopSettings s = f.server_settings();
  s.identity.server.reset();
  AppView& view = f.start(s);
  EXPECT_TRUE(f.net.threads.empty());
  EXPECT_FALSE(view.connection());
  EXPECT_EQ(view.composer->placeholder(), "Choose a server in Settings to start");
  ASSERT_TRUE(view.settings_view);
  EXPECT_EQ(view.settings_view->problem, std::nullopt);
  EXPECT_FALSE(view.send({irc::Line::make("PRIVMSG", "#dev", "hi")})) << "dropped";

  // A second request keeps the first window.
  view.settings_view->signin = SettingsMessage{SettingsMessage::Idle{}};
  // The text "again" is not taken over, because the open window keeps its own state. The sign-in
  // message that follows still reaches that window.
  view.open_settings("again");
  EXPECT_EQ(view.settings_view->problem, std::nullopt);
  view.tell_settings(SettingsMessage{SettingsMessage::Code{"ABCD", "https://web.test/c"}});
  EXPECT_EQ(view.settings_view->signin, (SettingsMessage{SettingsMessage::Code{"ABCD", "https://web.test/c"}}));
}

// The second argument of start is the problem text. It lands unchanged in the settings window
// while the connection goes ahead with the settings given.
TEST(AppConnect, ALoadProblemOpensTheSettingsEvenWhenConnected) {
  AppFixture f;
  AppView& view = f.start(f.server_settings(), "reading desktop.toml: bad");
  EXPECT_TRUE(view.connection());
  ASSERT_TRUE(view.settings_view);
  EXPECT_EQ(view.settings_view->problem, "reading desktop.toml: bad");
  EXPECT_EQ(f.thread(0).config.nick, "ada");
  EXPECT_EQ(view.composer->label(), "Message");
  EXPECT_EQ(view.composer->id(), "input");
  EXPECT_TRUE(view.composer->is_chat());
}

// Without its stored secret beta fails before a thread exists. It keeps its entry in other_orgs,
// with no connection and a Lost link that carries the reason, so thread 0 is acme's here and not
// beta's.
TEST(AppConnect, AMissingPassphraseLeavesThatOrganisationOffline) {
  AppFixture f;
  DesktopSettings s = f.signed_in({"acme", "beta"});
  f.store->values.erase(s.identity.signin[1].label());
  testing::LogCapture log("velk_desktop::app");
  AppView& view = f.start(s);
  ASSERT_EQ(f.net.threads.size(), 1u) << "only acme's thread";
  const OrgConnection& beta = view.other_orgs.at("beta");
  EXPECT_FALSE(beta.connection);
  EXPECT_FALSE(beta.web_access);
  ASSERT_TRUE(std::holds_alternative<chat::Link::Lost>(beta.chat.status.link.value));
  EXPECT_EQ(std::get<chat::Link::Lost>(beta.chat.status.link.value).text, "its passphrase is gone: sign in again");
  EXPECT_EQ(log.count("WARN can't connect to beta: "), 1u);
  EXPECT_EQ(log.count("INFO connecting to acme:6697 as ada"), 1u);
  // The first sign-in's passphrase rides along for SASL.
  EXPECT_EQ(view.settings.passphrase, "pass-acme");
  ASSERT_TRUE(f.thread(0).config.sasl);
  EXPECT_EQ(f.thread(0).config.sasl->password, "pass-acme");
  // No captured line may carry a secret. Searching for the prefix also catches a passphrase that
  // was cut short.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("pass-"), std::string::npos) << line;
}

TEST(AppConnect, AccountTasksStartForEachOrganisationWithWebAccess) {
  AppFixture f;
  std::vector<std::pair<ConnectionKey, std::uint64_t>> started;
  // Set before start, because the hook is called while the view connects.
  f.hooks.account_task = [&](const ConnectionKey& key, std::uint64_t gen, WebAccess access) {
    EXPECT_TRUE(access);
    started.emplace_back(key, gen);
  };
  DesktopSettings s = f.signed_in({"acme", "beta", "gamma"});
  f.store->values.erase(s.identity.signin[2].label());
  AppView& view = f.start(s);
  // gamma has no secret, so no web access and no task.
  using Started = std::vector<std::pair<ConnectionKey, std::uint64_t>>;
  // Compared in order: the current organisation's task comes first, although its thread starts
  // last. Each call carries the generation of its own connection, acme's from the view and beta's
  // from its entry in other_orgs.
  EXPECT_EQ(started, (Started{{"acme", view.generation}, {"beta", view.other_orgs.at("beta").generation}}));
}

// A pump belongs to the generation it was started for. Connecting again brings the view to
// generation 2, so a batch from the old thread no longer matches: it is dropped and its pump
// finishes.
TEST(AppPump, StaleBatchesAreDroppedAndTheirPumpEnds) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  auto old = f.net.threads[0];
  view.connect();
  ASSERT_EQ(f.net.threads.size(), 2u);
  EXPECT_EQ(view.generation, 2u);

  // The old pump is still waiting here, so this send succeeds. It takes the event in run_ready and
  // finds itself out of date there, which is why the next send fails.
  EXPECT_TRUE(old->events.send(line_event(":bob!u@h PRIVMSG #dev :late")));
  f.ex.run_ready();
  EXPECT_EQ(view.chat.conversation("#dev"), nullptr) << "the new model never sees it";
  EXPECT_FALSE(old->events.send(line_event(":bob!u@h PRIVMSG #dev :later"))) << "its pump ended";
  EXPECT_TRUE(f.thread(1).events.send(NetEvent{NetEvent::Connecting{}}));
}

// Batches are routed by connection and not by what is on screen: beta's lines change the model in
// other_orgs and the answers go to beta's thread, while acme's model and thread stay untouched.
TEST(AppPump, AnotherOrganisationsBatchReachesItsOwnModelAndSender) {
  AppFixture f;
  std::vector<std::pair<ConnectionKey, std::size_t>> presence;
  f.hooks.notify_presence = [&](const ConnectionKey& key, std::vector<NetEvent> events) {
    presence.emplace_back(key, events.size());
  };
  AppView& view = f.start(f.signed_in({"acme", "beta"}));
  // Threads: beta first (others start before the current one), then acme.
  ASSERT_EQ(f.net.threads.size(), 2u);
  EXPECT_EQ(f.thread(0).config.host, "beta");
  // Five events in one batch. The first three are for the model and the last two are passed to the
  // presence hook, hence {"beta", 2} below.
  f.feed(0, {registered_event("ada"), line_event(":ada!u@h JOIN #beta-dev"),
             line_event(":bob!u@h PRIVMSG #beta-dev :over here"),
             NetEvent{NetEvent::Overlap{core::ipc::Overlap{}}}, NetEvent{NetEvent::Conflict{core::ipc::Conflict{}}}});
  const chat::Chat& beta = view.other_orgs.at("beta").chat;
  ASSERT_NE(beta.conversation("#beta-dev"), nullptr);
  EXPECT_EQ(beta.conversation("#beta-dev")->messages.size(), 1u);
  EXPECT_EQ(view.chat.conversation("#beta-dev"), nullptr);
  EXPECT_FALSE(f.thread(0).sent().empty()) << "registration follow-ups to beta's own thread";
  EXPECT_TRUE(f.thread(1).sent().empty());
  EXPECT_EQ(presence, (std::vector<std::pair<ConnectionKey, std::size_t>>{{"beta", 2}}));

  // The current connection's variants 6-8 reach the hook after the batch.
  f.feed(1, {NetEvent{NetEvent::LocalOverlap{core::ipc::LocalOverlap{}}}, registered_event("ada")});
  // Of the two events fed, the registration is not passed on, so the hook gets one.
  EXPECT_EQ(presence.back(), (std::pair<ConnectionKey, std::size_t>{"acme", 1}));
}

// The pump takes what is ready, up to 1024 events, and refreshes once for it: 3000 events make
// 1024 + 1024 + 952, so three hook calls and three redraws. The hook's sizes show the batches
// because Overlap events are all passed on.
TEST(AppPump, ReadyEventsComeInBatchesOfAtMost1024WithOneRefreshEach) {
  AppFixture f;
  std::vector<std::size_t> batches;
  f.hooks.notify_presence = [&](const ConnectionKey&, std::vector<NetEvent> events) {
    batches.push_back(events.size());
  };
  f.start(f.server_settings());
  f.register_in_dev();
  // Read after joining, since the steps before it may redraw too.
  const std::size_t redraws = f.sink.redraws;
  std::vector<NetEvent> events(3000, NetEvent{NetEvent::Overlap{core::ipc::Overlap{}}});
  f.feed(0, std::move(events));
  EXPECT_EQ(batches, (std::vector<std::size_t>{1024, 1024, 952}));
  EXPECT_EQ(f.sink.redraws - redraws, 3u) << "one refresh per batch";
}

// A thousand messages arriving together in the open conversation owe one MARKREAD for the lot. The
// number must stay within the pump's limit of 1024 events, or the messages would be split over two
// batches.
TEST(AppPump, LiveLinesOweOneReadMarkerPerBatch) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.feed(0, registered_event("ada", false, true));
  f.feed(0, {line_event(":ada!u@h JOIN #dev")});
  view.open("#dev");
  f.thread(0).sent();
  // Drops the lines caused by opening #dev, so the count below covers the batch alone.
  f.thread(0).log.clear();
  std::vector<NetEvent> events;
  for (int i = 0; i < 1000; ++i) {
    // Each message gets its own id and time, so none repeats another: i = 7 gives msgid x7 at
    // 00:00:00.007.
    events.push_back(line_event(
        fmt::format("@msgid=x{};time=2026-02-20T00:00:00.{:03}Z :bob!u@h PRIVMSG #dev :m{}", i, i % 1000, i)));
  }
  f.feed(0, std::move(events));
  std::size_t markers = 0;
  for (const std::string& l : f.thread(0).sent()) markers += l.starts_with("MARKREAD") ? 1 : 0;
  EXPECT_EQ(markers, 1u);
}

// The trace measures from the opening with the executor's fake time. Advancing it by 20 ms before
// the reply makes the entries read exactly 20 ms, and handling the events takes 0 ms because
// nothing advances it meanwhile.
TEST(AppPump, OpeningTraceLogsForThirtySeconds) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.feed(0, registered_event("ada"));
  testing::LogCapture log("velk_desktop::app");
  view.open("#dev");
  EXPECT_EQ(log.count("INFO opening #dev: sent [JOIN #dev]"), 1u);
  f.ex.advance(std::chrono::milliseconds(20));
  // Five events, but a history page of two lines: the join and the two BATCH lines are not part of
  // the page.
  f.feed(0, {line_event(":ada!u@h JOIN #dev"), line_event(":irc BATCH +h1 chathistory #dev"),
             line_event("@batch=h1 :bob!u@h PRIVMSG #dev :one"), line_event("@batch=h1 :bob!u@h PRIVMSG #dev :two"),
             line_event(":irc BATCH -h1")});
  EXPECT_EQ(log.count("INFO opening #dev: joined at 20 ms"), 1u);
  EXPECT_EQ(log.count("INFO opening #dev: history page starts at 20 ms"), 1u);
  EXPECT_EQ(log.count("INFO opening #dev: history page of 2 lines ends at 20 ms"), 1u);
  EXPECT_EQ(log.count("INFO opening #dev: 5 events taken in 0 ms, "), 1u);
  f.ex.advance(std::chrono::seconds(30));
  // Comparing the number of lines catches any new entry from the app's log, not just those of the
  // trace.
  const std::size_t before = log.lines().size();
  f.feed(0, line_event(":bob!u@h PRIVMSG #dev :three"));
  EXPECT_EQ(log.lines().size(), before) << "nothing after 30 s";
}

// The view learns that the thread has ended when a push is refused. It then drops the connection,
// gives the link a reason that doubles as the placeholder, and keeps the typed text in #dev as an
// unsent copy.
TEST(AppSend, ARefusedPushStopsTheConnection) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  view.open("#dev");
  // Copied while the connection exists. A copy shares its pending state with the original, so it
  // can still tell whether a wake reached it.
  const Nudge nudge = f.thread(0).nudge;
  f.thread(0).end();

  view.submit("hello?");
  EXPECT_FALSE(view.connection());
  EXPECT_EQ(view.notice, "not connected");
  // Read before the second submit, which may change the list this reference points into.
  const chat::ChatMessage& copy = view.chat.conversation("#dev")->messages.back();
  EXPECT_EQ(*copy.kind.text(), "hello?");
  EXPECT_TRUE(copy.unsent);
  ASSERT_TRUE(std::holds_alternative<chat::Link::Lost>(view.chat.status.link.value));
  EXPECT_EQ(std::get<chat::Link::Lost>(view.chat.status.link.value).text, "the connection has stopped");
  EXPECT_EQ(view.composer->placeholder(), "the connection has stopped");
  // The wake list no longer holds its nudge.
  wake::fire("test");
  EXPECT_FALSE(nudge.pending());
  // Later sends are dropped; a submit says why.
  view.submit("again");
  EXPECT_EQ(view.notice, "not connected");
}

TEST(AppSend, AnotherOrganisationsEndedThreadStopsOnlyThatOne) {
  AppFixture f;
  AppView& view = f.start(f.signed_in({"acme", "beta"}));
  const Nudge beta_nudge = f.thread(0).nudge;
  const Nudge acme_nudge = f.thread(1).nudge;
  f.thread(0).end();
  // The view answers a registration with lines of its own. The ended thread refuses them, and that
  // is how beta's connection gets stopped.
  f.feed(0, registered_event("ada"));
  EXPECT_FALSE(view.other_orgs.at("beta").connection);
  EXPECT_TRUE(view.connection());
  EXPECT_EQ(view.notice, std::nullopt);
  // Firing marks the nudges still on the wake list. Stopping beta took its nudge off, so acme's
  // alone becomes pending.
  wake::fire("test");
  EXPECT_FALSE(beta_nudge.pending());
  EXPECT_TRUE(acme_nudge.pending());
}

// A reply target names a conversation and a message, and the next text submitted uses it up.
// Commands and blank texts leave it in place.
TEST(AppSubmit, RepliesStayInTheirConversation) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  f.feed(0, {line_event(":ada!u@h JOIN #ops"), line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :question")});
  view.open("#dev");
  f.thread(0).sent();
  f.thread(0).log.clear();
  // Hands out the lines since the last call and clears the log, so each size check covers one
  // submit.
  const auto sent = [&] {
    std::vector<std::string> out = f.thread(0).sent();
    f.thread(0).log.clear();
    return out;
  };

  view.on_message_menu(MessageMenuAction{MessageMenuAction::Reply{"m1"}});
  EXPECT_EQ(view.reply_target, (ReplyTarget{"#dev", "m1"}));
  view.submit("/me waves");
  EXPECT_TRUE(view.reply_target) << "a command keeps the target";
  view.submit("   ");
  EXPECT_TRUE(view.reply_target) << "spaces keep it too";
  sent();
  view.submit("answer");
  EXPECT_FALSE(view.reply_target);
  ASSERT_EQ(sent().size(), 1u);

  // A target set in #dev never goes with a text in #ops.
  view.on_message_menu(MessageMenuAction{MessageMenuAction::Reply{"m1"}});
  // Set directly and not through open, which would drop the target itself. This way submit has to
  // notice that the target belongs to #dev.
  view.chat.current = *view.chat.conversation_index("#ops");
  view.submit("elsewhere");
  EXPECT_FALSE(view.reply_target);
  std::vector<std::string> lines = sent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("+draft/reply"), std::string::npos) << lines[0];
  // And opening another conversation drops it.
  view.on_message_menu(MessageMenuAction{MessageMenuAction::Reply{"m1"}});
  view.open("#dev");
  EXPECT_FALSE(view.reply_target);

  // A refusal becomes the notice; a success clears it.
  view.submit("/bogus");
  EXPECT_EQ(view.notice, "unknown command /bogus");
  view.submit("fine");
  EXPECT_EQ(view.notice, std::nullopt);
}

// Both functions wrap at the ends. step_target ignores case, so #C counts as the last entry and a
// step forward gives #a. With no current name a step back starts at the last entry; with none, or
// one not in the list, a step forward starts at the first.
TEST(AppNavigation, StepTables) {
  const std::vector<std::string> names = {"#a", "#b", "#c"};
  struct Case {
    std::optional<std::string> current;
    int direction;
    std::optional<std::string> opened;
  };
  for (const Case& c : std::vector<Case>{{"#a", 1, "#b"},
                                         {"#C", 1, "#a"},
                                         {"#a", -1, "#c"},
                                         {std::nullopt, -1, "#c"},
                                         {std::nullopt, 1, "#a"},
                                         {"#zz", 1, "#a"}}) {
    EXPECT_EQ(step_target(names, c.current, c.direction), c.opened) << c.current.value_or("none") << c.direction;
  }
  EXPECT_EQ(step_target({}, "#a", 1), std::nullopt);

  const std::vector<SwitcherEntry> entries = {{"#a", "#a", {}}, {"#b", "#b", {}}, {"#c", "#c", {}}, {"bob", "bob", {}}};
  struct Unread {
    std::vector<std::size_t> unread;
    std::optional<std::string> current;
    int direction;
    std::optional<std::size_t> opened;
  };
  // The unread numbers are indices into entries. From #c (2) a step back finds 1. From #a (0)
  // nothing unread lies before, so it wraps to 3. From bob (3) a step forward wraps to 1, although
  // 3 is unread itself. When #c is the sole unread entry, the step comes back to it.
  for (const Unread& c : std::vector<Unread>{{{1, 3}, "#a", 1, 1},
                                             {{1, 3}, "bob", 1, 1},
                                             {{1, 3}, "#c", -1, 1},
                                             {{1, 3}, "#a", -1, 3},
                                             {{2}, "#c", 1, 2},
                                             {{1, 3}, std::nullopt, -1, 3},
                                             {{}, "#a", 1, std::nullopt}}) {
    EXPECT_EQ(unread_step_target(entries, c.unread, c.current, c.direction), c.opened);
  }
}

TEST(AppNavigation, OpenStepFindAndMenus) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  f.feed(0, {line_event(":ada!u@h JOIN #ops"), line_event(":irc 353 ada = #ops :ada bob carol"),
             line_event(":irc 366 ada #ops :End")});
  // Keeps #dev off the screen while the two mentions arrive, so they stay unread and opening #dev
  // puts the anchor at the first of them, m1.
  view.open("#ops");
  f.feed(0, {line_event("@msgid=m1 :bob!u@h PRIVMSG #dev :ada: first"),
             line_event("@msgid=m2 :bob!u@h PRIVMSG #dev :ada: second")});
  view.open("#dev");
  EXPECT_EQ(view.composer->placeholder(), "Message #dev");
  ASSERT_TRUE(view.unread_anchor);
  EXPECT_EQ(view.unread_anchor->msgid, "m1");
  EXPECT_TRUE(view.details_shown());

  view.find_message("m2");
  ASSERT_EQ(f.sink.scrolled.size(), 1u);
  // The sink records a row number, which is not a message index, so it is mapped back through
  // rows(): m2 is the second message, index 1.
  EXPECT_EQ(view.rows()[f.sink.scrolled[0]].message(), 1u);
  EXPECT_EQ(view.highlighted, "m2");
  view.find_message("nope");
  EXPECT_EQ(f.sink.scrolled.size(), 1u);

  view.on_message_menu(MessageMenuAction{MessageMenuAction::Copy{"ada: first"}});
  // Nothing is selected, so this writes nothing and the clipboard keeps its one entry.
  view.on_message_menu(MessageMenuAction{MessageMenuAction::CopySelection{}});
  EXPECT_EQ(f.clipboard.written, (std::vector<std::string>{"ada: first"}));
  view.on_message_menu(MessageMenuAction{MessageMenuAction::React{"m1"}});
  EXPECT_TRUE(view.emoji_picker);
  EXPECT_EQ(view.emoji_target, "m1");
  view.on_message_menu(MessageMenuAction{MessageMenuAction::MessagePrivately{"bob"}});
  EXPECT_EQ(view.chat.conversations[view.chat.current].name, "bob");
  EXPECT_FALSE(view.details_shown());

  // The sidebar's order, with wrap.
  const std::vector<std::string> order = view::row_names(view::sidebar_rows(view.chat, view));
  ASSERT_GE(order.size(), 2u);
  // Starting from the last row makes one step forward wrap to the first. The names come from the
  // sidebar's own rows, so the check does not depend on how they are sorted.
  view.open(order.back());
  view.step_conversation(1);
  EXPECT_EQ(view.chat.conversations[view.chat.current].name, order.front());

  // The new-message list: carol once, from #ops; no channels.
  view.new_message();
  ASSERT_TRUE(view.compose);
  view.run_admin_request(std::nullopt, "remove bob");
  EXPECT_EQ(view.notice, "Couldn't remove bob: only the organisation's owners and admins can");
}

// The kind of update follows the change: a new message splices rows in, a reaction has the row of
// its message measured again, and a refresh with nothing new sends none. New messages are counted
// while the list is away from its end, and returning there resets the count.
TEST(AppTimeline, ListUpdatesAndTheNewBelowCounter) {
  AppFixture f;
  AppView& view = f.start(f.server_settings());
  f.register_in_dev();
  view.open("#dev");
  f.sink.updates.clear();
  f.feed(0, line_event("@msgid=a1 :bob!u@h PRIVMSG #dev :hello"));
  ASSERT_EQ(f.sink.updates.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ListUpdate::Splice>(f.sink.updates[0].value));
  EXPECT_EQ(view.new_count, 0u) << "at the end";

  view.set_list_at_end(false);
  f.feed(0, line_event("@msgid=a2 :bob!u@h PRIVMSG #dev :more"));
  EXPECT_EQ(view.new_count, 1u);
  view.set_list_at_end(true);
  EXPECT_EQ(view.new_count, 0u);

  f.sink.updates.clear();
  f.feed(0, line_event("@+draft/react=👍;+draft/reply=a1 :carol!u@h TAGMSG #dev"));
  std::size_t row = 0;
  while (row < view.rows().size() && view.rows()[row].message() != 0u) ++row;
  // Exactly one update, for the row showing message 0, which is the "hello" that the reaction
  // names by its id a1.
  EXPECT_EQ(f.sink.updates, (std::vector<ListUpdate>{ListUpdate::Remeasure{row}}));
  f.sink.updates.clear();
  view.refresh();
  EXPECT_TRUE(f.sink.updates.empty());
}

}  // namespace
}  // namespace velk::desktop
