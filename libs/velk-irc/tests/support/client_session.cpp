/*
 * Carries a test's calls over to the thread that runs the client. IoThread owns the io_context and
 * its thread; ClientSession holds the connection and touches it through call(), run() or start(),
 * which place the work on that thread. An attempt begins with start(), and adopt() stores its
 * result; send, quit, probe and the receiving methods need that stored connection. Waiting methods
 * block the test's thread, never the client's.
 */
#include "support/client_session.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace velk::irc::testing {

// The work guard must exist before the thread starts, or run() could return at once for want of
// work. The members are declared in that order.
IoThread::IoThread() : work_(io_.get_executor()), thread_([this] { io_.run(); }) {}

// stop() makes run() return even with operations pending, and the join must come before io_ is
// destroyed.
IoThread::~IoThread() {
  work_.reset();
  io_.stop();
  thread_.join();
}

ClientSession::~ClientSession() { reset(); }

// The connection is destroyed on the client's thread, so the destructor calls this while the
// thread still runs. Harmless when there is none.
void ClientSession::reset() {
  thread_.call([this] { connection_.reset(); });
}

std::future<std::expected<Connection, IrcError>> ClientSession::start(Config config, ConnectOptions options) {
  return thread_.start(connect_irc(std::move(config), std::move(options)));
}

std::expected<void, IrcError> ClientSession::adopt(std::expected<Connection, IrcError> attempt) {
  // A failed attempt leaves the stored connection as it was.
  if (!attempt) return std::unexpected(attempt.error());
  thread_.call([&] { connection_.emplace(std::move(*attempt)); });
  return {};
}

std::expected<void, IrcError> ClientSession::connect(Config config, ConnectOptions options) {
  return adopt(start(std::move(config), std::move(options)).get());
}

std::expected<void, IrcError> ClientSession::send(Line line) {
  return thread_.call([&] { return connection_->client.send(std::move(line)); });
}

std::expected<void, IrcError> ClientSession::quit(std::string reason) {
  return thread_.call([&] { return connection_->client.quit(std::move(reason)); });
}

std::expected<void, std::chrono::nanoseconds> ClientSession::probe(std::chrono::nanoseconds within) {
  return thread_.call([&] { return connection_->client.probe(within); });
}

std::optional<Line> ClientSession::receive(std::chrono::milliseconds timeout) {
  using namespace asio::experimental::awaitable_operators;
  return thread_.run([this, timeout]() -> asio::awaitable<std::optional<Line>> {
    asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
    // Whichever finishes first cancels the other; index 0 is the queue, 1 the timer. as_tuple
    // hands over the timer's error code as a value instead of an exception.
    auto r = co_await (connection_->inbound.receive() ||
                       timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
    if (r.index() == 0) co_return std::get<0>(std::move(r));
    co_return std::nullopt;
  }());
}

bool ClientSession::ends(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // Lines still queued are read and dropped, so each round gets just the time that is left.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    bool ended = thread_.run([this, left]() -> asio::awaitable<bool> {
      using namespace asio::experimental::awaitable_operators;
      asio::steady_timer timer(co_await asio::this_coro::executor, left);
      auto r = co_await (connection_->inbound.receive() ||
                         timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
      // An empty optional is the end of the queue; a line or the time-out sends the loop round
      // again.
      co_return r.index() == 0 && !std::get<0>(r).has_value();
    }());
    if (ended) return true;
  }
  return false;
}

std::optional<std::string> ClientSession::close_reason() {
  return thread_.call([this] { return connection_->client.close_reason(); });
}

std::optional<std::string> ClientSession::wait_close_reason(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (auto r = close_reason()) return r;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

Config plain_config(std::uint16_t port, std::string nick) {
  Config c = Config::make("127.0.0.1", port, std::move(nick));
  c.tls = false;
  return c;
}

Resolver fixed_resolver(std::vector<asio::ip::tcp::endpoint> endpoints) {
  // Name and port are ignored. The coroutine reads the captured list from the lambda object, so
  // the resolver must outlive the awaitable.
  return [endpoints](std::string, std::uint16_t)
             -> asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::error_code>> {
    co_return endpoints;
  };
}

}  // namespace velk::irc::testing
