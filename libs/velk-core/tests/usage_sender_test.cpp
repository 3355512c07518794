#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <condition_variable>
#include <regex>
#include <csignal>
#include <stop_token>

#include "support/http_server.hpp"
#include "usage_fixture.hpp"
#include "velk/core/logging.hpp"
#include "velk/core/telemetry/queue.hpp"
#include "velk/core/telemetry/sender.hpp"
#include "velk/proto/json.hpp"

using namespace std::chrono_literals;
using namespace velk::core;
using namespace velk::core::usage_test;
using namespace velk::core::testing;
namespace fs = std::filesystem;
namespace json = velk::proto::json;
using velk::testing::read_text;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

// Collects the telemetry logger's lines at debug level.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), log_(logger(TELEMETRY_TARGET)) {
    sink_->set_pattern("%v");
    old_level_ = log_->level();
    log_->sinks().push_back(sink_);
    log_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    auto& sinks = log_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    log_->set_level(old_level_);
  }
  std::vector<std::string> lines() const {
    auto lines = sink_->last_formatted();
    for (auto& l : lines)
      if (!l.empty() && l.back() == '\n') l.pop_back();
    return lines;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> log_;
  spdlog::level::level_enum old_level_;
};

// A home with a usage client pointed at a server, and the means to run a
// cycle.
struct Home {
  TempDir home;
  std::shared_ptr<UsageClient> client;
  UsageState state;
  std::optional<UsageHttpClient> http;

  explicit Home(const std::string& host, UsageHttpOptions options = {}) {
    auto c = std::const_pointer_cast<UsageClient>(client_on(home.path(), host));
    client = c;
    http = usage_http_client(std::move(options));
    fs::create_directories(dir());
  }
  fs::path dir() const { return home / "telemetry"; }
  fs::path queue() const { return dir() / "queue.jsonl"; }
  void queue_text(const std::string& text) const { write_text(queue(), text); }
  CycleReport cycle() { return run_usage_cycle(*client, state, *http); }
};

json::Value body_of(const HttpRequest& request) {
  auto v = json::parse(request.body);
  EXPECT_TRUE(v) << request.body;
  return v ? *v : json::Value();
}

const json::Array& batch_of(const json::Value& body) { return body.find("batch")->as_array(); }

const std::regex UUID_V4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

}  // namespace

TEST(IntegrationUsageCycle, PostsTheQueueWithTheInstallIdentity) {
  HttpServer server;
  Home h(server.base_url());
  h.queue_text("{\"event\":\"a\",\"distinct_id\":\"old\",\"properties\":{}}\n{\"event\":\"b\"}");
  CycleReport r = h.cycle();
  EXPECT_EQ(r.outcome, CycleOutcome::Sent);
  EXPECT_FALSE(r.identify_sent);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/batch/");  // the headers: usage_http_test
  std::string id = read_text(h.dir() / "install-id");
  EXPECT_TRUE(std::regex_match(id, UUID_V4)) << id;
  EXPECT_EQ(reqs[0].body, R"({"api_key":"phc_test","batch":[{"event":"a","distinct_id":")" + id +
                              R"(","properties":{}},{"event":"b","distinct_id":")" + id + R"("}]})");
  EXPECT_FALSE(fs::exists(h.queue()));
  EXPECT_FALSE(fs::exists(h.dir() / "identified"));
  EXPECT_EQ(std::distance(fs::directory_iterator(h.dir()), fs::directory_iterator()), 1) << "only install-id";
}

