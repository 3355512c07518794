/*
 * These tests run the main window's state against real servers on loopback, through the network
 * threads that irc_thread_factory() starts. Those threads hand their events to a ManualExecutor,
 * and the views react when a test pumps it, so a result that depends on the far side is polled for
 * with a deadline instead of being checked at once. Each test ends in the same order: it drops its
 * views, then keeps pumping until running_irc_threads() is zero. The servers and fixtures are
 * locals of the test, so they must outlive that wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app_fixture.hpp"
#include "support/fake_daemon.hpp"
#include "support/inspircd.hpp"
#include "support/scripted_server.hpp"
#include "velk/core/paths.hpp"
#include "velk/desktop/net/running_threads.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;

bool has(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs the executors until `done` holds, for ten seconds at most.
bool run_until(std::initializer_list<ManualExecutor*> executors, const std::function<bool()>& done,
               std::chrono::milliseconds guard = 10s) {
  // The steady clock keeps the deadline right even if the wall clock is set during the run.
  const auto end = std::chrono::steady_clock::now() + guard;
  // The condition is asked before the first pump, so one that already holds runs no queued task.
  while (!done() && std::chrono::steady_clock::now() < end) {
    // The executors take turns with a short wait each, so an idle window holds up the other by
    // about 2 ms per round and both sides of a conversation progress.
    for (ManualExecutor* ex : executors) ex->wait_and_run(2ms);
  }
  // Asked once more because the last pump may have met the condition just as the time ran out.
  // `done` therefore runs many times and must have no side effects.
  return done();
}

// The views' network threads are detached: a test waits for them to end, so
// none runs on while the test's servers and the program's statics go.
bool threads_ended(std::initializer_list<ManualExecutor*> executors) {
  return run_until(executors, [] { return running_irc_threads() == 0; });
}

// The rows of the open conversation that read `text`, with their messages.
std::vector<const chat::ChatMessage*> rows_reading(const AppView& view, std::string_view text) {
  // The pointers lead into the view's own messages. Use them before pumping the executor again,
  // since new messages may move the storage.
  std::vector<const chat::ChatMessage*> out;
  // at() throws if `current` names no conversation, so the view must have opened one first.
  const chat::Conversation& open = view.chat.conversations.at(view.chat.current);
  for (const TimelineRow& row : view.rows()) {
    if (row_text(view.chat, row) != text) continue;
    const std::optional<std::size_t> m = row.message();
    // A row with no message, or with an index past the end, still counts as a row but yields null.
    // Check for null before reading the message.
    out.push_back(m && *m < open.messages.size() ? &open.messages[*m] : nullptr);
  }
  return out;
}

DesktopSettings loopback(const testing::AppFixture& f, std::string nick, std::uint16_t port) {
  DesktopSettings s = f.server_settings();
  // Copied first, because the next line moves the nick away.
  s.user = nick;
  s.identity.nick = std::move(nick);
  // server_settings() always fills in a server, so there is one to dereference here.
  s.identity.server->port = port;
  return s;
}

TEST(IntegrationAppView, JoinsReceivesSendsAndQuitsThroughARealThread) {
  // Declared before the fixture and the view, so it is destroyed after them and is still there to
  // receive the QUIT.
  irc::testing::ScriptedIrcd ircd(irc::testing::ScriptedIrcd::Options{.nick = "ada"});
  testing::AppFixture f;
  std::unique_ptr<NetFactory> real = irc_thread_factory();
  DesktopSettings settings = f.server_settings();
  settings.identity.server->port = ircd.port();
  // The fixture's fake network is passed over for the real factory, and its manual clock for the
  // system clock. The rest of the ports are the usual fakes.
  std::shared_ptr<AppView> view =
      AppView::create(AppPorts{f.ex, *real, system_clock(), &f.sink, &f.clipboard, f.store, chat::utc_day}, settings,
                      std::nullopt);
  const auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) f.ex.wait_and_run(5ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return view->chat.connection.is_registered(); }));
  // Registered but with no conversation open, the composer has nowhere to send.
  EXPECT_EQ(view->composer->placeholder(), "Pick a channel");

  view->open("#dev");
  // Two waits, one for each direction: first the server has seen the JOIN, then the view has
  // handled the server's answer and counts itself as joined.
  ASSERT_TRUE(until([&] { return has(ircd.received("JOIN"), "JOIN #dev"); }));
  ASSERT_TRUE(until([&] {
    const chat::Conversation* c = view->chat.conversation("#dev");
    return c && c->joined;
  }));
  // Cleared before the server sends, so the update examined below isn't one left over from
  // joining.
  f.sink.updates.clear();
  ircd.send(":bob!b@h PRIVMSG #dev :hello ada");
  ASSERT_TRUE(until([&] { return !view->rows().empty(); }));
  // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
  ASSERT_FALSE(f.sink.updates.empty());
  EXPECT_TRUE(std::holds_alternative<ListUpdate::Splice>(f.sink.updates.back().value));

  view->composer->set_text("hi");
  view->composer->submit();
  ASSERT_TRUE(until([&] {
    for (const std::string& l : ircd.received("PRIVMSG")) {
      // IRC allows the last parameter with or without a colon when it has no spaces, so both
      // spellings are right. Matching the end of the line leaves room for anything put before the
      // command.
      if (l.ends_with("PRIVMSG #dev hi") || l.ends_with("PRIVMSG #dev :hi")) return true;
    }
    return false;
  }));

  // No quit command is submitted: letting go of the view has to be enough to send the QUIT. The
  // executor is still pumped afterwards.
  view.reset();
  EXPECT_TRUE(until([&] { return !ircd.received("QUIT").empty(); }));
  EXPECT_TRUE(threads_ended({&f.ex}));
}

TEST(IntegrationAppView, ADaemonOverlapReachesTheFirstOrganisationOnly) {
  irc::testing::ScriptedIrcd first(irc::testing::ScriptedIrcd::Options{.nick = "ada"});
  irc::testing::ScriptedIrcd second(irc::testing::ScriptedIrcd::Options{.nick = "ada"});
  testing::AppFixture f;
  // The socket path is worked out from the fixture's home, which server_settings() also gives the
  // view. The script waits for a line from the client before it sends its single overlap, then
  // holds the connection until the client hangs up.
  core::testing::FakeDaemon daemon(
      core::testing::DaemonScript{core::testing::step::read_line(),
                                  core::testing::step::send(
                                      R"({"kind":"overlap","channel":"#dev","nick":"cat","paths":["a.c"]})"
                                      "\n"),
                                  core::testing::step::wait_hangup()},
      core::daemon_socket_path(f.home.path()).string());
  std::vector<std::pair<ConnectionKey, std::string>> presence;
  // Set before create(), which is handed the hooks. The key records which organisation each
  // overlap was reported for.
  f.hooks.notify_presence = [&](const ConnectionKey& key, std::vector<NetEvent> events) {
    for (const NetEvent& e : events) {
      if (const auto* o = e.get<NetEvent::Overlap>()) presence.emplace_back(key, o->overlap.nick);
    }
  };
  // Two organisations on loopback, told apart by their host names.
  DesktopSettings settings = f.server_settings();
  // Both names reach this machine, but as keys they differ, so the view keeps two organisations
  // with a connection each.
  for (auto [host, port] : {std::pair{"127.0.0.1", first.port()}, std::pair{"localhost", second.port()}}) {
    SignIn in = testing::sign_in(host, "ada", false);
    in.server.port = port;
    settings.identity.signin.push_back(in);
  }
  // The configured server is the first sign-in's, and the check after create() confirms that this
  // organisation is the current one.
  settings.identity.server = settings.identity.signin.front().server;
  std::unique_ptr<NetFactory> real = irc_thread_factory();
  std::shared_ptr<AppView> view = AppView::create(
      AppPorts{f.ex, *real, system_clock(), &f.sink, &f.clipboard, f.store, chat::utc_day}, settings, std::nullopt,
      f.hooks);
  ASSERT_EQ(view->current_key, std::optional<std::string>("127.0.0.1"));
  ASSERT_TRUE(run_until({&f.ex}, [&] {
    // The organisation that isn't current keeps its own chat state in other_orgs. Both must be
    // registered first, or a missing second report would prove nothing.
    const auto other = view->other_orgs.find("localhost");
    return view->chat.connection.is_registered() && other != view->other_orgs.end() &&
           other->second.chat.connection.is_registered();
  }));
  ASSERT_TRUE(run_until({&f.ex}, [&] { return !presence.empty(); }));
  // A while longer, for a copy that would reach the second organisation.
  (void)run_until({&f.ex}, [] { return false; }, 500ms);
  using Seen = std::vector<std::pair<ConnectionKey, std::string>>;
  // Comparing the whole list catches a report for the second organisation as well as a repeated
  // one for the first.
  EXPECT_EQ(presence, (Seen{{"127.0.0.1", "cat"}}));
  view.reset();
  EXPECT_TRUE(threads_ended({&f.ex}));
}

// Two windows on one server: what one submits shows in the other's rows,
// and once in its own, as its own copy without echo-message and as the
// server's echo with it.
TEST(IntegrationAppView, TwoViewsOnInspircdSeeOneMessageOnce) {
  // Each pass builds its own server, fixtures and views, so no history from the first pass can add
  // to the row counts of the second.
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo-message" : "no echo-message");
    irc::testing::Inspircd::Options options;
    options.echo_message = echo;
    irc::testing::Inspircd ircd(options);
    testing::AppFixture fa;
    testing::AppFixture fb;
    std::unique_ptr<NetFactory> real = irc_thread_factory();
    // Each view gets the executor, sink and store of its own fixture, so the two windows share
    // nothing but the server and the factory.
    auto ports = [&](testing::AppFixture& f) {
      return AppPorts{f.ex, *real, system_clock(), &f.sink, &f.clipboard, f.store, chat::utc_day};
    };
    std::shared_ptr<AppView> ada = AppView::create(ports(fa), loopback(fa, "ada", ircd.port()), std::nullopt);
    std::shared_ptr<AppView> bob = AppView::create(ports(fb), loopback(fb, "bob", ircd.port()), std::nullopt);
    const auto until = [&](const std::function<bool()>& done) { return run_until({&fa.ex, &fb.ex}, done); };
    ASSERT_TRUE(until([&] { return ada->chat.connection.is_registered() && bob->chat.connection.is_registered(); }));
    ada->open("#dev");
    bob->open("#dev");
    ASSERT_TRUE(until([&] {
      const chat::Conversation* a = ada->chat.conversation("#dev");
      const chat::Conversation* b = bob->chat.conversation("#dev");
      // Both must be in the channel before anything is sent, since a server doesn't deliver a
      // message to those who join later. The count of 2 shows that ada's view knows of bob too.
      return a && a->joined && b && b->joined && ada->chat.people("#dev").size() == 2;
    }));

    ada->composer->set_text("hello from ada");
    ada->composer->submit();
    ASSERT_TRUE(until([&] { return rows_reading(*bob, "ada: hello from ada").size() == 1; }));
    // A while longer, for the echo and for any second copy.
    (void)run_until({&fa.ex, &fb.ex}, [] { return false; }, 500ms);
    const std::vector<const chat::ChatMessage*> own = rows_reading(*ada, "ada: hello from ada");
    ASSERT_EQ(own.size(), 1u);
    ASSERT_NE(own.front(), nullptr);
    // The server's echo carries its message id; the own copy has none.
    EXPECT_EQ(own.front()->msgid.has_value(), echo);
    EXPECT_EQ(rows_reading(*bob, "ada: hello from ada").size(), 1u);
    // Both views go before the wait, because the thread count covers the whole process and
    // wouldn't reach zero while one is still connected.
    ada.reset();
    bob.reset();
    EXPECT_TRUE(threads_ended({&fa.ex, &fb.ex}));
  }
}

}  // namespace
}  // namespace velk::desktop
