/*
 * Starts the IRC network thread and gives its caller the handle to it: a command sender, a nudge,
 * the shared status and the event receiver. The new thread builds its own single-threaded runtime
 * and the Connection, sends the nudge back through a promise, then runs run_network until that
 * ends. start_irc_thread blocks until the nudge arrives, so a caller never holds a handle to a
 * half-built connection. SharedStatus is read under its mutex from other threads, and a
 * process-wide count lets the exit wait for network threads to finish.
 */
#include "velk/desktop/net/irc_thread.hpp"

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <future>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <spdlog/spdlog.h>

#include "velk/core/telemetry/usage.hpp"
#include "velk/desktop/jobs/job_reply.hpp"
#include "velk/desktop/net/running_threads.hpp"

namespace velk::desktop {
namespace {

// The count of running network threads. Never destroyed: a thread that
// outlives the exit's bound still counts itself out.
ThreadCount& running_threads() {
  static auto* threads = new ThreadCount;
  return *threads;
}

core::UtcTime utc_now() { return core::system_time()->wall_now(); }

// The IRC client's connection behind the link the Connection drives.
class ClientLink final : public core::IrcLink {
 public:
  explicit ClientLink(irc::Connection connection) : connection_(std::move(connection)) {}

  std::expected<void, irc::IrcError> send(irc::Line line) override { return connection_.client.send(std::move(line)); }
  std::expected<void, irc::IrcError> quit(std::string reason) override {
    return connection_.client.quit(std::move(reason));
  }
  // A line task that has stopped needs no probe: its connection has ended.
  void probe(std::chrono::nanoseconds within) override { (void)connection_.client.probe(within); }
  [[nodiscard]] std::optional<std::string> closed_reason() const override {
    return connection_.client.close_reason();
  }
  [[nodiscard]] bool has_cap(std::string_view name) const override { return connection_.client.has_cap(name); }
  [[nodiscard]] irc::RegistrationSummary summary() const override { return connection_.client.summary(); }
  asio::awaitable<std::optional<irc::Line>> receive() override { return connection_.inbound.receive(); }

 private:
  irc::Connection connection_;
};

asio::awaitable<core::LinkResult> connect_once(irc::Config config, irc::ConnectOptions options) {
  auto connected = co_await irc::connect_irc(std::move(config), std::move(options));
  if (!connected) co_return std::unexpected(std::move(connected.error()));
  co_return std::make_shared<ClientLink>(std::move(*connected));
}

void count_usage(const proto::TelemetryEvent& event) {
  auto& state = core::usage_state();
  // The event is dropped when no client is installed or the user has opted out.
  if (auto client = state.installed(); client && !state.opted_out()) client->capture(event);
}

// What the thread needs for its whole life. It is kept on the heap and owned by the thread's
// closure, so irc_thread_main and the coroutines can refer to its fields until the closure resets
// it.
struct ThreadArgs {
  CommandReceiver commands;
  irc::Config config;
  std::optional<std::string> daemon_socket;
  ReconnectPolicy policy;
  UiSender<NetEvent> events;
  std::shared_ptr<SharedStatus> shared;
  std::promise<Nudge> nudge;
  NetOptions options;
};

void irc_thread_main(ThreadArgs& args) {
  // A runtime that can't be built leaves the promise unkept, and the window
  // stops the program.
  asio::io_context runtime(1);
  // An unset connector or usage sink falls back to the real one; a caller can put its own in their
  // place through NetOptions.
  core::Connector connector = args.options.connector ? args.options.connector : irc_connector(args.options.connect);
  core::UsageSink usage = args.options.usage ? args.options.usage : core::UsageSink(count_usage);
  core::Connection connection(runtime.get_executor(), std::move(args.config), args.policy, std::move(connector),
                              args.options.time, std::move(usage));
  // Set before the nudge is handed over: start_irc_thread returns the command sender only after
  // that, so each push by its caller finds a waker that can rouse the loop.
  args.commands.set_waker(core::remote_wake(runtime.get_executor(), connection.waker()));
  args.nudge.set_value(connection.nudge());
  // The coroutine borrows connection and args, which both outlive runtime.run(). Its end, by
  // return or by exception, stops the runtime, and that lets run() return even if other handlers
  // are still pending.
  asio::co_spawn(runtime,
                 run_network(connection, args.commands, args.events, args.shared, std::move(args.daemon_socket),
                             args.options.timings, args.options.time),
                 [&](std::exception_ptr) { runtime.stop(); });
  runtime.run();
  // Senders may go on pushing until args is destroyed, and the old waker posts to a runtime that
  // ends with this function, so it is taken out first.
  args.commands.set_waker({});
}

}  // namespace

std::size_t running_irc_threads() { return running_threads().count(); }

bool wait_for_irc_threads(std::chrono::milliseconds bound) { return running_threads().wait_for_none(bound); }

NetStatus IrcThread::status() const {
  std::lock_guard lock(shared->mutex);
  return shared->value;
}

std::string status_line(const IrcThread& thread) { return status_line(*thread.shared); }

std::string status_line(const SharedStatus& shared) {
  NetStatus copy;
  {
    // Only the copy is made under the lock; the text is built after it is released, so the network
    // thread isn't held up by formatting.
    std::lock_guard lock(shared.mutex);
    copy = shared.value;
  }
  return copy.describe(utc_now());
}

std::string status_line_with_retry(const IrcThread& thread) {
  const core::UtcTime now = utc_now();
  return thread.status().describe_with_retry(now);
}

core::Connector irc_connector(irc::ConnectOptions options) {
  // The connector can be called again for each new attempt: the configuration is passed in every
  // time, while the captured options are copied and stay intact.
  return [options = std::move(options)](irc::Config config) { return connect_once(std::move(config), options); };
}

IrcThread start_irc_thread(UiExecutor& executor, irc::Config config, ReconnectPolicy policy,
                           std::optional<std::string> daemon_socket, NetOptions options) {
  auto [command_sender, command_receiver] = make_command_queue();
  auto [event_sender, event_receiver] = make_ui_channel<NetEvent>(executor);
  auto shared = std::make_shared<SharedStatus>();
  std::promise<Nudge> promise;
  std::future<Nudge> nudge = promise.get_future();
  auto args = std::make_unique<ThreadArgs>(ThreadArgs{std::move(command_receiver), std::move(config),
                                                      std::move(daemon_socket), policy, std::move(event_sender),
                                                      shared, std::move(promise), std::move(options)});
  // Counted before the thread exists, so wait_for_irc_threads can't see zero while one is still
  // starting up.
  running_threads().add();
  auto started = spawn_named_thread("irc", [args = std::move(args)]() mutable {
    try {
      irc_thread_main(*args);
    } catch (...) {
      // Nothing is left to tell: the window hears the end of the events.
    }
    // Destroying args closes the event sender and the command receiver, and breaks the promise if
    // the nudge was never set, which is what frees a start_irc_thread still waiting. It comes
    // before the count drops, so a count of zero means this state is gone too.
    args.reset();
    running_threads().remove();
  });
  if (!started) core::stop_program("the IRC thread");
  Nudge handle;
  try {
    // Blocks until irc_thread_main has set the nudge. If the thread failed before that, the broken
    // promise throws future_error here instead of leaving the caller waiting for good.
    handle = nudge.get();
  } catch (const std::future_error&) {
    core::stop_program("the IRC thread's nudge");
  }
  return IrcThread{std::move(command_sender), std::move(handle), std::move(shared), std::move(event_receiver)};
}

}  // namespace velk::desktop
