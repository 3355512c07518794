/*
 * Runs the IRC thread against scripted connection outcomes and fake daemons, and checks which
 * events, statuses and log lines come out. Started owns the connector script, the window side and
 * the thread handle; its start() launches the thread and hands the event receiver to Window.
 * Batches land in Window::events only while the test thread pumps the manual executor, so the
 * tests set up their outcomes first, start, and then wait on a condition instead of reading at
 * once. The command queue is also tested alone, without a thread.
 */
#include "velk/desktop/net/irc_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <thread>

#include "log_capture.hpp"
#include "support/fake_daemon.hpp"
#include "support/fake_irc.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/net/running_threads.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;
using core::testing::FakeLink;
using core::testing::Outcome;
using core::testing::ScriptedConnector;
using Clock = std::chrono::steady_clock;

// The short backoff brings a retry within tens of milliseconds, while the long connect limit keeps
// a hanging attempt in the connecting state for as long as a test watches it.
ReconnectPolicy quick_policy() {
  ReconnectPolicy p;
  p.backoff_base = 20ms;
  p.backoff_cap = 40ms;
  p.connect_within = 5s;
  return p;
}

// With a status every 100 ms, a wait for three more statuses takes about 0.3 s. A failed daemon
// watch is tried again after 50 ms.
NetTimings quick_timings() {
  NetTimings t;
  t.status_every = 100ms;
  t.daemon_retry = 50ms;
  return t;
}

// The window's side: events taken through the executor on the test thread.
struct Window {
  ManualExecutor ex;
  std::vector<NetEvent> events;
  bool closed = false;

  // Both callbacks capture this, so the Window must stay where it is while the receiver can still
  // call them. Started deletes its copies, which rules out moves too.
  void listen(UiReceiver<NetEvent>& rx) {
    rx.start([this](std::vector<NetEvent> batch) { std::move(batch.begin(), batch.end(), std::back_inserter(events)); },
             [this] { closed = true; });
  }

  // The condition is tested before the clock, so one that has just come true still counts after
  // the deadline. The callbacks from listen() run inside the pump, which makes this loop the place
  // where events grows.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
      if (Clock::now() > end) return false;
      ex.wait_and_run(5ms);
    }
    return true;
  }

  template <class T>
  [[nodiscard]] std::size_t count() const {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [](const NetEvent& e) { return e.get<T>() != nullptr; }));
  }
  // At least n, not exactly n: one batch may carry more events than the test asked for.
  template <class T>
  bool wait_count(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    return wait_for([&] { return count<T>() >= n; }, timeout);
  }

  // The kinds in order, status events left out: "C" connecting, "R"
  // registered, "L" line, "O" offline.
  [[nodiscard]] std::string kinds() const {
    // The daemon's events add no letter either, so a test can compare the connection's course
    // alone.
    std::string out;
    for (const auto& e : events) {
      if (e.get<NetEvent::Connecting>()) out += 'C';
      if (e.get<NetEvent::Registered>()) out += 'R';
      if (e.get<NetEvent::Line>()) out += 'L';
      if (e.get<NetEvent::Offline>()) out += 'O';
    }
    return out;
  }
  // The event after the first of kind T.
  template <class T>
  [[nodiscard]] const NetEvent* after() const {
    // The loop stops one short because the last event has no successor. Null therefore also means
    // that T has come but nothing after it yet, which lets tests poll on this. The result points
    // into events and goes stale when the next batch makes the vector grow.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      if (events[i].get<T>()) return &events[i + 1];
    }
    return nullptr;
  }
};

struct Started {
  ScriptedConnector script;
  Window window;
  std::optional<IrcThread> thread;
  // Weak, so that watching does not prolong the status's life: it expires once the handle and the
  // thread have both let go of it.
  std::weak_ptr<SharedStatus> alive;

  Started() = default;
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  // Ends the thread before anything it uses goes.
  ~Started() {
    // The handle goes first, then the wait keeps script and window alive while the thread winds
    // down. If start() never ran, alive is empty and counts as expired, so nothing is waited for.
    thread.reset();
    window.wait_for([&] { return alive.expired(); }, 5s);
  }

  void start(std::optional<std::string> daemon = std::nullopt, NetTimings timings = quick_timings()) {
    NetOptions options;
    options.timings = timings;
    options.connector = script.connector();
    options.usage = [](const proto::TelemetryEvent&) {};
    thread.emplace(start_irc_thread(window.ex, irc::Config::make("irc.example", 6697, "ada"), quick_policy(),
                                    std::move(daemon), options));
    // The receiver stays inside the handle. A test that drops the handle but still wants to hear
    // the end must move the receiver out first.
    window.listen(thread->events);
    alive = thread->shared;
  }
};

