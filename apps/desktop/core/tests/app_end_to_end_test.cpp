#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app_fixture.hpp"
#include "support/scripted_server.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;

bool has(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(IntegrationAppView, JoinsReceivesSendsAndQuitsThroughARealThread) {
  irc::testing::ScriptedIrcd ircd(irc::testing::ScriptedIrcd::Options{.nick = "ada"});
  testing::AppFixture f;
  std::unique_ptr<NetFactory> real = irc_thread_factory();
  DesktopSettings settings = f.server_settings();
  settings.identity.server->port = ircd.port();
  std::shared_ptr<AppView> view =
      AppView::create(AppPorts{f.ex, *real, system_clock(), &f.sink, &f.clipboard, f.store, chat::utc_day}, settings,
                      std::nullopt);
  const auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) f.ex.wait_and_run(5ms);
    return done();
  };
  ASSERT_TRUE(until([&] { return view->chat.connection.is_registered(); }));
  EXPECT_EQ(view->composer->placeholder(), "Pick a channel");

  view->open("#dev");
  ASSERT_TRUE(until([&] { return has(ircd.received("JOIN"), "JOIN #dev"); }));
  ASSERT_TRUE(until([&] {
    const chat::Conversation* c = view->chat.conversation("#dev");
    return c && c->joined;
  }));
  f.sink.updates.clear();
  ircd.send(":bob!b@h PRIVMSG #dev :hello ada");
  ASSERT_TRUE(until([&] { return !view->rows().empty(); }));
  ASSERT_FALSE(f.sink.updates.empty());
  EXPECT_TRUE(std::holds_alternative<ListUpdate::Splice>(f.sink.updates.back().value));

  view->composer->set_text("hi");
  view->composer->submit();
  ASSERT_TRUE(until([&] {
    for (const std::string& l : ircd.received("PRIVMSG")) {
      if (l.ends_with("PRIVMSG #dev hi") || l.ends_with("PRIVMSG #dev :hi")) return true;
    }
    return false;
  }));

  view.reset();
  EXPECT_TRUE(until([&] { return !ircd.received("QUIT").empty(); }));
}

}  // namespace
}  // namespace velk::desktop
