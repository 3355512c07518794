/*
 * Tests the view's long-running tasks, its notifications and the handling of several
 * organisations. Time moves only when a test advances the executor, so a day between update checks
 * passes at once. Messages are fed in by thread index, pass through that thread's connection, and
 * end up in the chat of the organisation it belongs to or at the notifier. Keys such as "acme
 * #dev" carry the organisation through a notification and back when it is clicked.
 */
#include <gtest/gtest.h>

#include "app_tasks_fixture.hpp"
#include "log_capture.hpp"

namespace velk::desktop {
namespace {

using testing::line_event;
using testing::TaskFixture;

// The other fields stay empty, so comparing two of these comes down to the version.
proto::Release release(std::string version) { return proto::Release{std::move(version), {}, {}}; }

TEST(Tasks, ReceiverFirstMessageIsGranted) {
  TaskFixture f;
  testing::LogCapture log(APP_TARGET);
  AppView& v = f.start_tasks(f.server_settings());
  // The view stores the permission as a number, hence the cast. Granted is already there after the
  // start, without the test sending anything.
  EXPECT_EQ(v.permission, static_cast<std::uint8_t>(NotifyPermission::Granted));
  EXPECT_EQ(log.count("INFO notifications: Granted"), 1u);
  v.open_settings(std::nullopt);
  v.clicks.send({NotifyMessage::Permission{NotifyPermission::Denied}});
  f.ex.run_ready();
  EXPECT_EQ(v.permission, static_cast<std::uint8_t>(NotifyPermission::Denied));
  // Open settings hold their own copy of the permission, which has to follow the view's.
  EXPECT_EQ(v.settings_view->permission, static_cast<std::uint8_t>(NotifyPermission::Denied));
}

TEST(Tasks, Ticks) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  std::size_t before = f.sink.redraws;
  f.ex.advance(std::chrono::seconds(1));
  // With nobody typing, the tick of each second asks for no redraw.
  EXPECT_EQ(f.sink.redraws, before);
  v.typing = "bob is typing";
  f.ex.advance(std::chrono::seconds(1));
  EXPECT_EQ(f.sink.redraws, before + 1);
  v.typing.reset();
  before = f.sink.redraws;
  // Two seconds have passed, so 28 more reach second 30. Typing is cleared and the count taken
  // anew, which leaves the 30-second tick as the only cause of a redraw.
  f.ex.advance(std::chrono::seconds(28));
  EXPECT_EQ(f.sink.redraws, before + 1);  // the 30-second tick
}

TEST(Tasks, UpdateCheckKeepsTheLastOffer) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  ASSERT_EQ(f.jobs->updates.size(), 1u);  // at once
  f.jobs->updates[0].send(release("0.5.0"));
  f.ex.run_ready();
  EXPECT_EQ(v.update, release("0.5.0"));
  // One second short of a day there is no second check, and the next second brings it: 86,399 + 1
  // = 86,400.
  f.ex.advance(std::chrono::seconds(86'399));
  EXPECT_EQ(f.jobs->updates.size(), 1u);
  f.ex.advance(std::chrono::seconds(1));
  ASSERT_EQ(f.jobs->updates.size(), 2u);
  f.jobs->updates[1].send(release("0.6.0"));
  f.ex.run_ready();
  f.ex.advance(std::chrono::seconds(86'400));
  ASSERT_EQ(f.jobs->updates.size(), 3u);
  // An empty answer means nothing newer was found. It must not wipe the offer of 0.6.0 that is
  // already shown.
  f.jobs->updates[2].send(std::nullopt);
  f.ex.run_ready();
  EXPECT_EQ(v.update, release("0.6.0"));
  // A job that ends without answering changes nothing, and the next comes.
  f.ex.advance(std::chrono::seconds(86'400));
  ASSERT_EQ(f.jobs->updates.size(), 4u);
  { auto gone = std::move(f.jobs->updates[3]); }
  f.ex.run_ready();
  EXPECT_EQ(v.update, release("0.6.0"));
  f.ex.advance(std::chrono::seconds(86'400));
  EXPECT_EQ(f.jobs->updates.size(), 5u);
}

TEST(Tasks, UpdateCheckEndsWhenTheViewIsGone) {
  TaskFixture f;
  f.start_tasks(f.server_settings());
  // The first check is answered so that the task is waiting for the next day when the view goes.
  f.jobs->updates[0].send(std::nullopt);
  f.ex.run_ready();
  f.view.reset();
  f.ex.advance(std::chrono::seconds(86'400));
  // That cycle's check still runs; its answer finds no view and the task ends.
  ASSERT_EQ(f.jobs->updates.size(), 2u);
  f.jobs->updates[1].send(release("0.5.0"));
  f.ex.run_ready();
  // Two more days would have brought further checks if the task still ran, but the count stays at
  // 2.
  f.ex.advance(std::chrono::seconds(86'400 * 2));
  EXPECT_EQ(f.jobs->updates.size(), 2u);
}

// Keeps the callback instead of answering, so the test chooses the moment, even after the view is
// gone.
struct FakePrompter final : Prompter {
  void prompt(Prompt p, std::function<void(std::optional<std::size_t>)> a) override {
    shown.push_back(std::move(p));
    answer = std::move(a);
  }
  std::vector<Prompt> shown;
  std::function<void(std::optional<std::size_t>)> answer;
};

TEST(Tasks, AboutAnswer) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  FakePrompter prompter;
  // The answer is the index of the button: 0 is OK, 1 is Font Licence, and no value means that
  // none was chosen. Only 1 opens the licence.
  for (auto [answer, licences] : std::vector<std::pair<std::optional<std::size_t>, int>>{
           {0, 0}, {std::nullopt, 0}, {1, 1}}) {
    f.window.licences = 0;
    v.ask_about(prompter, Prompt{"velk 0.4.2", "", Prompt::Level::Info, {"OK", "Font Licence"}});
    prompter.answer(answer);
    EXPECT_EQ(f.window.licences, licences);
  }
  v.ask_about(prompter, Prompt{});
  f.view.reset();
  prompter.answer(1);
  // Still the 1 from the last round of the loop: an answer that comes after the view is gone does
  // nothing.
  EXPECT_EQ(f.window.licences, 1);
}

// Two organisations, both registered in #dev with bob.
struct TwoOrgs : TaskFixture {
  AppView* v = nullptr;
  TwoOrgs() {
    v = &start_tasks(signed_in({"acme", "beta"}));
    // Both connections must be registered and in #dev before a test feeds messages to them.
    register_in_dev(0);
    register_in_dev(1);
  }
  // Which thread is whose: the first sign-in's server is the current one.
  std::size_t current_thread() { return net.threads.size() - 1; }
};

TEST(Notifications, KeyAndTitle) {
  TaskFixture one;
  AppView& solo = one.start_tasks(one.signed_in({"acme"}));
  ASSERT_EQ(solo.current_key, "acme");
  // With a single organisation the key still names it, but the title doesn't, because there is
  // nothing to tell apart.
  NotifyRequest r = solo.notification_text(solo.current_key, {"#dev", "bob", "hi", "m1"});
  EXPECT_EQ(r.key, "acme #dev");
  EXPECT_EQ(r.title, "bob");
  // Without an organisation the key is just the conversation, with no leading space.
  EXPECT_EQ(solo.notification_text(std::nullopt, {"#dev", "bob", "hi", "m1"}).key, "#dev");

  TwoOrgs two;
  r = two.v->notification_text(std::string("beta"), {"#dev", "#dev · bob", "hi", "m1"});
  EXPECT_EQ(r.key, "beta #dev");
  // With two organisations the title starts with the name, so that equal channels can be told
  // apart.
  EXPECT_EQ(r.title, "beta · #dev · bob");
}

TEST(Notifications, OnlyWhileGranted) {
  TwoOrgs f;
  // The message names ada, so it counts as a mention and is shown although #dev is not watched.
  for (std::size_t i : {0u, 1u}) f.feed(i, line_event("@msgid=x :bob!u@h PRIVMSG #dev :ada, look"));
  ASSERT_EQ(f.notifier.shown.size(), 2u);
  std::vector<std::string> keys = {f.notifier.shown[0].key, f.notifier.shown[1].key};
  // Sorted because the order of the threads is not the order of the organisations.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"acme #dev", "beta #dev"}));
  f.v->clicks.send({NotifyMessage::Permission{NotifyPermission::Denied}});
  f.ex.run_ready();
  f.feed(0, line_event("@msgid=y :bob!u@h PRIVMSG #dev :ada, again"));
  // The count stays at 2: the third mention arrives after the permission was taken away.
  EXPECT_EQ(f.notifier.shown.size(), 2u);
}

// Both connections' models queue through the switches as they are when a
// message arrives: a plain message in an unwatched channel is not copied.
TEST(Notifications, TheModelsFilterReadsTheSwitchesOfTheMoment) {
  TwoOrgs f;
  for (std::size_t i : {0u, 1u}) f.feed(i, line_event("@msgid=p :bob!u@h PRIVMSG #dev :plain"));
  EXPECT_TRUE(f.notifier.shown.empty());
  EXPECT_TRUE(f.v->chat.notify_filter);
  EXPECT_TRUE(f.v->other_orgs.begin()->second.chat.notify_filter);
  // Switched on after both models exist, and both must notice it without being rebuilt.
  f.v->settings.identity.notifications.set_watched("#dev", true);
  for (std::size_t i : {0u, 1u}) f.feed(i, line_event("@msgid=q :bob!u@h PRIVMSG #dev :watched now"));
  EXPECT_EQ(f.notifier.shown.size(), 2u);
}

TEST(Notifications, PresenceTakesTheBatchConnection) {
  TwoOrgs f;
  const std::string other = f.v->other_orgs.begin()->first;
  // Finds the thread by its host, which is the organisation's name in these settings.
  const std::size_t other_thread = f.net.threads[0]->config.host == other ? 0 : 1;
  // The event itself names no organisation, so the one in the key and the title can only come from
  // the connection that delivered it.
  f.feed(other_thread, NetEvent{NetEvent::Overlap{{"#dev", "bob", {"a.c"}, std::nullopt}}});
  ASSERT_EQ(f.notifier.shown.size(), 1u);
  EXPECT_EQ(f.notifier.shown[0].key, other + " #dev");
  EXPECT_EQ(f.notifier.shown[0].title, other + " · bob is changing your files");
}

TEST(Organisations, SwitchKeepsBothPumps) {
  TwoOrgs f;
  AppView& v = *f.v;
  const std::string first = *v.current_key;
  const std::string other = v.other_orgs.begin()->first;
  const std::uint64_t epoch = v.media.epoch();
  v.switch_organisation("nobody");
  // An unknown name changes nothing, neither the organisation nor the media epoch. A real switch
  // changes both.
  EXPECT_EQ(v.current_key, first);
  EXPECT_EQ(v.media.epoch(), epoch);
  v.switch_organisation(other);
  EXPECT_EQ(v.current_key, other);
  EXPECT_NE(v.media.epoch(), epoch);
  ASSERT_TRUE(v.other_orgs.contains(first));
  // Each message carries the host of its own thread, so the last text in each chat shows whether
  // that connection still feeds the right chat after the switch.
  for (std::size_t i : {0u, 1u}) {
    f.feed(i, line_event(":bob!u@h PRIVMSG #dev :from " + f.net.threads[i]->config.host));
  }
  const auto last_text = [](const chat::Chat& c) { return *c.conversation("#dev")->messages.back().kind.text(); };
  EXPECT_EQ(last_text(v.chat), "from " + other);
  EXPECT_EQ(last_text(v.other_orgs.at(first).chat), "from " + first);
  ASSERT_TRUE(v.org_unread(first));
  EXPECT_FALSE(v.org_unread(first)->current);
  EXPECT_TRUE(v.org_unread(other)->current);
  EXPECT_FALSE(v.org_unread("nobody"));
}

TEST(Organisations, ClickOpensInTheConnectionItNames) {
  TwoOrgs f;
  AppView& v = *f.v;
  const std::string first = *v.current_key;
  const std::string other = v.other_orgs.begin()->first;
  // Both organisations get the same message id, so the id alone can't say where to go: the
  // organisation in the key has to decide.
  f.feed(0, line_event("@msgid=m7 :bob!u@h PRIVMSG #dev :hi"));
  f.feed(1, line_event("@msgid=m7 :bob!u@h PRIVMSG #dev :hi"));
  // A signed-out organisation: only the window comes forward.
  v.chat.current = 0;
  v.on_notify_message({NotifyMessage::Clicked{"gone #dev", std::nullopt}});
  EXPECT_EQ(f.window.activated, 1);
  EXPECT_EQ(v.current_key, first);
  EXPECT_EQ(v.chat.current, 0u) << "nothing opened";
  // The current organisation: no switch.
  v.on_notify_message({NotifyMessage::Clicked{first + " #dev", std::string("m7")}});
  EXPECT_EQ(v.current_key, first);
  EXPECT_EQ(v.highlighted, "m7");
  // Another: switched, opened, revealed.
  v.highlighted.reset();
  // The switch has to come before the conversation is opened, since #dev exists in both
  // organisations.
  v.on_notify_message({NotifyMessage::Clicked{other + " #dev", std::string("m7")}});
  EXPECT_EQ(v.current_key, other);
  EXPECT_EQ(v.chat.conversations[v.chat.current].name, "#dev");
  EXPECT_EQ(v.highlighted, "m7");
  // A bare key names the connection without an organisation: none here.
  v.on_notify_message({NotifyMessage::Clicked{"#dev", std::nullopt}});
  EXPECT_EQ(v.current_key, other);
  // Four clicks were sent and each brought the window forward, including the two that opened
  // nothing.
  EXPECT_EQ(f.window.activated, 4);
}

TEST(Organisations, KeyWithSeveralSpacesSplitsAtTheFirst) {
  TaskFixture f;
  AppView& v = f.start_tasks(f.server_settings());
  f.register_in_dev();
  // The first part names no connection here: nothing opens.
  const std::size_t conversations = v.chat.conversations.size();
  // Splits into "a" and "b c". Splitting at the last space would give "a b" and "c" instead.
  v.on_notify_message({NotifyMessage::Clicked{"a b c", std::nullopt}});
  EXPECT_EQ(v.chat.conversations.size(), conversations);
  // This connection has no organisation, so the bare key belongs to it and the channel opens.
  v.on_notify_message({NotifyMessage::Clicked{"#dev", std::nullopt}});
  EXPECT_EQ(v.chat.conversations[v.chat.current].name, "#dev");
}

TEST(Organisations, SetRealName) {
  TwoOrgs f;
  for (bool only_here : {true, false}) {
    // Each round starts with cleared logs, so the second doesn't count the SETNAME of the first.
    for (auto& t : f.net.threads) t->log.clear(), t->sent();
    for (auto& t : f.net.threads) t->log.clear();
    f.v->set_real_name("Ada L", only_here);
    std::size_t with_setname = 0;
    for (auto& t : f.net.threads) {
      // The comparison adds 1 for each matching line, across all threads.
      for (const std::string& l : t->sent()) with_setname += l.starts_with("SETNAME");
    }
    // One line when only the current connection is renamed, two when both are. A repeated SETNAME
    // on one connection would raise the sum.
    EXPECT_EQ(with_setname, only_here ? 1u : 2u);
  }
}

}  // namespace
}  // namespace velk::desktop
