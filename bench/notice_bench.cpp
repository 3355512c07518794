// 1,000 new messages through the window's notification path with a counting
// notifier, against the notice decision alone on the same messages.

#include <benchmark/benchmark.h>

#include <deque>

#include "app_bench_fixture.hpp"
#include "velk/desktop/session/notices.hpp"

namespace {

using namespace bench_app;

// The number of messages put through the session to make the batch that both benchmarks then
// reuse.
constexpr int MESSAGES = 1000;

// Stands in for the desktop's notifier: it shows nothing and counts the requests. DoNotOptimize
// keeps the building of each request in the measurement.
struct CountingNotifier final : Notifier {
  void show(const NotifySender&, NotifyRequest request) override { benchmark::DoNotOptimize(request), ++shown; }
  std::size_t shown = 0;
};

std::deque<chat::Notification> mentions() {
  chat::Chat chat = session::new_chat();
  fill(chat, 0);
  std::deque<chat::Notification> out;
  for (int i = 0; i < MESSAGES; ++i) {
    irc::Line l = privmsg(i);
    // Starts the text with "ada", the nick both benchmarks pass as the user's own, so that the
    // message mentions the user.
    l.params.back() = "ada, message number " + std::to_string(i);
    (void)session::handle_line(chat, std::move(l));
  }
  // The chat ends with this function, so its queued notifications are moved out first.
  for (chat::Notification& n : chat.notifications) out.push_back(std::move(n));
  return out;
}

void BM_notify(benchmark::State& state) {
  velk::testing::TempDir home;
  ManualExecutor ex;
  QuietNet net;
  // The ports hold the addresses of sink and notifier. Both are declared before the view and so
  // outlive it.
  ViewSink sink;
  CountingNotifier notifier;
  DesktopSettings s;
  s.home = home.path();
  s.user = "ada";
  s.identity.nick = "ada";
  s.identity.server = proto::Server{"127.0.0.1", 6667, false, std::nullopt};
  AppPorts ports{ex, net, system_clock(), &sink, nullptr,
                 std::make_shared<core::FileSecrets>(home.path() / "secrets.toml"), chat::utc_day};
  ports.notifier = &notifier;
  auto view = AppView::create(std::move(ports), s, std::nullopt);
  // Runs the work queued by creating the view now, so the first timed call does not pay for it.
  ex.run_ready();
  const std::deque<chat::Notification> batch = mentions();
  for (auto _ : state) view->notify_messages(std::nullopt, batch, "ada");
  // Averages the requests per iteration; it reads 1000 when each of a thousand messages is shown.
  state.counters["shown"] = static_cast<double>(notifier.shown) / static_cast<double>(state.iterations());
}

// Makes only the decision for each message, with default preferences and no window or notifier
// involved.
void BM_base_notify(benchmark::State& state) {
  const std::deque<chat::Notification> batch = mentions();
  const Prefs prefs;
  for (auto _ : state) {
    for (const chat::Notification& n : batch)
      benchmark::DoNotOptimize(session::message_notice(n.conversation, n.message, "ada", prefs, {}));
  }
}

BENCHMARK(BM_notify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_base_notify)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "notify=base_notify");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