TEST(IntegrationUsageCycle, AnnouncesANewAccountOnce) {
  for (int status : {200, 204}) {
    HttpServer server;
    server.set_default_reply({status});
    Home h(server.base_url());
    write_text(h.dir() / "account", " acct-1\n");
    write_text(h.dir() / "identified", "acct-0");
    h.client->capture("app_opened", {});
    CycleReport r = h.cycle();
    EXPECT_EQ(r.outcome, CycleOutcome::Sent);
    EXPECT_TRUE(r.identify_sent);
    std::string install = read_text(h.dir() / "install-id");
    auto batch = batch_of(body_of(server.requests().at(0)));
    ASSERT_EQ(batch.size(), 2u);
    std::string first = json::to_string(batch[0]);
    EXPECT_EQ(first.substr(0, first.find(",\"timestamp\"")),
              R"({"event":"$identify","distinct_id":"acct-1","properties":{"$anon_distinct_id":")" + install + "\"}");
    EXPECT_EQ(batch[1].find("distinct_id")->as_string(), "acct-1");
    EXPECT_EQ(read_text(h.dir() / "identified"), "acct-1");

    h.client->capture("app_opened", {});
    r = h.cycle();
    EXPECT_EQ(r.outcome, CycleOutcome::Sent);
    EXPECT_FALSE(r.identify_sent);
    EXPECT_EQ(batch_of(body_of(server.requests().at(1))).size(), 1u);
  }
}

TEST(IntegrationUsageCycle, FailedStatusDropsTheBatchAndLogs) {
  for (int status : {302, 404, 500}) {
    HttpServer server;
    server.set_default_reply({status});
    Home h(server.base_url());
    write_text(h.dir() / "account", "acct-1");
    h.client->capture("app_opened", {});
    LogCapture log;
    CycleReport r = h.cycle();
    EXPECT_EQ(r.outcome, CycleOutcome::Dropped) << status;
    EXPECT_FALSE(fs::exists(h.dir() / "identified")) << status;
    EXPECT_FALSE(fs::exists(h.queue()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"dropped analytics events: the service answered " +
                                                    std::to_string(status)});
  }
}

TEST(IntegrationUsageCycle, ReadsLinesOneByOne) {
  HttpServer server;
  Home h(server.base_url());
  h.queue_text("{\"event\":\"a\"}\r\n\n{\"event\":\"\xff\"}\r\nnot json\n[1]\n{\"event\":\"b\"} x\n{\"event\":\"c\"}\r\n");
  CycleReport r = h.cycle();
  EXPECT_EQ(r.outcome, CycleOutcome::Sent);
  auto batch = batch_of(body_of(server.requests().at(0)));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].find("event")->as_string(), "a");
  EXPECT_EQ(batch[1].find("event")->as_string(), "c");
}