irc::Line privmsg(std::string text) { return irc::Line::make("PRIVMSG", "#a", std::move(text)); }

TEST(NetCommands, QueueKeepsOrderAndFailsOnceTheOtherSideIsGone) {
  auto [tx, rx] = make_command_queue();
  int woken = 0;
  // Traced through the test: the pushes make it 1 and 2, dropping tx changes nothing because copy
  // remains, and dropping copy makes it 3.
  rx.set_waker([&] { ++woken; });
  CommandSender copy = tx;
  EXPECT_TRUE(tx.push(privmsg("a")));
  EXPECT_TRUE(copy.push(privmsg("b")));
  tx.reset();
  EXPECT_FALSE(rx.closed());  // a sender is left
  copy.reset();
  EXPECT_EQ(woken, 3);  // two pushes and the last sender gone
  EXPECT_FALSE(rx.closed());  // lines are left
  EXPECT_EQ(rx.try_pop(), privmsg("a"));
  EXPECT_EQ(rx.try_pop(), privmsg("b"));
  EXPECT_EQ(rx.try_pop(), std::nullopt);
  // Closed needs both conditions: no sender left and no line left to pop.
  EXPECT_TRUE(rx.closed());

  // Moving the receiver into the inner scope destroys it at the brace, after which push reports
  // false instead of queueing.
  auto [tx2, rx2] = make_command_queue();
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.push(privmsg("late")));
}

TEST(NetLoop, FailedAttemptEvents) {
  Started s;
  s.script.add(Outcome::fail(core::testing::refused()));
  s.start();
  ASSERT_TRUE(s.window.wait_for([&] { return s.window.after<NetEvent::Offline>() != nullptr; }));
  // Only the first two letters are compared, since the retry comes after 20 to 40 ms and may
  // already have added another C.
  EXPECT_EQ(s.window.kinds().substr(0, 2), "CO");
  const auto* after = s.window.after<NetEvent::Offline>();
  ASSERT_TRUE(after && after->get<NetEvent::Status>());
  const auto* off = after->get<NetEvent::Status>()->status.get<NetStatus::Offline>();
  ASSERT_TRUE(off);
  EXPECT_EQ(off->reason, "couldn't connect: connection failed: Connection refused");
  // While the next attempt hangs, the status keeps coming every tick.
  const std::size_t before = s.window.count<NetEvent::Status>();
  EXPECT_TRUE(s.window.wait_count<NetEvent::Status>(before + 3));
  // The attempt number counts from one: the refused attempt was 1, so the hanging one is 2.
  EXPECT_EQ(s.thread->status(), (NetStatus{NetStatus::Connecting{2}}));
}

TEST(NetLoop, CommandsWaitForRegistrationAndGoOutInOrder) {
  testing::LogCapture log("velk_desktop_core::net");
  Started s;
  // The offered capabilities decide the flags checked below: history, echo and metadata are here,
  // while nothing is offered for read markers or redaction, so those two must be false.
  auto link = std::make_shared<FakeLink>("ada", std::set<std::string>{"batch", "draft/chathistory", "echo-message",
                                                                      "draft/metadata-2"});
  s.script.add(Outcome::fail(core::testing::refused()));
  s.script.add(Outcome::succeed(link));
  s.start();
  // Pushed straight after the start, with the first attempt scripted to be refused. The lines must
  // survive that failure and wait for the second connection's registration.
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(s.thread->commands.push(privmsg(text)));
  ASSERT_TRUE(s.window.wait_for([&] { return s.window.after<NetEvent::Registered>() != nullptr; }));
  ASSERT_TRUE(s.window.wait_for([&] { return link->sent().size() == 3; }));
  EXPECT_EQ(link->sent(), (std::vector<irc::Line>{privmsg("one"), privmsg("two"), privmsg("three")}));
  EXPECT_EQ(s.window.kinds(), "COCR");
  const NetEvent* registered = nullptr;
  // The pointer found here goes into events, so nothing may pump the executor until its last use.
  for (const auto& e : s.window.events) {
    if (e.get<NetEvent::Registered>()) registered = &e;
  }
  ASSERT_TRUE(registered);
  const Registration& r = registered->get<NetEvent::Registered>()->registration;
  EXPECT_EQ(r.nick, "ada");
  EXPECT_TRUE(r.history);
  EXPECT_TRUE(r.echo_message);
  EXPECT_FALSE(r.read_marker);
  EXPECT_FALSE(r.redaction);
  EXPECT_TRUE(r.metadata);
  const auto* next = s.window.after<NetEvent::Registered>();
  ASSERT_TRUE(next && next->get<NetEvent::Status>());
  EXPECT_TRUE(next->get<NetEvent::Status>()->status.get<NetStatus::Connected>());
  EXPECT_EQ(status_line(*s.thread), "connected");

  // Lines from the server arrive in order; a failing send is logged and
  // the loop goes on.
  link->fail_sends(irc::IrcError::TooLong{512});
  ASSERT_TRUE(s.thread->commands.push(privmsg("too long")));
  ASSERT_TRUE(s.window.wait_for([&] { return log.count("WARN couldn't send: ") == 1; }));
  EXPECT_EQ(log.lines().back(), "WARN couldn't send: message of 512+ bytes is more than the server takes in one");
  link->push_lines({privmsg("a"), privmsg("b")});
  ASSERT_TRUE(s.window.wait_count<NetEvent::Line>(2));
  // No second O after the failed send: the connection stayed up and the later lines came over it.
  EXPECT_EQ(s.window.kinds(), "COCRLL");
}

