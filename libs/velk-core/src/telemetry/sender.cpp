/*
 * Delivers queued usage events to the analytics service from a detached background thread.
 * start_usage_sender launches the thread, which calls run_usage_cycle once per period until the
 * stop token fires. A cycle checks the opt-out state and the config, settles an identity, takes
 * the queue file by renaming it and posts its lines as one batch. The taken file is deleted before
 * the post, so a failed post loses its events. What must last between cycles is kept in files in
 * the client's directory.
 */
#include "velk/core/telemetry/sender.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "velk/core/logging.hpp"
#include "velk/core/machine.hpp"
#include "velk/core/paths.hpp"
#include "velk/core/telemetry/queue.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::core {
namespace fs = std::filesystem;
namespace json = proto::json;

namespace {

// The queued lines that read as JSON objects, in file order.
std::vector<json::Object> queued_objects(std::string_view text) {
  // Bad lines are skipped one by one, so a damaged line costs only itself. Of the lines {} and 7,
  // the second parses but is no object and is left out.
  std::vector<json::Object> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || !proto::unicode::is_valid_utf8(line)) continue;
    auto value = json::parse(line);
    if (!value || !value->is_object()) continue;
    out.push_back(std::move(value->as_object()));
  }
  return out;
}

class SteadyClock final : public SenderClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  bool sleep_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) override {
    // Nothing ever notifies this condition variable and the predicate stays false, so the wait
    // ends only at the deadline or when the stop token fires.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

std::optional<std::string> usage_install_id(const fs::path& dir) {
  if (!create_private_dirs(dir)) return std::nullopt;
  fs::path path = dir / "install-id";
  if (auto id = read_or_create_uuid_file(path)) return id;
  // A blank or unreadable identity (a crash between creating and writing
  // it) would otherwise stay unusable for good.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto fresh = new_uuid_v4();
  if (!fresh || !write_file_atomically(path, *fresh)) return std::nullopt;
  // Reads the file back instead of returning fresh, so the id handed out is the one the file
  // holds.
  return read_or_create_uuid_file(path);
}

CycleReport run_usage_cycle(const UsageClient& client, const UsageState& state, UsageHttpClient& http) {
  CycleReport report;
  std::error_code ec;
  if (state.opted_out()) {
    report.outcome = CycleOutcome::OptedOut;
    return report;
  }
  fs::path queue = client.dir / "queue.jsonl";
  if (client.home) {
    auto config = load_config_for_usage(*client.home);
    // A config that cannot be read or parsed counts as off, just like telemetry = false. Either
    // way the waiting events are deleted, not kept for later.
    if (!config || (*config && (*config)->telemetry == false)) {
      fs::remove(queue, ec);
      report.outcome = CycleOutcome::ConfigOff;
      return report;
    }
  }
  if (!fs::exists(fs::symlink_status(queue, ec))) return report;

  // The identity is settled before the queue is taken, so that without one
  // the queue stays for a later cycle.
  std::optional<std::string> install = usage_install_id(client.dir);
  std::optional<std::string> account = read_trimmed_file(client.dir / "account");
  // Also due when no account was ever recorded as identified, since an empty optional differs from
  // a set one.
  bool due = account && read_trimmed_file(client.dir / "identified") != account;
  const std::optional<std::string>& identity = account ? account : install;
  if (!identity) {
    report.outcome = CycleOutcome::NoIdentity;
    return report;
  }

  // Of two processes racing for the queue, one rename succeeds and the other fails and returns.
  // The process id keeps their taken files apart.
  fs::path taken = client.dir / fmt::format("sending-{}.jsonl", ::getpid());
  fs::rename(queue, taken, ec);
  if (ec) return report;
  auto bytes = read_file_bytes(taken);
  fs::remove(taken, ec);

  json::Array batch;
  // Linking the two ids needs both, so without an install id this waits for a later cycle while
  // the events still go out under the account.
  if (due && install) {
    batch.emplace_back(json::Object{{"event", json::Value("$identify")},
                                    {"distinct_id", json::Value(*account)},
                                    {"properties", json::Object{{"$anon_distinct_id", json::Value(*install)}}},
                                    {"timestamp", json::Value(usage_timestamp())}});
    report.identify_sent = true;
  }
  if (bytes && *bytes) {
    for (json::Object& event : queued_objects(**bytes)) {
      // Replaces an id already stored in the line, so older events also go out under the identity
      // held now.
      insert_or_replace(event, "distinct_id", json::Value(*identity));
      batch.emplace_back(std::move(event));
      ++report.events;
    }
  }
  if (batch.empty()) {
    report.outcome = CycleOutcome::NothingToSend;
    return report;
  }

  std::string body =
      json::to_string(json::Object{{"api_key", json::Value(client.key)}, {"batch", json::Value(std::move(batch))}});
  auto status = http.post_json(client.host + "/batch/", body);
  bool ok = status && *status >= 200 && *status <= 299;
  if (!ok) {
    report.error = status ? fmt::format("the service answered {}", *status) : std::move(status.error());
    logger(TELEMETRY_TARGET)->debug("dropped analytics events: {}", report.error);
    report.outcome = CycleOutcome::Dropped;
    return report;
  }
  // Recorded only after a 2xx answer, so a dropped $identify is sent again. If this write fails,
  // the next cycle merely repeats it.
  if (report.identify_sent) (void)write_file_atomically(client.dir / "identified", *account);
  report.outcome = CycleOutcome::Sent;
  return report;
}

SenderClock& steady_sender_clock() {
  // Never deleted, so the detached thread can still use it while static destructors run.
  static SteadyClock* clock = new SteadyClock;
  return *clock;
}

// The first cycle runs at once. Deadlines advance from the previous deadline, so cycle time does
// not add up as drift. With a period of 60 s, a cycle from 0 to 10 is followed by one at 60; a
// cycle from 0 to 130 has missed 60, so the next comes at 190 instead of in a burst.
void run_every(SenderClock& clock, std::chrono::milliseconds period, std::stop_token stop,
               const std::function<void()>& cycle) {
  auto next = clock.now();
  while (clock.sleep_until(next, stop)) {
    cycle();
    next += period;
    auto now = clock.now();
    if (next <= now) next = now + period;
  }
}

void usage_sender_task(const std::shared_ptr<const UsageClient>& client, const SenderOptions& options) {
  auto http = usage_http_client(options.http);
  if (!http) return;
  const UsageState& state = options.state ? *options.state : usage_state();
  SenderClock& clock = options.clock ? *options.clock : steady_sender_clock();
  run_every(clock, options.period, options.stop, [&] { run_usage_cycle(*client, state, *http); });
}

void usage_sender_thread(std::shared_ptr<const UsageClient> client, SenderOptions options) {
  pthread_setname_np(pthread_self(), "analytics");
  // With CURLOPT_NOSIGNAL libcurl no longer ignores SIGPIPE itself: a write
  // to a connection the service closed must fail, not end the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Blocks the signal for this thread only; the other threads keep their own masks.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  usage_sender_task(client, options);
  if (options.on_exit) options.on_exit();
}

// True means only that the thread started. It cannot be joined: options.stop ends it, and
// options.on_exit tells when its work is over.
bool start_usage_sender(std::shared_ptr<const UsageClient> client, SenderOptions options) {
  if (!client) return false;
  try {
    std::thread(usage_sender_thread, std::move(client), std::move(options)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace velk::core
