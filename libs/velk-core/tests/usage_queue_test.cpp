/*
 * Captures events through a client on a temporary home and reads back the files it leaves under
 * `telemetry`. The queue is compared as text, one JSON object a line, so key order and spacing
 * count as part of the format. Other tests cover the size bound, a missing or blocked directory,
 * several writers at once, and the stored version that decides whether an update is reported.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "usage_fixture.hpp"
#include "velk/core/telemetry/queue.hpp"
#include "velk/proto/json.hpp"

using namespace velk::core;
using namespace velk::core::usage_test;
namespace fs = std::filesystem;
namespace json = velk::proto::json;
using velk::testing::read_text;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

// Splits at newlines and drops them; empty text gives no lines. A last line without its newline is
// left out of the result and fails the test.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "the queue ends in a partial line";
  return out;
}

const std::regex TIMESTAMP(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

}  // namespace

TEST(UsageQueue, AppOpenedLineBytes) {
  TempDir home;
  auto client = client_on(home.path());
  client->capture("app_opened", {});
  auto lines = lines_of(read_text(home / "telemetry" / "queue.jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  const std::string head =
      R"({"event":"app_opened","properties":{"client":"desktop","version":"0.4.2","os":"linux","dev":false,)"
      R"("$lib":"velk"},"timestamp":")";
  ASSERT_EQ(lines[0].substr(0, head.size()), head);
  std::string rest = lines[0].substr(head.size());
  // 24 characters of timestamp and the closing `"}`.
  ASSERT_EQ(rest.size(), 26u) << rest;
  EXPECT_TRUE(std::regex_match(rest.substr(0, 24), TIMESTAMP)) << rest;
  EXPECT_EQ(rest.substr(24), "\"}");
}

TEST(UsageQueue, TimestampTruncatesMilliseconds) {
  using namespace std::chrono;
  // 999'900us is 999.9 ms: rounding would carry into the next second and give 09:30:01.000, where
  // cutting off gives .999.
  sys_time<nanoseconds> t = sys_days{2025y / 6 / 1} + 9h + 30min + 999'900us;
  EXPECT_EQ(usage_timestamp(time_point_cast<system_clock::duration>(t)), "2025-06-01T09:30:00.999Z");
  EXPECT_EQ(usage_timestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

TEST(UsageQueue, MergeKeepsExistingKeysInPlace) {
  TempDir home;
  // The client's own values win over the event's, so `dev` turns false and `$lib` turns to `velk`,
  // but both stay where the event put them. The keys it lacked follow at the end.
  client_on(home.path())->capture("custom", {{"dev", json::Value(true)}, {"x", json::Value("y")},
                                             {"$lib", json::Value("other")}});
  auto lines = lines_of(read_text(home / "telemetry" / "queue.jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(",\"timestamp\"")),
            R"({"event":"custom","properties":{"dev":false,"x":"y","$lib":"velk","client":"desktop",)"
            R"("version":"0.4.2","os":"linux"})");
}

TEST(UsageQueue, BoundOnTheFileSize) {
  // The size is compared before the new line is added: one byte under the bound still takes a
  // whole line and may end above it, while a file at the bound takes nothing.
  for (auto [size, grows] : {std::pair{QUEUE_BOUND - 1, true}, std::pair{QUEUE_BOUND, false}}) {
    TempDir home;
    fs::create_directories(home / "telemetry");
    fs::path queue = home / "telemetry" / "queue.jsonl";
    int fd = ::open(queue.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extends the empty file to the wanted size without writing its content.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    client_on(home.path())->capture("app_opened", {});
    EXPECT_EQ(fs::file_size(queue) > size, grows) << size;
  }
}

TEST(UsageQueue, DirectoryMadeAgainAndRegularFileDropsSilently) {
  TempDir home;
  auto client = client_on(home.path());
  client->capture("a", {});
  fs::remove_all(home / "telemetry");
  client->capture("b", {});
  // Only "b" is left, since "a" went with the removed directory.
  EXPECT_EQ(lines_of(read_text(home / "telemetry" / "queue.jsonl")).size(), 1u);
  EXPECT_EQ((fs::status(home / "telemetry").permissions() & fs::perms::all), fs::perms::owner_all);

  fs::remove_all(home / "telemetry");
  // With a file in the directory's place, capture has to lose the event without throwing or
  // replacing the file.
  write_text(home / "telemetry", "not a directory");
  client->capture("c", {});
  EXPECT_EQ(read_text(home / "telemetry"), "not a directory");
}

TEST(UsageQueue, ConcurrentWritersKeepWholeLines) {
  // 4,000 lines would pass the queue bound, so a taker renames the queue
  // away meanwhile, as the sender does: every line lands whole in one file.
  TempDir home;
  auto client = client_on(home.path());
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) client->capture("feature_used", {{"feature", json::Value("dm")}});
      --running;
    });
  std::vector<fs::path> taken;
  while (running > 0) {
    fs::path to = home / ("taken-" + std::to_string(taken.size()));
    std::error_code ec;
    // Fails when no queue exists at that moment; the name is then used again on the next turn.
    fs::rename(home / "telemetry" / "queue.jsonl", to, ec);
    if (!ec) taken.push_back(to);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // A writer that opened the queue before a rename can still be adding to the taken file, so
  // reading waits until every writer has ended.
  for (auto& t : threads) t.join();
  taken.push_back(home / "telemetry" / "queue.jsonl");
  std::size_t count = 0;
  for (const fs::path& file : taken) {
    if (!fs::exists(file)) continue;
    for (const std::string& line : lines_of(read_text(file))) {
      auto v = json::parse(line);
      ASSERT_TRUE(v && v->is_object()) << line;
      ++count;
    }
  }
  EXPECT_EQ(count, 4000u);
}

TEST(UsageQueue, AppOpenedAndUpdateInstalled) {
  struct Case {
    std::optional<std::string> previous;
    bool update;
  };
  // No stored version, or a blank one, counts as no earlier run, and an equal one as no update.
  // Only 0.4.1 gives a second event, and its `from` shows that the newline was trimmed. In each
  // case the file ends up holding the current version without a newline.
  for (const Case& c : {Case{std::nullopt, false}, Case{" \n", false}, Case{"0.4.1\n", true}, Case{"0.4.2", false}}) {
    TempDir home;
    fs::path version = home / "telemetry" / "version-desktop";
    if (c.previous) {
      fs::create_directories(home / "telemetry");
      write_text(version, *c.previous);
    }
    capture_app_opened(client_on(home.path()));
    auto lines = lines_of(read_text(home / "telemetry" / "queue.jsonl"));
    ASSERT_EQ(lines.size(), c.update ? 2u : 1u);
    EXPECT_EQ(lines[0].find(R"({"event":"app_opened",)"), 0u);
    if (c.update) {
      EXPECT_EQ(lines[1].find(R"({"event":"update_installed","properties":{"from":"0.4.1","to":"0.4.2","client")"),
                0u)
          << lines[1];
    }
    EXPECT_EQ(read_text(version), "0.4.2");
  }
}

// A null client stands for counting switched off, and not even the directory may appear.
TEST(UsageQueue, NothingWrittenWithCountingOff) {
  TempDir home;
  capture_app_opened(nullptr);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(UsageQueue, TargetFeature) {
  // `#dm-` is matched without regard to case, but `&dm-x` is not taken for it.
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"#dm-x", 0}, {"#DM-x", 0}, {"#x", std::nullopt}, {"&x", std::nullopt},
      {"a/b", 4},   {"bob", 0},   {"&dm-x", std::nullopt},
  };
  for (auto [target, feature] : cases) EXPECT_EQ(target_feature(target), feature) << target;
}