TEST(NetLoop, DroppingTheHandleWhileUpQuitsAndEndsWithinTwoSeconds) {
  Started s;
  auto link = std::make_shared<FakeLink>();
  link->set_close_on_quit(false);  // the server never closes
  s.script.add(Outcome::succeed(link));
  s.start();
  ASSERT_TRUE(s.window.wait_count<NetEvent::Registered>(1));
  // Taken out of the handle so that the closing callback can still arrive after the reset.
  UiReceiver<NetEvent> events = std::move(s.thread->events);
  const auto dropped = Clock::now();
  s.thread.reset();
  ASSERT_TRUE(s.window.wait_for([&] { return s.window.closed; }, 4s));
  const auto took = Clock::now() - dropped;
  // The thread sends QUIT and then gives the server about two seconds to close. The lower bound
  // shows that it really waited, with 100 ms of slack.
  EXPECT_GE(took, 1900ms);
  EXPECT_LE(took, 3000ms);
  EXPECT_EQ(link->sent(), std::vector<irc::Line>{irc::Line::make("QUIT", "closed")});
}

TEST(NetLoop, DroppingTheHandleWhileDownEndsTheThreadWithinASecond) {
  Started s;
  s.script.add(Outcome::hang());
  // Default timings here, not the quick ones. The connect limit is still 5 s, so ending within 1.5
  // s shows that the drop cuts the hanging attempt short.
  s.start(std::nullopt, NetTimings{});
  ASSERT_TRUE(s.window.wait_count<NetEvent::Connecting>(1));
  // Copied before the reset, because the handle is the way to reach it.
  std::weak_ptr<SharedStatus> shared = s.thread->shared;
  const auto dropped = Clock::now();
  s.thread.reset();
  ASSERT_TRUE(s.window.wait_for([&] { return shared.expired(); }, 3s));
  EXPECT_LE(Clock::now() - dropped, 1500ms);
}

// The exit waits for a dropped thread's QUIT to finish, but only so long.
TEST(NetLoop, TheExitWaitsForEndingThreadsWithinItsBound) {
  // The thread count is not tied to one handle, so a thread still ending from an earlier test
  // would upset the check for exactly one.
  ASSERT_TRUE(wait_for_irc_threads(5s));
  Started s;
  auto link = std::make_shared<FakeLink>();
  link->set_close_on_quit(false);  // the thread waits two seconds for the close
  s.script.add(Outcome::succeed(link));
  s.start();
  ASSERT_TRUE(s.window.wait_count<NetEvent::Registered>(1));
  EXPECT_EQ(running_irc_threads(), 1U);
  UiReceiver<NetEvent> events = std::move(s.thread->events);
  s.thread.reset();
  // 300 ms is well under the two seconds spent waiting for the close, so the first wait gives up
  // and the second, longer one succeeds.
  EXPECT_FALSE(wait_for_irc_threads(300ms));
  EXPECT_TRUE(wait_for_irc_threads(5s));
  EXPECT_EQ(running_irc_threads(), 0U);
}

namespace step = core::testing::step;

// Each report ends in a newline because the daemon's replies are read line by line; that also lets
// several be joined into one send.
const std::string OVERLAP = R"({"kind":"overlap","channel":"#c","nick":"n","paths":["a"]})"
                            "\n";