TEST(IntegrationUsageCycle, WhenNothingIsSent) {
  HttpServer server;
  {
    Home h(server.base_url());  // only invalid lines: the queue is gone
    h.queue_text("nope\n\xff\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::NothingToSend);
    EXPECT_FALSE(fs::exists(h.queue()));
  }
  {
    Home h(server.base_url());  // opted out: the queue stays
    h.queue_text("{}\n");
    h.state.set_opt_out(true);
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::OptedOut);
    EXPECT_EQ(read_text(h.queue()), "{}\n");
    h.state.set_opt_out(false);
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Sent);
  }
  {
    Home h(server.base_url());  // no queue: nothing at all
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::NoQueue);
    EXPECT_TRUE(fs::is_empty(h.dir()));
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IntegrationUsageCycle, WatchedConfigTurnsSendingOff) {
  HttpServer server;
  for (const char* config : {"telemetry = false\n[server]\nhost = \"irc.example.com\"\n", "not toml ["}) {
    Home h(server.base_url());
    h.client->home = h.home.path();
    write_text(h.home / "config.toml", config);
    h.queue_text("{}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::ConfigOff);
    EXPECT_FALSE(fs::exists(h.queue()));
  }
  {
    Home h(server.base_url());  // a preference was given: config.toml isn't read
    write_text(h.home / "config.toml", "not toml [");
    h.queue_text("{}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Sent);
  }
  {
    Home h(server.base_url());  // watched, and on
    h.client->home = h.home.path();
    write_text(h.home / "config.toml", std::string("telemetry = true\n") + VALID_CONFIG);
    h.queue_text("{}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Sent);
  }
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(IntegrationUsageCycle, AccountWithoutInstallIdentityIsNotMarkedIdentified) {
  HttpServer server;
  Home h(server.base_url());
  fs::create_directory(h.dir() / "install-id");
  write_text(h.dir() / "account", "acct-1");
  h.queue_text("{\"event\":\"a\"}\n");
  CycleReport r = h.cycle();
  EXPECT_EQ(r.outcome, CycleOutcome::Sent);
  EXPECT_FALSE(r.identify_sent);
  auto batch = batch_of(body_of(server.requests().at(0)));
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].find("distinct_id")->as_string(), "acct-1");
  EXPECT_FALSE(fs::exists(h.dir() / "identified"));
}

TEST(IntegrationUsageCycle, BlankInstallIdIsRepaired) {
  for (const char* broken : {" \n", "\xff\xfe"}) {
    HttpServer server;
    Home h(server.base_url());
    write_text(h.dir() / "install-id", broken);
    h.queue_text("{\"event\":\"a\"}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Sent);
    std::string id = read_text(h.dir() / "install-id");
    EXPECT_TRUE(std::regex_match(id, UUID_V4)) << id;
    EXPECT_EQ(batch_of(body_of(server.requests().at(0)))[0].find("distinct_id")->as_string(), id);
  }
}

TEST(IntegrationUsageCycle, WithoutAnyIdentityTheQueueStays) {
  HttpServer server;
  Home h(server.base_url());
  fs::create_directory(h.dir() / "install-id");
  h.queue_text("{\"event\":\"a\"}\n");
  EXPECT_EQ(h.cycle().outcome, CycleOutcome::NoIdentity);
  EXPECT_EQ(read_text(h.queue()), "{\"event\":\"a\"}\n");
  EXPECT_EQ(server.connections(), 0u);
}

TEST(IntegrationUsageCycle, TransportFailuresAreLoggedAsDropped) {
  {
    HttpServer server({.mode = ConnectionMode::NeverAnswer});
    Home h(server.base_url(), {.timeout = 200ms});
    h.queue_text("{}\n");
    LogCapture log;
    CycleReport r = h.cycle();
    EXPECT_EQ(r.outcome, CycleOutcome::Dropped);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "dropped analytics events: " + r.error);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
  }
  {
    Home h("http://192.0.2.1:9");  // documentation address, never contacted
    h.queue_text("{}\n");
    LogCapture log;
    CycleReport r = h.cycle();
    EXPECT_EQ(r.outcome, CycleOutcome::Dropped);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"dropped analytics events: plain HTTP is refused except to a loopback host"});
  }
}

TEST(IntegrationUsageCycle, TlsDeliversOnlyWithTheTrustedCa) {
  TempDir certs;
  TestCa ca = TestCa::generate();
  ca.write_ca_file(certs / "ca.pem");
  HttpServer server({.tls = ca});
  {
    Home h(server.base_url(), {.ca_file = certs / "ca.pem"});
    h.queue_text("{}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Sent);
  }
  {
    Home h(server.base_url());
    h.queue_text("{}\n");
    EXPECT_EQ(h.cycle().outcome, CycleOutcome::Dropped);
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

namespace {

// Runs the real thread "analytics" until the end of the scope.
class RunningSender {
 public:
  RunningSender(std::shared_ptr<const UsageClient> client, const UsageState& state, SenderOptions options) {
    auto done = std::make_shared<std::promise<void>>();
    exited_ = done->get_future();
    options.state = &state;
    options.stop = stop_.get_token();
    options.on_exit = [done] { done->set_value(); };
    started_ = start_usage_sender(std::move(client), std::move(options));
  }
  ~RunningSender() {
    stop_.request_stop();
    if (started_) exited_.wait();
  }
  bool started() const { return started_; }

 private:
  std::stop_source stop_;
  std::future<void> exited_;
  bool started_ = false;
};

// The /proc folder of this process's thread of that name.
std::optional<fs::path> thread_named(const std::string& name) {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return task.path();
  }
  return std::nullopt;
}

// Whether the thread blocks SIGPIPE (SigBlk of its status).
bool blocks_sigpipe(const fs::path& task) {
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGPIPE - 1)) & 1;
  return false;
}

}  // namespace

namespace {

// Time that moves only when the test says so; sleepers wake as it passes.
class ManualClock final : public SenderClock {
 public:
  std::chrono::steady_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool sleep_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++sleeps_;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    return !stop.stop_requested();
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
    changed_.notify_all();
  }
  // Waits until the loop went to sleep `count` times.
  bool wait_for_sleeps(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return sleeps_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::chrono::steady_clock::time_point now_{};
  int sleeps_ = 0;
};

}  // namespace

