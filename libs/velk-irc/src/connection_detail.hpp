#pragma once

// The pieces a connection shares between connect_irc, its tasks and the
// handle. Everything runs on the connection's one thread.

#include <asio/experimental/as_tuple.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <deque>
#include <optional>
#include <variant>

#include "velk/irc/client.hpp"
#include "velk/irc/clock.hpp"

namespace velk::irc::detail {

inline constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

// A plain TCP or a TLS byte stream. One read and one write may be in flight
// at once.
class Stream {
 public:
  explicit Stream(asio::ip::tcp::socket socket) : tcp_(std::move(socket)) {}
  Stream(std::shared_ptr<asio::ssl::context> context, asio::ssl::stream<asio::ip::tcp::socket> tls)
      : context_(std::move(context)), tls_(std::move(tls)) {}

  asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) {
    auto [ec, n] = tls_ ? co_await tls_->async_read_some(buffer, kTuple) : co_await tcp_->async_read_some(buffer, kTuple);
    co_return std::pair<std::error_code, std::size_t>(ec, n);
  }

  asio::awaitable<std::error_code> write(asio::const_buffer buffer) {
    auto [ec, n] = tls_ ? co_await asio::async_write(*tls_, buffer, kTuple) : co_await asio::async_write(*tcp_, buffer, kTuple);
    (void)n;
    co_return ec;
  }

  asio::ip::tcp::socket& socket() { return tls_ ? tls_->next_layer() : *tcp_; }

  // Ends a pending read; the write side stays usable.
  void shutdown_read() {
    std::error_code ec;
    socket().shutdown(asio::ip::tcp::socket::shutdown_receive, ec);
  }

 private:
  std::shared_ptr<asio::ssl::context> context_;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> tls_;
  std::optional<asio::ip::tcp::socket> tcp_;
};

// A wake-up that is not lost when nobody waits yet.
class Signal {
 public:
  explicit Signal(const asio::any_io_executor& ex) : timer_(ex, asio::steady_timer::time_point::max()) {}
  void notify() {
    pending_ = true;
    timer_.cancel();
  }
  asio::awaitable<void> wait() {
    if (!pending_) {
      timer_.expires_at(asio::steady_timer::time_point::max());
      co_await timer_.async_wait(kTuple);
    }
    pending_ = false;
  }

 private:
  asio::steady_timer timer_;
  bool pending_ = false;
};

// The outgoing queue: unbounded; ends for the writer when every sender is
// gone; closed by the writer when it stops.
struct LineQueue {
  explicit LineQueue(const asio::any_io_executor& ex) : signal(ex) {}

  bool push(Line line) {
    if (closed) return false;
    items.push_back(std::move(line));
    signal.notify();
    return true;
  }
  asio::awaitable<std::optional<Line>> pop() {
    while (true) {
      if (closed) co_return std::nullopt;
      if (!items.empty()) {
        Line line = std::move(items.front());
        items.pop_front();
        co_return line;
      }
      if (senders == 0) co_return std::nullopt;
      co_await signal.wait();
    }
  }
  void add_sender() { ++senders; }
  void drop_sender() {
    if (--senders == 0) signal.notify();
  }
  void close() {
    closed = true;
    items.clear();
  }

  std::deque<Line> items;
  int senders = 0;
  bool closed = false;
  Signal signal;
};

// What wakes the line task: a reader result, a probe request, or its timer.
struct LineTaskInbox {
  explicit LineTaskInbox(const asio::any_io_executor& ex) : timer(ex), taken(ex) {}

  void kick() {
    woken = true;
    timer.cancel();
  }

  IrcTimer timer;
  bool woken = false;
  std::optional<LineReader::Result> slot;  // handed over by the reader
  Signal taken;                            // the reader may read again
  std::deque<std::chrono::nanoseconds> probes;
  bool stopped = false;
};

}  // namespace velk::irc::detail