const std::string LOCAL_OVERLAP =
    R"({"kind":"local-overlap","channel":"#c","worktrees":[{"path":"/a"},{"path":"/b"}],"paths":[]})"
    "\n";
const std::string CONFLICT =
    R"({"kind":"conflict","channel":"#c","nick":"n","branch":"main","worktree":{"path":"/w"},"same_lines":{}})"
    "\n";
const std::string DIRECT = R"({"kind":"direct","from":"bob","text":"hi"})"
                           "\n";
const std::string DELIVERY =
    R"({"kind":"delivery","channel":"#c","from":"bob","message":{"v":1,"session":"s","event":{"type":"text","body":"hi"}}})"
    "\n";

// The daemon's kinds in order: "o" overlap, "l" local overlap, "c" conflict.
std::string daemon_kinds(const Window& w) {
  std::string out;
  for (const auto& e : w.events) {
    if (e.get<NetEvent::Overlap>()) out += 'o';
    if (e.get<NetEvent::LocalOverlap>()) out += 'l';
    if (e.get<NetEvent::Conflict>()) out += 'c';
  }
  return out;
}

TEST(NetDaemonWatch, ReportsBecomeEventsInOrder) {
  // Five reports go out in one write, with a direct message and a delivery between the three that
  // daemon_kinds() counts. The order must hold across them.
  core::testing::FakeDaemon daemon(core::testing::DaemonScript{
      step::read_line(), step::send(OVERLAP + DIRECT + LOCAL_OVERLAP + DELIVERY + CONFLICT), step::wait_hangup()});
  Started s;
  s.start(daemon.socket_path());
  ASSERT_TRUE(s.window.wait_for([&] { return daemon_kinds(s.window).size() == 3; }));
  EXPECT_EQ(daemon_kinds(s.window), "olc");
  // The result is dereferenced without comparing it to end(), which works because the wait above
  // has already seen an overlap.
  const auto* o = std::find_if(s.window.events.begin(), s.window.events.end(),
                               [](const NetEvent& e) { return e.get<NetEvent::Overlap>(); })
                      ->get<NetEvent::Overlap>();
  EXPECT_EQ(o->overlap.channel, "#c");
  EXPECT_EQ(o->overlap.paths, core::ipc::Texts{"a"});
  EXPECT_EQ(daemon.received().at(0), "{\"v\":1,\"op\":\"watch\"}\n");
}

TEST(NetDaemonWatch, UnexpectedAndErrorRepliesAreLoggedAndRetried) {
  testing::LogCapture log("velk_desktop_core::net");
  // One script for each connection: a reply of the wrong kind, then an error, then a real report.
  // Reaching the overlap takes two retries, so both log lines exist by then.
  core::testing::FakeDaemon daemon(std::vector<core::testing::DaemonScript>{
      {step::read_line(), step::send(R"({"kind":"status","connected":true,"server":"s","channels":[]})"
                                     "\n"),
       step::wait_hangup()},
      {step::read_line(), step::send("{\"kind\":\"error\",\"message\":\"no \\u001b here\"}\n"), step::wait_hangup()},
      {step::read_line(), step::send(OVERLAP), step::wait_hangup()}});
  Started s;
  s.start(daemon.socket_path());
  ASSERT_TRUE(s.window.wait_for([&] { return daemon_kinds(s.window) == "o"; }));
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("DEBUG vorod: unexpected answer: Status(Status { connected: true"))
      << lines[0];
  // The escape character arrives as a JSON escape and must be logged as visible text, not as the
  // raw control character.
  EXPECT_EQ(lines[1], "DEBUG vorod: no \\u{1b} here");
  EXPECT_EQ(daemon.received().size(), 3u);
}

TEST(NetDaemonWatch, WithoutADaemonOnlyTheLogHears) {
  testing::LogCapture log("velk_desktop_core::net");
  core::testing::TempDir dir;
  Started s;
  s.start(dir.path() + "/vorod.sock");
  // The directory holds no socket, so each try fails at once. Three log lines show that the
  // retries continue.
  ASSERT_TRUE(s.window.wait_for([&] { return log.count("DEBUG not hearing vorod: can't reach vorod: ") >= 3; }));
  EXPECT_EQ(log.lines()[0], "DEBUG not hearing vorod: can't reach vorod: No such file or directory");
  EXPECT_EQ(daemon_kinds(s.window), "");
}

}  // namespace
}  // namespace velk::desktop
