#pragma once

// The sending side of usage counts: the detached thread "analytics" takes
// the queue at once and then every period and posts it as one batch.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "velk/core/telemetry/http.hpp"
#include "velk/core/telemetry/usage.hpp"

namespace velk::core {

inline constexpr std::chrono::milliseconds USAGE_PERIOD = std::chrono::seconds(300);
inline constexpr std::string_view TELEMETRY_TARGET = "velk_core::telemetry";

// The install identity of dir/install-id, made when missing. A blank or
// non-UTF-8 file is written over with a new UUID. None when the directory or
// the file can't be had.
std::optional<std::string> usage_install_id(const std::filesystem::path& dir);

enum class CycleOutcome {
  OptedOut,       // the flag is set; the queue is untouched
  ConfigOff,      // config.toml says off or doesn't read: queue deleted
  NoQueue,        // nothing queued (or the queue couldn't be taken)
  NoIdentity,     // neither an account nor an install identity: queue kept
  NothingToSend,  // the queue was taken, but no line was an object
  Sent,           // the service took the batch
  Dropped,        // the request failed; the batch is lost
};

struct CycleReport {
  CycleOutcome outcome = CycleOutcome::NoQueue;
  std::size_t events = 0;      // queued events in the batch
  bool identify_sent = false;  // the batch began with "$identify"
  std::string error;           // what was logged for Dropped
};

// One send cycle.
CycleReport run_usage_cycle(const UsageClient& client, const UsageState& state, UsageHttpClient& http);

// Time for the sender loop; tests bring their own.
class SenderClock {
 public:
  virtual ~SenderClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Waits until `deadline`; false when a stop was requested first.
  virtual bool sleep_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) = 0;
};
SenderClock& steady_sender_clock();

// Runs `cycle` at once, then once every period; cycles never overlap. A late
// wake (a suspend) runs one cycle and schedules the next one period later.
// Returns when a stop is requested.
void run_every(SenderClock& clock, std::chrono::milliseconds period, std::stop_token stop,
               const std::function<void()>& cycle);

struct SenderOptions {
  std::chrono::milliseconds period = USAGE_PERIOD;
  UsageHttpOptions http{};
  SenderClock* clock = nullptr;     // the steady clock when null
  const UsageState* state = nullptr;  // usage_state() when null
  std::stop_token stop{};           // never stops by default
  std::function<void()> on_exit{};  // called as the thread ends
};

// The loop of the thread "analytics"; ends only when the HTTP client can't
// be built, or on a stop request.
void usage_sender_task(const std::shared_ptr<const UsageClient>& client, const SenderOptions& options);
// The thread's body: names the thread, blocks SIGPIPE, runs the task.
void usage_sender_thread(std::shared_ptr<const UsageClient> client, SenderOptions options);
// Spawns and detaches "analytics"; false (and no thread) without a client.
bool start_usage_sender(std::shared_ptr<const UsageClient> client, SenderOptions options = {});

}  // namespace velk::core
