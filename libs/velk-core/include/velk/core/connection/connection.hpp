#pragma once

// One IRC connection kept alive: bounded attempts, a growing and randomly
// shortened back-off, a clock tick that notices a suspended machine, nudges
// from the network watcher, and the status the window shows. Log target
// velk_core::connection.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "velk/core/connection/status.hpp"
#include "velk/core/connection/time_source.hpp"
#include "velk/core/nudge.hpp"
#include "velk/irc/config.hpp"
#include "velk/irc/error.hpp"
#include "velk/irc/line.hpp"
#include "velk/irc/registration.hpp"
#include "velk/proto/telemetry.hpp"

namespace spdlog {
class logger;
}

namespace velk::core {

using std::chrono::nanoseconds;

struct ReconnectPolicy {
  nanoseconds backoff_base = std::chrono::seconds(1);    // delay after a run's first failure
  nanoseconds backoff_cap = std::chrono::seconds(30);    // longest delay, before shortening
  nanoseconds connect_within = std::chrono::seconds(20); // one attempt, start to registration
  nanoseconds keepalive = std::chrono::seconds(30);      // into Config::keepalive
  nanoseconds answer_within = std::chrono::seconds(15);  // into Config::answer_within
  nanoseconds probe_within = std::chrono::seconds(10);   // the extra ping after a nudge
  nanoseconds stable_after = std::chrono::seconds(60);   // up this long resets the count
  nanoseconds tick_every = std::chrono::seconds(5);      // the sleep-detecting tick
};

// A registered connection as the Connection and the network loop use it.
class IrcLink {
 public:
  virtual ~IrcLink() = default;
  virtual std::expected<void, irc::IrcError> send(irc::Line line) = 0;
  virtual std::expected<void, irc::IrcError> quit(std::string reason) = 0;
  // Pings now, expecting the answer within `within`; never fails.
  virtual void probe(nanoseconds within) = 0;
  [[nodiscard]] virtual std::optional<std::string> closed_reason() const = 0;
  [[nodiscard]] virtual bool has_cap(std::string_view name) const = 0;
  [[nodiscard]] virtual irc::RegistrationSummary summary() const = 0;
  // The next inbound line; none once the connection has ended.
  virtual asio::awaitable<std::optional<irc::Line>> receive() = 0;
};

using LinkResult = std::expected<std::shared_ptr<IrcLink>, irc::IrcError>;
// One connection attempt for a configuration.
using Connector = std::function<asio::awaitable<LinkResult>(irc::Config)>;
// Where usage events go; empty when nothing is counted.
using UsageSink = std::function<void(const proto::TelemetryEvent&)>;

struct ConnEvent {
  struct Connecting {
    bool operator==(const Connecting&) const = default;
  };
  struct Up {
    bool operator==(const Up&) const = default;
  };
  struct Line {
    irc::Line line;
  };
  struct Offline {
    std::string reason;
    bool operator==(const Offline&) const = default;
  };
  std::variant<Connecting, Up, Line, Offline> value;

  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
};

// The delay after `failures` consecutive failures: base × 2^min(n, 16),
// capped, then shortened by a random share of up to a half.
nanoseconds backoff_delay(const ReconnectPolicy& policy, std::uint32_t failures);
// The same with the random fraction given, in [0, 1).
nanoseconds backoff_delay(const ReconnectPolicy& policy, std::uint32_t failures, double fraction);

// The usage count's reason for an IRC error.
proto::Failure failure_of(const irc::IrcError& error);
// "text: cause: cause".
std::string error_chain(const irc::IrcError& error);

// Writes the message to standard error and the log, then ends the process
// with status 1.
[[noreturn]] void stop_program(std::string_view message);

class Connection {
 public:
  struct Down {};
  struct Waiting {
    MonoTime until;  // the back-off sleep's end
  };
  struct Attempt;
  struct Connecting {
    std::shared_ptr<Attempt> attempt;
    MonoTime deadline;
  };
  struct Inbox;
  struct Up {
    std::shared_ptr<IrcLink> client;
    MonoTime up_since;
    std::shared_ptr<Inbox> lines;
  };
  using ConnState = std::variant<Down, Waiting, Connecting, Up>;

  // `waker` is the thread's one waiter, woken by nudges, finished attempts
  // and lines; the connection makes its own when none is given.
  Connection(asio::any_io_executor executor, irc::Config config, ReconnectPolicy policy, Connector connector,
             std::shared_ptr<TimeSource> time = system_time(), UsageSink usage = {},
             std::shared_ptr<Waker> waker = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Waits for the next event. Cancelling the wait leaves everything as it
  // was; nothing is taken.
  asio::awaitable<ConnEvent> next();
  // The next event when one is ready now.
  std::optional<ConnEvent> poll();
  // When poll() may next have something without a wake.
  [[nodiscard]] MonoTime next_deadline() const;

  [[nodiscard]] bool is_up() const { return std::holds_alternative<Up>(state_); }
  // The client while up, else null.
  [[nodiscard]] IrcLink* client() const;
  [[nodiscard]] const NetStatus& status() const { return status_; }
  [[nodiscard]] const Nudge& nudge() const { return nudge_; }
  [[nodiscard]] const std::shared_ptr<Waker>& waker() const { return waker_; }
  [[nodiscard]] const irc::Config& config() const { return config_; }
  [[nodiscard]] std::uint32_t attempts() const { return attempts_; }
  [[nodiscard]] const ConnState& state() const { return state_; }

 private:
  enum class Source { Ready, Nudge, Tick };

  ConnEvent start_connecting();
  ConnEvent went_up(std::shared_ptr<IrcLink> client);
  ConnEvent went_offline(std::string reason, std::optional<MonoTime> up_since);
  void count_connect_failure(proto::Failure reason);
  bool tick();
  void drop_state();
  // The event of the state's own source (attempt, sleep, lines), if ready.
  std::optional<ConnEvent> poll_state();
  // A nudge or a woken machine: the event to return, if any.
  std::optional<ConnEvent> woke();

  asio::any_io_executor executor_;
  irc::Config config_;
  ReconnectPolicy policy_;
  Connector connector_;
  std::shared_ptr<TimeSource> time_;
  UsageSink usage_;
  std::shared_ptr<Waker> waker_;
  std::shared_ptr<spdlog::logger> log_;
  Nudge nudge_;
  ConnState state_ = Down{};
  NetStatus status_;
  MonoTime next_tick_;
  MonoTime last_instant_;
  UtcTime last_wall_;
  nanoseconds slack_;
  std::uint32_t attempts_ = 0;
};

}  // namespace velk::core
