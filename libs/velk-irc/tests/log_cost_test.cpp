// What the client's trace lines cost when nobody reads them: the lines are
// counted in allocations on the client's thread, with trace off and on.

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/client_session.hpp"
#include "support/scripted_server.hpp"

// GCC takes the free() in the replaced operator delete, once inlined, for a
// mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local bool t_counting = false;
std::atomic<std::size_t> g_counted{0};
}  // namespace

void* operator new(std::size_t size) {
  if (t_counting) g_counted.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace velk::irc {
namespace {

using namespace testing;

constexpr int kLines = 1000;

// Allocations on the client's thread while it sends and receives kLines
// lines each way.
std::size_t traffic_allocations(ClientSession& session, ScriptedPeer& peer) {
  session.thread().call([] {
    g_counted = 0;
    t_counting = true;
  });
  for (int i = 0; i < kLines; ++i) EXPECT_TRUE(session.send(Line::make("PRIVMSG", "#a", "a line of some length")));
  for (int i = 0; i < kLines; ++i) EXPECT_TRUE(peer.read_line());
  std::string burst;
  for (int i = 0; i < kLines; ++i) burst += ":s NOTICE ana :another line of some length\r\n";
  peer.send(burst);
  for (int i = 0; i < kLines; ++i) EXPECT_TRUE(session.receive());
  session.thread().call([] { t_counting = false; });
  return g_counted.load();
}

TEST(IntegrationLogCost, TraceTextsAreBuiltOnlyWhenTraceIsOn) {
  ScriptedServer server;
  ClientSession session;
  auto attempt = session.start(plain_config(server.port()));
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  peer->register_client();
  ASSERT_TRUE(session.adopt(attempt.get()));

  auto on = std::make_shared<spdlog::logger>("velk_irc::client", std::make_shared<spdlog::sinks::null_sink_mt>());
  on->set_level(spdlog::level::trace);
  set_client_logger(on);
  std::size_t traced = traffic_allocations(session, *peer);
  set_client_logger(nullptr);  // no sink, trace off
  std::size_t quiet = traffic_allocations(session, *peer);
  // Each line's log text takes an allocation; a margin of half of them
  // stays for the wake-ups of the tasks, which vary.
  EXPECT_LE(quiet + kLines, traced) << "quiet " << quiet << ", traced " << traced;
}

}  // namespace
}  // namespace velk::irc
