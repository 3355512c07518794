/*
 * Runs the IRC thread against a scripted server and a fake daemon, from connecting to a clean
 * quit. Events cross from the thread to the test through a manual executor, so they arrive only
 * while wait_for runs it. The steps depend on each other: registration comes before any chat line,
 * the daemon speaks when released, and the handle is dropped last.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <thread>

#include "support/fake_daemon.hpp"
#include "support/scripted_server.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/desktop/net/irc_thread.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace step = core::testing::step;

// Whether a thread of this process is named `name`.
bool has_thread_named(const std::string& name) {
  // Linux lists a process's threads here. One that ends during the walk has no readable name and
  // is skipped.
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string text;
    if (std::getline(comm, text) && text == name) found = true;
  }
  ::closedir(dir);
  return found;
}

TEST(IntegrationNetThread, AgainstTheScriptedServerAndDaemon) {
  irc::testing::ScriptedServer server;
  // The daemon holds its overlap line until release(), so it cannot arrive before the test asks
  // for it.
  core::testing::FakeDaemon daemon(core::testing::DaemonScript{
      step::read_line(), step::wait_release(),
      step::send(R"({"kind":"overlap","channel":"#c","nick":"n","paths":["a"]})"
                 "\n"),
      step::wait_hangup()});
  ManualExecutor ex;
  std::vector<NetEvent> events;
  bool closed = false;
  const auto wait_for = [&](const std::function<bool()>& done) {
    // Runs the executor in slices of 5 ms for up to 5 seconds, then checks once more, as the last
    // slice may have met the condition.
    const auto end = Clock::now() + 5s;
    while (!done() && Clock::now() < end) ex.wait_and_run(5ms);
    return done();
  };
  // Returns the first event of the type. The pointer goes stale once another batch grows the
  // vector.
  const auto find = [&]<class T>() -> const T* {
    for (const auto& e : events) {
      if (const auto* t = e.get<T>()) return t;
    }
    return nullptr;
  };

  irc::Config config = irc::Config::make("127.0.0.1", server.port(), "ada");
  config.tls = false;
  config.caps.insert(config.caps.end(), {"echo-message", "draft/metadata-2"});
  IrcThread thread = start_irc_thread(ex, config, ReconnectPolicy{}, daemon.socket_path());
  EXPECT_EQ(status_line(thread), "connecting…");
  EXPECT_TRUE(has_thread_named("irc"));
  thread.events.start([&](std::vector<NetEvent> batch) { std::move(batch.begin(), batch.end(), std::back_inserter(events)); },
                      [&] { closed = true; });

  auto peer = server.accept();
  ASSERT_TRUE(peer);
  // The server offers neither redaction nor metadata, so both stay false below, although the
  // config asked for metadata.
  peer->register_client("ada", "batch draft/chathistory echo-message draft/read-marker");
  ASSERT_TRUE(wait_for([&] { return find.operator()<NetEvent::Registered>() != nullptr; }));
  EXPECT_TRUE(events.front().get<NetEvent::Connecting>() || events.front().get<NetEvent::Status>());
  const Registration& r = find.operator()<NetEvent::Registered>()->registration;
  EXPECT_EQ(r.nick, "ada");
  EXPECT_TRUE(r.history);
  EXPECT_TRUE(r.echo_message);
  EXPECT_TRUE(r.read_marker);
  EXPECT_FALSE(r.redaction);
  EXPECT_FALSE(r.metadata);
  // The shared status follows the event within the same pass.
  EXPECT_TRUE(wait_for([&] { return status_line(thread) == "connected"; }));

  peer->send_line(":bob!b@h PRIVMSG #c :hello");
  ASSERT_TRUE(wait_for([&] { return find.operator()<NetEvent::Line>() != nullptr; }));
  EXPECT_EQ(find.operator()<NetEvent::Line>()->line.params.back(), "hello");

  ASSERT_TRUE(thread.commands.push(irc::Line::make("PRIVMSG", "#c", "hi there")));
  EXPECT_EQ(peer->read_until("PRIVMSG"), "PRIVMSG #c :hi there");

  daemon.release();
  ASSERT_TRUE(wait_for([&] { return find.operator()<NetEvent::Overlap>() != nullptr; }));
  EXPECT_EQ(find.operator()<NetEvent::Overlap>()->overlap.nick, "n");

  // Dropping the handle quits; the server closes and the events end.
  UiReceiver<NetEvent> receiver = std::move(thread.events);
  { IrcThread gone = std::move(thread); }
  // The receiver was moved out before the handle was dropped, so the end of the events can still
  // be seen.
  const auto quit = peer->read_until("QUIT");
  ASSERT_TRUE(quit);
  EXPECT_EQ(irc::parse_line(*quit), irc::Line::make("QUIT", "closed"));
  // Closing only after QUIT was read proves the thread sent it; the events and the thread must
  // then end.
  peer->close();
  EXPECT_TRUE(wait_for([&] { return closed; }));
  EXPECT_TRUE(wait_for([&] { return !has_thread_named("irc"); }));
}

}  // namespace
}  // namespace velk::desktop