TEST(IntegrationUsageSender, SendsAtOnceAndThenEveryPeriod) {
  HttpServer server;
  Home h(server.base_url());
  h.client->capture("app_opened", {});
  ManualClock clock;
  RunningSender sender(h.client, h.state, {.clock = &clock});
  ASSERT_TRUE(sender.started());
  ASSERT_TRUE(server.wait_for_requests(1, 5s)) << "the first cycle runs at once";
  auto task = thread_named("analytics");
  ASSERT_TRUE(task);
  EXPECT_TRUE(blocks_sigpipe(*task));

  h.client->capture("app_opened", {});
  ASSERT_TRUE(clock.wait_for_sleeps(2));
  clock.advance(USAGE_PERIOD - 1ms);
  ASSERT_TRUE(clock.wait_for_sleeps(2));
  EXPECT_EQ(server.requests().size(), 1u);
  clock.advance(1ms);
  ASSERT_TRUE(server.wait_for_requests(2, 5s)) << "the next one a period later";
}

TEST(IntegrationUsageSender, CyclesNeverOverlap) {
  HttpServer server;
  server.set_default_reply({200, "", {}, 120ms});
  Home h(server.base_url());
  RunningSender sender(h.client, h.state, {.period = 30ms});
  for (int i = 0; i < 4; ++i) {
    h.client->capture("e", {});
    ASSERT_TRUE(server.wait_for_requests(static_cast<std::size_t>(i + 1), 5s));
  }
  EXPECT_EQ(server.max_in_flight(), 1u);
}

TEST(IntegrationUsageSender, NoClientNoThread) {
  UsageState state;
  RunningSender sender(nullptr, state, {});
  EXPECT_FALSE(sender.started());
}

TEST(IntegrationUsageSender, PeerClosingMidBatchDoesNotKillTheProcess) {
  TempDir certs;
  TestCa ca = TestCa::generate();
  ca.write_ca_file(certs / "ca.pem");
  for (bool tls : {false, true}) {
    HttpServerOptions options{.mode = ConnectionMode::CloseAfterBytes, .close_after_bytes = 2048};
    if (tls) options.tls = ca;
    HttpServer server(std::move(options));
    Home h(server.base_url());
    // About 512 KiB of queue, in one batch.
    std::string line = "{\"event\":\"e\",\"pad\":\"" + std::string(1000, 'x') + "\"}\n";
    std::string queue;
    while (queue.size() < QUEUE_BOUND) queue += line;
    h.queue_text(queue);
    LogCapture log;
    {
      RunningSender sender(h.client, h.state, {.period = 10s, .http = {.ca_file = certs / "ca.pem"}});
      ASSERT_TRUE(server.wait_for_connections(1, 5s));
      for (int i = 0; i < 500 && log.lines().empty(); ++i) std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(log.lines().size(), 1u) << tls;
    EXPECT_EQ(log.lines()[0].find("dropped analytics events: "), 0u) << log.lines()[0];
  }
}

namespace {

// Virtual time: sleeping moves the clock to the deadline at once.
class FakeClock final : public SenderClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  bool sleep_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) override {
    if (stop.stop_requested()) return false;
    now_ = std::max(now_, deadline);
    return true;
  }
  void advance(std::chrono::milliseconds d) { now_ += d; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace

TEST(UsageSenderLoop, MissedTicksGiveOneCycleNotABurst) {
  FakeClock clock;
  std::stop_source stop;
  std::vector<std::chrono::milliseconds> at;
  auto ms = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()); };
  run_every(clock, 300ms, stop.get_token(), [&] {
    at.push_back(ms());
    if (at.size() == 2) clock.advance(1000ms);  // a suspend during the second cycle
    if (at.size() == 4) stop.request_stop();
  });
  EXPECT_EQ(at, (std::vector<std::chrono::milliseconds>{0ms, 300ms, 1600ms, 1900ms}));
}
