// The details panel's values for #dev with 200 people, each with a machine
// running three sessions (600 in all), and 100 intents, against the chat
// model's people list of the same channel alone (tools/bench prints the
// ratio).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "alloc_counter.hpp"
#include "app_bench_fixture.hpp"
#include "velk/desktop/view/details.hpp"

namespace {

using namespace bench_app;

// Builds one channel's model once and times two readings of it: the whole details panel and the
// bare people list. Joins and realnames go in through session::handle_line, while working records
// and intents are applied to chat.presence directly. Both benchmarks share the const Org from
// model() and read g_allocations only after it exists, so building it doesn't count.
constexpr int PEOPLE = 200;
constexpr int SESSIONS_EACH = 3;
constexpr int INTENTS = 100;
constexpr std::int64_t NOW = 1'750'000'000;

struct Org {
  chat::Chat chat;
  view::ExpandedKeys expanded{std::string(view::CHANGING_NOW_KEY)};
};

Org organisation() {
  Org org;
  chat::Chat& chat = org.chat;
  chat = session::new_chat();
  chat.clock = [] { return proto::UtcTime::from_unix(NOW); };
  fill(chat, 0);
  for (int i = 0; i < PEOPLE; ++i) {
    const std::string nick = fmt::format("p{}", i);
    const std::string machine = nick + "-laptop";
    // Person and machine join as separate nicks. The 311 WHOIS reply then gives the machine its
    // person's nick as realname: p3-laptop gets p3.
    for (const std::string& who : {nick, machine})
      (void)session::handle_line(chat, joined(fmt::format(":{}!u@h JOIN #dev", who)));
    (void)session::handle_line(chat, joined(fmt::format(":irc 311 ada {} u h * :{}", machine, nick)));
    for (int s = 0; s < SESSIONS_EACH; ++s) {
      // 200 people over 40 modules put five machines on each path: for s0, p0, p40, p80, p120 and
      // p160 all work on src/mod0/file0.cpp.
      chat.presence.apply_working("#dev", machine, chat::WorkRecord{std::nullopt, std::nullopt, fmt::format("s{}", s)},
                                  {fmt::format("src/mod{}/file{}.cpp", i % 40, s)}, s > 0);
    }
    // Each person's key is in the set, so the panel is measured with all of them expanded.
    org.expanded.insert(nick);
  }
  for (int i = 0; i < INTENTS; ++i) {
    chat::Intent intent;
    // Intents go to the even machines, p0 to p198, in the session s0 made above. More than PEOPLE
    // / 2 intents would name machines that never joined.
    intent.nick = fmt::format("p{}-laptop", i * 2);
    intent.session = "s0";
    intent.summary = fmt::format("rework module {}", i);
    // 7 and 40 share no factor, so the source paths pass through all 40 modules before repeating;
    // i = 6 gives 42 % 40 = 2. The docs path is different for each intent.
    intent.paths = {fmt::format("src/mod{}", (i * 7) % 40), fmt::format("docs/mod{}.md", i)};
    intent.expires = NOW + 3600;
    chat.presence.apply_intent("#dev", std::move(intent), NOW);
  }
  return org;
}

const Org& model() {
  static const Org org = organisation();
  return org;
}

void BM_DetailsPanel(benchmark::State& state) {
  const Org& org = model();
  const proto::UtcTime now = proto::UtcTime::from_unix(NOW);
  const Instant at{std::chrono::seconds(NOW)};
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    // details_inputs is called inside the loop, so gathering the inputs is part of the measured
    // cost.
    view::DetailsPanel panel = view::details_panel(org.chat, view::details_inputs(org.chat, "#dev", now),
                                                   org.expanded, std::nullopt, 1200, at);
    benchmark::DoNotOptimize(panel);
  }
  count_allocations(state, before);
  // Comes after count_allocations, so the allocations of this extra people() call stay out of the
  // figure.
  state.counters["people"] = static_cast<double>(org.chat.people("#dev").size());
}
BENCHMARK(BM_DetailsPanel)->Unit(benchmark::kMicrosecond);

void BM_ChatPeople(benchmark::State& state) {
  const Org& org = model();
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    std::vector<chat::Person> people = org.chat.people("#dev");
    benchmark::DoNotOptimize(people);
  }
  count_allocations(state, before);
}
BENCHMARK(BM_ChatPeople)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "DetailsPanel=ChatPeople");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
