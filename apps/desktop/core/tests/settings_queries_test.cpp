/*
 * Tests how the settings view asks the local daemon who may query this machine's agents, and how
 * it changes that rule. A fake daemon listens on a socket in a temporary home and plays one script
 * per connection, while the view runs each request on a thread and takes the answer back through
 * the manual executor. What the view shows comes from the daemon's answers, not from the clicks.
 * Tests therefore wait for both the state and the end of the request, then compare the lines the
 * daemon received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_store.hpp"
#include "support/fake_daemon.hpp"
#include "support/log_capture.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/settings/queries.hpp"
#include "velk/desktop/settings/settings_view.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using namespace velk::desktop::settings;
using velk::core::ipc::QueryMode;
using velk::core::testing::DaemonScript;
using velk::core::testing::FakeDaemon;
using velk::core::testing::LogCapture;
namespace step = velk::core::testing::step;

namespace {

// One JSON message ended by a line break, the same framing the requests use.
std::string reply(std::string_view mode) { return R"({"kind":"queries","queries":")" + std::string(mode) + "\"}\n"; }
DaemonScript answer(std::string_view mode) { return velk::core::testing::answer(reply(mode)); }
// Reads the request and answers `mode` only once released.
DaemonScript held(std::string_view mode) {
  // The request is read before the script waits, so the daemon already has it while the view is
  // still in flight. That gap is where tests make further clicks or close the view.
  return {step::read_line(), step::wait_release(), step::send(reply(mode)), step::close()};
}

// Without "set" the request only reads the rule. The line break is a separate literal because a
// raw string would keep the backslash and the n as they are.
const std::string ASK = R"({"v":1,"op":"queries"})" "\n";
std::string set(std::string_view mode) { return R"({"v":1,"op":"queries","set":")" + std::string(mode) + "\"}\n"; }

QueryState known(QueryMode m) { return QueryState{QueryState::Known{m}}; }

class IntegrationSettingsQueries : public ::testing::Test {
 protected:
  // The view is given only the home directory, so the fake daemon must listen under the name the
  // view looks for there.
  std::string socket() const { return home.path() + "/vorod.sock"; }

  // No query port is passed, so requests go over the socket. The spawner can be replaced, which
  // lets a test refuse a thread or hold one back.
  std::shared_ptr<SettingsView> open(ThreadSpawner spawner = spawn_named_thread) {
    DesktopSettings s;
    s.home = home.path();
    SettingsPorts ports{executor, store, [this] { ++redraws; }, nullptr};
    ports.spawner = std::move(spawner);
    return SettingsView::make(std::move(ports), std::move(s), std::nullopt, NotifyPermission::Granted);
  }

  void settle(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i) executor.wait_and_run(20ms);
    ASSERT_TRUE(done());
  }
  // The state alone isn't enough. A request that ends on the mode already shown would match before
  // its answer arrives, so the request must be over too.
  void settle_on(const SettingsView& view, const QueryState& state) {
    settle([&] { return view.queries == state && !view.in_flight; });
  }

  velk::core::testing::TempDir home;
  ManualExecutor executor;
  std::shared_ptr<velk::testing::FakeStore> store = std::make_shared<velk::testing::FakeStore>();
  int redraws = 0;
};

}  // namespace

TEST_F(IntegrationSettingsQueries, WithoutADaemonTheRuleIsUnanswered) {
  LogCapture log(SETTINGS_TARGET);
  auto view = open();
  EXPECT_EQ(view->queries, QueryState{QueryState::Asking{}});
  // Opening the view starts the first read by itself, without any click.
  EXPECT_TRUE(view->in_flight);
  settle_on(*view, QueryState{QueryState::Unanswered{}});
  EXPECT_EQ(redraws, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("debug vorod on agents' queries: can't reach vorod: ")) << log.lines()[0];
  // Nothing is offered, so nothing is sent.
  view->click_query_mode(QueryMode::Mine);
  EXPECT_FALSE(view->in_flight);
}

TEST_F(IntegrationSettingsQueries, AChoiceShowsOnlyWithTheDaemonsAnswer) {
  // Scripts are used in the order of the connections: the first answers the opening read, the
  // second the change to "mine".
  FakeDaemon daemon({answer("off"), held("mine")}, socket());
  auto view = open();
  settle_on(*view, known(QueryMode::Off));
  // Off is already the marked mode, so clicking it starts no request.
  view->click_query_mode(QueryMode::Off);
  EXPECT_FALSE(view->in_flight);
  view->click_query_mode(QueryMode::Mine);
  EXPECT_TRUE(view->in_flight);
  // Gives a premature update time to show itself. The daemon is still holding its answer, so the
  // page has to stay on Off.
  executor.wait_and_run(50ms);
  EXPECT_EQ(view->queries, known(QueryMode::Off));
  daemon.release();
  settle_on(*view, known(QueryMode::Mine));
  daemon.wait_closed(2);
  EXPECT_EQ(daemon.received(), (std::vector<std::string>{ASK, set("mine")}));
}

TEST_F(IntegrationSettingsQueries, AnyoneIsConfirmedBeforeItIsSent) {
  // Held by a pointer so the daemon can be shut down in the middle of the test.
  auto daemon = std::make_unique<FakeDaemon>(std::vector<DaemonScript>{answer("mine")}, socket());
  auto view = open();
  settle_on(*view, known(QueryMode::Mine));
  view->click_query_mode(QueryMode::Anyone);
  // The confirmation carries the mode it started from. That one stays marked, and keep_queries
  // goes back to it without asking the daemon.
  EXPECT_EQ(view->queries, QueryState{QueryState::ConfirmAnyone{QueryMode::Mine}});
  EXPECT_EQ(view->marked_query_mode(), QueryMode::Mine);
  view->keep_queries();
  EXPECT_EQ(view->queries, known(QueryMode::Mine));
  EXPECT_FALSE(view->in_flight);
  EXPECT_EQ(daemon->received().size(), 1u);

  // From the confirmation another choice goes out as one.
  view->click_query_mode(QueryMode::Anyone);
  view->click_query_mode(QueryMode::Off);
  EXPECT_TRUE(view->in_flight);
  // Off was requested, but the daemon answers "mine" again and the view follows the answer.
  settle_on(*view, known(QueryMode::Mine));
  EXPECT_EQ(daemon->received(), (std::vector<std::string>{ASK, set("off")}));

  // The daemon stopped meanwhile: allowing ends on the line about starting it.
  view->click_query_mode(QueryMode::Anyone);
  daemon.reset();
  view->allow_anyone();
  // Allowing doesn't change the state at once; the confirmation stays until the request has ended.
  EXPECT_EQ(view->queries, QueryState{QueryState::ConfirmAnyone{QueryMode::Mine}});
  settle_on(*view, QueryState{QueryState::Unanswered{}});
}

TEST_F(IntegrationSettingsQueries, AThreadThatCantStartLeavesThePageAsItWas) {
  LogCapture log("velk_desktop_core::net");
  std::vector<std::string> names;
  // This spawner notes the thread's name and reports an error without running the body. The single
  // name recorded shows that the view doesn't try again by itself.
  auto view = open([&](std::string name, std::move_only_function<void()>) -> std::expected<void, std::system_error> {
    names.push_back(std::move(name));
    return std::unexpected(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  });
  EXPECT_EQ(names, std::vector<std::string>{"vorod-queries"});
  // Anything the failed start had queued would run here, so the unchanged state and the zero
  // redraws below mean something.
  executor.run_ready();
  EXPECT_EQ(view->queries, QueryState{QueryState::Asking{}});
  EXPECT_FALSE(view->in_flight);
  EXPECT_EQ(redraws, 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning asking vorod: ")) << log.lines()[0];
}

// One request at a time: choices made while one runs leave only the latest,
// sent once the answer is in and only when it differs from it.
TEST_F(IntegrationSettingsQueries, ChoicesWhileARequestRunsAreQueued) {
  {
    FakeDaemon daemon({answer("anyone"), held("off"), answer("mine")}, socket());
    auto view = open();
    settle_on(*view, known(QueryMode::Anyone));
    // This click starts a request at once. The next three only replace each other in the queue, so
    // Mine is what remains.
    view->click_query_mode(QueryMode::Off);
    view->click_query_mode(QueryMode::Mine);
    view->click_query_mode(QueryMode::Off);
    view->click_query_mode(QueryMode::Mine);
    // Choosing the marked option changes nothing queued.
    view->click_query_mode(QueryMode::Anyone);
    view->keep_queries();
    EXPECT_EQ(view->next, QueryMode::Mine);
    EXPECT_EQ(view->queries, known(QueryMode::Anyone));
    daemon.release();
    // The first answer is "off", which differs from the queued Mine, so a second change follows
    // without another click.
    settle_on(*view, known(QueryMode::Mine));
    daemon.wait_closed(3);
    EXPECT_EQ(daemon.received(), (std::vector<std::string>{ASK, set("off"), set("mine")}));
  }
  {
    // The last choice is what the first answer already gives: nothing more.
    FakeDaemon daemon({answer("off"), held("mine")}, socket());
    auto view = open();
    settle_on(*view, known(QueryMode::Off));
    view->click_query_mode(QueryMode::Mine);
    view->click_query_mode(QueryMode::Off);
    view->click_query_mode(QueryMode::Mine);
    daemon.release();
    settle_on(*view, known(QueryMode::Mine));
    // The state is already reached here. The extra wait gives an unwanted further request time to
    // arrive before the received lines are compared.
    executor.wait_and_run(100ms);
    EXPECT_EQ(daemon.received(), (std::vector<std::string>{ASK, set("mine")}));
  }
}

TEST_F(IntegrationSettingsQueries, AnAnswerForAClosedViewIsDropped) {
  FakeDaemon daemon({answer("off"), held("mine")}, socket());
  auto view = open();
  settle_on(*view, known(QueryMode::Off));
  view->click_query_mode(QueryMode::Mine);
  std::weak_ptr<SettingsView> weak = view;
  view.reset();
  EXPECT_TRUE(weak.expired());
  // Reset after the view is gone, so any redraw counted from here on would come from the late
  // answer.
  redraws = 0;
  daemon.release();
  // The thread still completes its exchange.
  daemon.wait_closed(2);
  EXPECT_EQ(daemon.received(), (std::vector<std::string>{ASK, set("mine")}));
  executor.wait_and_run(100ms);
  EXPECT_EQ(redraws, 0);
}

TEST_F(IntegrationSettingsQueries, ACancelledRequestLetsTheQueuedChoiceGo) {
  FakeDaemon daemon({answer("off"), answer("anyone")}, socket());
  // Keeps the second thread's body so the test can destroy it at a chosen moment. Like the
  // counter, it is declared before the view because the spawner refers to both.
  std::optional<std::move_only_function<void()>> stashed;
  int spawned = 0;
  auto view = open([&](std::string name, std::move_only_function<void()> body) {
    // The second thread never runs.
    if (spawned++ == 1) {
      // Success is reported although the body is only stored, so the view believes that its
      // request is running.
      stashed.emplace(std::move(body));
      return std::expected<void, std::system_error>{};
    }
    return spawn_named_thread(std::move(name), std::move(body));
  });
  settle_on(*view, known(QueryMode::Off));
  view->click_query_mode(QueryMode::Mine);
  view->click_query_mode(QueryMode::Anyone);
  // With the request for Mine still pending, the confirmed choice is queued as the next one
  // instead of being sent.
  view->allow_anyone();
  EXPECT_EQ(view->next, QueryMode::Anyone);
  redraws = 0;
  // Destroying the body without running it ends the request, and the view then sends the queued
  // choice.
  stashed.reset();
  settle_on(*view, known(QueryMode::Anyone));
  // Three threads were asked for: the opening read, the stored one for Mine, and the one for
  // Anyone. The daemon saw only the first and the last.
  EXPECT_EQ(spawned, 3);
  EXPECT_EQ(daemon.received(), (std::vector<std::string>{ASK, set("anyone")}));
}
