#pragma once

// Usage counts: the decision at start-up whether counting is on, the one
// immutable client of the process, and the process-wide installation and
// opt-out flag.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velk/core/config.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/json.hpp"
#include "velk/proto/telemetry.hpp"

namespace velk::core {

enum class Client : std::uint8_t { Tui, Cli, Vorod, Desktop, Android, Ios, Web };
enum class Os : std::uint8_t { Macos, Linux, Windows, Android, Ios, Other };

std::string_view wire_name(Client client);
std::string_view wire_name(Os os);

// Who records; merged into the properties of every queued event.
struct Context {
  Client client = Client::Desktop;
  std::string version;
  Os os = Os::Linux;
  bool dev = false;

  // {"client":…,"version":…,"os":…,"dev":…}
  [[nodiscard]] proto::json::Object to_json() const;
};

struct UsageClient {
  std::filesystem::path dir;  // home/telemetry, created when needed
  std::string key;            // trimmed, never empty
  std::string host;           // scheme included, no trailing "/"
  Context context;
  // Present only without a caller's preference: the sender then obeys
  // config.toml's `telemetry` at every cycle.
  std::optional<std::filesystem::path> home;

  // Appends the event's line to dir/queue.jsonl (see queue.hpp): the
  // properties with the context and "$lib" merged in, and the time stamp.
  // Failures drop the event silently.
  void capture(const proto::TelemetryEvent& event) const;
  // The same for an event given by its name and properties.
  void capture(std::string_view event, proto::json::Object properties) const;
};

// The built-in project key and service address (build settings).
std::string_view built_in_usage_key();
std::string_view built_in_usage_host();

// An environment lookup: the raw bytes of a variable, or none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Reads the process environment.
EnvLookup process_env();

// The variable trimmed of White_Space with ASCII letters lower-cased; none
// when unset, not UTF-8 or blank.
std::optional<std::string> usage_env_var(const char* name, const EnvLookup& env = process_env());

// config.toml of the home directory: none when there is no such file; an
// error when it can't be read or doesn't parse.
proto::Result<std::optional<Settings>> load_config_for_usage(const std::filesystem::path& home);

// Decides whether counting is on: none means off. Nothing is logged.
std::shared_ptr<const UsageClient> usage_client_setup(const std::filesystem::path& home, Client kind,
                                                      std::string_view version, std::optional<bool> preference,
                                                      const EnvLookup& env = process_env());

// The installed client and the opt-out flag. The process has one
// (usage_state()); tests make their own.
class UsageState {
 public:
  // The first call wins, also when it installs none; later values are
  // released. Gives the installed client.
  std::shared_ptr<const UsageClient> install(std::shared_ptr<const UsageClient> client);
  // None until an installation has completed, and when counting is off.
  [[nodiscard]] std::shared_ptr<const UsageClient> installed() const;

  void set_opt_out(bool opt_out) { opt_out_.store(opt_out, std::memory_order_relaxed); }
  [[nodiscard]] bool opted_out() const { return opt_out_.load(std::memory_order_relaxed); }

 private:
  std::once_flag once_;
  std::atomic<bool> done_{false};
  std::shared_ptr<const UsageClient> client_;
  std::atomic<bool> opt_out_{false};
};

// The process-wide state; never destroyed, so detached threads may use it.
UsageState& usage_state();

std::shared_ptr<const UsageClient> install_usage_client(std::shared_ptr<const UsageClient> client);
void set_usage_opt_out(bool opt_out);

}  // namespace velk::core
