// What the chat model keeps per message: 10 conversations of 2000 messages
// each, fed as history batches, against the same texts in a vector of strings
// (tools/bench prints the ratio of the bytes each keeps).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "chat_bench_model.hpp"
#include "velk/chat/chat.hpp"
#include "velk/irc/line.hpp"

// Live heap bytes of the program, as malloc sizes them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Measures heap bytes kept rather than time. The replaced global operators keep g_live up to date,
// and each benchmark takes the difference of two readings around the data it builds. The second
// reading must come while that data is still alive and after temporaries are freed. Both results
// are divided by kMessages, so they compare per message.
std::atomic<std::int64_t> g_live{0};
}  // namespace

void* operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, not the requested one, because delete can ask malloc for the
  // same figure again. Relaxed order is enough for a plain sum that guards no other data.
  g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
// The array and sized forms forward to the two plain operators, so a block is counted once on each
// side.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free, while the block is still valid.
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

using velk::chat::Chat;
using velk::irc::Line;
using velk::proto::UtcTime;

constexpr int kConversations = 10;
constexpr int kPerConversation = 2000;
constexpr int kMessages = kConversations * kPerConversation;
constexpr std::int64_t kBase = 1'772'357'400;  // 2026-03-01T09:30:00Z

// Each conversation's history batch, opener and closer included.
std::vector<Line> history_lines() {
  std::vector<Line> out;
  // One opener and one closer per conversation: 20000 + 2 * 10 = 20020 lines.
  out.reserve(kMessages + 2 * kConversations);
  for (int c = 0; c < kConversations; ++c) {
    out.push_back(*velk::irc::parse_line(fmt::format(":irc.example BATCH +h{} chathistory #c{}", c, c)));
    for (int k = 0; k < kPerConversation; ++k) {
      // Numbers messages across all conversations, so c = 3, k = 5 gives 6005. Ids stay unique,
      // and the texts are the same bench_text(0) to bench_text(19999) that BM_StringsBytes20000
      // stores.
      const int i = c * kPerConversation + k;
      const std::string sender = fmt::format("user{}", i % 20);
      out.push_back(*velk::irc::parse_line(fmt::format(
          "@batch=h{};time={};msgid=m{};account={} :{}!u@host PRIVMSG #c{} :{}", c,
          format_rfc3339_millis(UtcTime::from_unix(kBase - kPerConversation + k)), i, sender, sender, c, bench_text(i))));
    }
    out.push_back(*velk::irc::parse_line(fmt::format(":irc.example BATCH -h{}", c)));
  }
  return out;
}

void report(benchmark::State& state, std::int64_t bytes) {
  state.counters["bytes_per_message"] = static_cast<double>(bytes) / kMessages;
}

void BM_StringsBytes20000(benchmark::State& state) {
  std::int64_t kept = 0;
  for (auto _ : state) {
    const std::int64_t before = g_live.load();
    std::vector<std::string> texts;
    // Reserving the exact count keeps spare capacity from vector growth out of the result.
    texts.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) texts.push_back(bench_text(i));
    kept = g_live.load() - before;
    benchmark::DoNotOptimize(texts.data());
  }
  report(state, kept);
}
// Each pass overwrites kept, so the counter shows the last of the three.
BENCHMARK(BM_StringsBytes20000)->Iterations(3);

void BM_ModelBytes20000(benchmark::State& state) {
  std::int64_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Chat chat = registered_bench_chat(kBase);
    // Conversations are created before the first reading, so their empty records are not charged
    // to the messages.
    for (int c = 0; c < kConversations; ++c)
      chat.ensure_conversation(fmt::format("#c{}", c), velk::chat::ConversationKind::Channel);
    // The lines are parsed, consumed and freed between the two readings.
    const std::int64_t before = g_live.load();
    std::vector<Line> lines = history_lines();
    state.ResumeTiming();
    // Moving lets the model take over a line's buffers; what it leaves behind goes with the swap
    // below.
    for (Line& l : lines) benchmark::DoNotOptimize(chat.handle_line(std::move(l)));
    state.PauseTiming();
    // Assigning {} would keep the vector's block: swap it away.
    std::vector<Line>().swap(lines);
    const std::int64_t after = g_live.load();
    std::size_t held = 0;
    for (const auto& c : chat.conversations) held += c.messages.size();
    // The per-message figure divides by kMessages, so it only holds if all 20000 messages are
    // still in the model.
    if (held != kMessages) {
      state.SkipWithError("history not held");
      break;
    }
    kept = after - before;
    state.ResumeTiming();
  }
  report(state, kept);
}
BENCHMARK(BM_ModelBytes20000)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Uses the key velk_byte_pairs, as the pair is compared by bytes and not by time.
  benchmark::AddCustomContext("velk_byte_pairs", "ModelBytes20000=StringsBytes20000");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
