// The hover card of each of the 200 people of a busy channel, against the
// chat model's person record of the same nicks.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app_bench_fixture.hpp"
#include "velk/desktop/session/notices.hpp"

namespace {

using namespace bench_app;

constexpr int PEOPLE = 200;

// The fixed clock equals the "now" used in BM_card, so ages do not vary between runs: the sign-on
// time 1749990000 is always 10,000 seconds back. fill with 0 joins the channel without adding
// messages.
chat::Chat busy_channel(std::vector<std::string>& nicks) {
  chat::Chat chat = session::new_chat();
  chat.clock = [] { return proto::UtcTime::from_unix(1'750'000'000); };
  fill(chat, 0);
  for (int i = 0; i < PEOPLE; ++i) {
    // Every fourth nick is a second device of the one before: i = 3 gives "p2-laptop" beside "p2",
    // 50 such nicks in all.
    const std::string nick = i % 4 == 3 ? fmt::format("p{}-laptop", i - 1) : fmt::format("p{}", i);
    nicks.push_back(nick);
    (void)session::handle_line(chat, joined(fmt::format(":{}!u@h JOIN #dev", nick)));
    (void)session::handle_line(chat, joined(fmt::format(":irc 311 ada {} u h * :Person {}", nick, i)));
    (void)session::handle_line(chat, joined(fmt::format(":irc 330 ada {} acct{} :is logged in as", nick, i)));
    (void)session::handle_line(chat, joined(fmt::format(":irc 317 ada {} 30 1749990000 :idle", nick)));
    (void)session::handle_line(chat, joined(fmt::format(":{}!u@h PRIVMSG #dev :hello from {}", nick, i)));
  }
  return chat;
}

// The channel is built outside the timed loop. One iteration covers all 200 nicks, so the reported
// time is for 200 cards, not one.
void BM_card(benchmark::State& state) {
  std::vector<std::string> nicks;
  const chat::Chat chat = busy_channel(nicks);
  const proto::UtcTime now = proto::UtcTime::from_unix(1'750'000'000);
  for (auto _ : state) {
    for (const std::string& n : nicks) benchmark::DoNotOptimize(session::person_card(chat, n, now));
  }
}

void BM_base_card(benchmark::State& state) {
  std::vector<std::string> nicks;
  const chat::Chat chat = busy_channel(nicks);
  for (auto _ : state) {
    for (const std::string& n : nicks) benchmark::DoNotOptimize(chat.person_details(n));
  }
}

BENCHMARK(BM_card)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_base_card)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The pair repeats the names of BM_card and BM_base_card without their prefix; renaming either
  // means changing it here too.
  benchmark::AddCustomContext("velk_pairs", "card=base_card");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
