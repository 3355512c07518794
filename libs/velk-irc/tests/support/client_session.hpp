#pragma once

// Runs the IRC client on an io_context thread of its own and lets a test
// drive it from the test's thread.

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "velk/irc/client.hpp"

namespace velk::irc::testing {

using namespace std::chrono_literals;

class IoThread {
 public:
  IoThread();
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  asio::io_context& io() { return io_; }

  // Runs the coroutine on the thread and waits for its result.
  template <class T>
  T run(asio::awaitable<T> a) {
    return asio::co_spawn(io_, std::move(a), asio::use_future).get();
  }
  // Starts the coroutine; the future gives its result.
  template <class T>
  std::future<T> start(asio::awaitable<T> a) {
    return asio::co_spawn(io_, std::move(a), asio::use_future);
  }
  // Calls the function on the thread and waits for its result.
  template <class F>
  auto call(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    asio::post(io_, [&task] { task(); });
    return result.get();
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// One connection attempt and, once registered, its handle and queue, used
// only on the client's thread.
class ClientSession {
 public:
  ClientSession() = default;
  ~ClientSession();

  std::expected<void, IrcError> connect(Config config, ConnectOptions options = {});
  // Starts an attempt without waiting for it.
  std::future<std::expected<Connection, IrcError>> start(Config config, ConnectOptions options = {});
  // Takes over a finished attempt.
  std::expected<void, IrcError> adopt(std::expected<Connection, IrcError> attempt);

  std::expected<void, IrcError> send(Line line);
  std::expected<void, IrcError> quit(std::string reason);
  std::expected<void, std::chrono::nanoseconds> probe(std::chrono::nanoseconds within);
  // The next inbound line; none at the end of the queue or after the
  // real-time time-out.
  std::optional<Line> receive(std::chrono::milliseconds timeout = 5s);
  // Whether the queue ends (after lines still in it) within the time.
  bool ends(std::chrono::milliseconds timeout = 5s);
  std::optional<std::string> close_reason();
  // Waits for the reason to be set.
  std::optional<std::string> wait_close_reason(std::chrono::milliseconds timeout = 5s);
  IrcClient& client() { return connection_->client; }
  // Drops handle and queue (on the client's thread).
  void reset();

  IoThread& thread() { return thread_; }

 private:
  IoThread thread_;
  std::optional<Connection> connection_;
};

// Config for a scripted server on 127.0.0.1, without TLS.
Config plain_config(std::uint16_t port, std::string nick = "ana");

// A resolver that gives these endpoints for every name.
Resolver fixed_resolver(std::vector<asio::ip::tcp::endpoint> endpoints);

}  // namespace velk::irc::testing
