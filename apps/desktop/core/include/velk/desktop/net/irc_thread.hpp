#pragma once

// The network thread "irc": one IRC connection kept alive beside a watch on
// the local daemon, meeting the window through a command queue, an event
// queue, a shared status and a nudge.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "velk/core/connection/connection.hpp"
#include "velk/core/ipc/records.hpp"
#include "velk/desktop/net/nudge.hpp"
#include "velk/desktop/ui_channel.hpp"
#include "velk/irc/client.hpp"

namespace velk::desktop {

using core::NetStatus;
using core::ReconnectPolicy;
using NetCommand = irc::Line;

struct Registration {
  irc::RegistrationSummary details;
  std::string nick;
  bool history = false;       // draft/chathistory and batch
  bool echo_message = false;  // echo-message
  bool read_marker = false;   // draft/read-marker
  bool redaction = false;     // draft/message-redaction
  bool metadata = false;      // draft/metadata-2
  bool operator==(const Registration&) const = default;
};

struct NetEvent {
  struct Connecting {};
  struct Registered {
    Registration registration;
  };
  struct Line {
    irc::Line line;
  };
  struct RefreshList {};
  struct Offline {
    std::string reason;
  };
  struct Status {
    NetStatus status;
  };
  struct Overlap {
    core::ipc::Overlap overlap;
  };
  struct LocalOverlap {
    core::ipc::LocalOverlap local_overlap;
  };
  struct Conflict {
    core::ipc::Conflict conflict;
  };
  std::variant<Connecting, Registered, Line, RefreshList, Offline, Status, Overlap, LocalOverlap, Conflict> value;

  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }
};

namespace detail {
struct CommandQueue {
  std::mutex mutex;
  std::deque<NetCommand> queue;
  std::size_t senders = 1;
  bool receiver_gone = false;
  std::function<void()> waker;
};
}  // namespace detail

// The window's end of the command queue; copies share it. A push fails once
// the thread has ended.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<detail::CommandQueue> queue) : queue_(std::move(queue)) {}
  CommandSender(const CommandSender& other);
  CommandSender(CommandSender&& other) noexcept : queue_(std::move(other.queue_)) {}
  CommandSender& operator=(CommandSender other) noexcept {
    std::swap(queue_, other.queue_);
    return *this;
  }
  ~CommandSender() { reset(); }

  bool push(NetCommand command);
  void reset();

 private:
  std::shared_ptr<detail::CommandQueue> queue_;
};

// The thread's end; its waker is called (under the queue's lock, so it must
// not block) on every push and when the last sender goes.
class CommandReceiver {
 public:
  explicit CommandReceiver(std::shared_ptr<detail::CommandQueue> queue) : queue_(std::move(queue)) {}
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&&) = delete;
  ~CommandReceiver();

  std::optional<NetCommand> try_pop();
  // Every sender gone and nothing left.
  [[nodiscard]] bool closed() const;
  void set_waker(std::function<void()> waker);

 private:
  std::shared_ptr<detail::CommandQueue> queue_;
};

std::pair<CommandSender, CommandReceiver> make_command_queue();

struct SharedStatus {
  mutable std::mutex mutex;
  NetStatus value;
};

// The loop's fixed durations.
struct NetTimings {
  std::chrono::nanoseconds list_every = std::chrono::seconds(60);
  std::chrono::nanoseconds status_every = std::chrono::seconds(1);
  std::chrono::nanoseconds daemon_retry = std::chrono::seconds(30);
  std::chrono::nanoseconds quit_wait = std::chrono::seconds(2);
  std::chrono::nanoseconds quit_check = std::chrono::milliseconds(20);
};

// What the thread runs with besides the window's arguments.
struct NetOptions {
  NetTimings timings = {};
  // Empty: connect_irc with `connect`.
  core::Connector connector = {};
  irc::ConnectOptions connect = {};
  std::shared_ptr<core::TimeSource> time = core::system_time();
  // Empty: the process's usage client, when installed and counting.
  core::UsageSink usage = {};
};

struct IrcThread {
  CommandSender commands;
  Nudge nudge;
  std::shared_ptr<SharedStatus> shared;
  UiReceiver<NetEvent> events;

  // A copy of the latest status.
  [[nodiscard]] NetStatus status() const;
};

// Starts the thread and returns once it has handed over its nudge. The
// events are delivered through `executor`, which must outlive the receiver.
IrcThread start_irc_thread(UiExecutor& executor, irc::Config config, ReconnectPolicy policy,
                           std::optional<std::string> daemon_socket, NetOptions options = {});

// The full status text at the current time.
std::string status_line(const IrcThread& thread);
std::string status_line(const SharedStatus& shared);
// The short form: "offline, retrying in 3s".
std::string status_line_with_retry(const IrcThread& thread);

// The connector that runs connect_irc.
core::Connector irc_connector(irc::ConnectOptions options = {});

// The registration the window gets from a fresh connection.
Registration registration_of(const core::IrcLink& client);

// The thread's whole life after start-up: the connection loop raced
// against the daemon watch.
asio::awaitable<void> run_network(core::Connection& connection, CommandReceiver& commands, UiSender<NetEvent>& events,
                                  std::shared_ptr<SharedStatus> shared, std::optional<std::string> daemon_socket,
                                  NetTimings timings, std::shared_ptr<core::TimeSource> time);

}  // namespace velk::desktop
