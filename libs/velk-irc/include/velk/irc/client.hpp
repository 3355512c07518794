#pragma once

// One registered IRC connection: connect_irc, the handle, and the pieces the
// connection's writer and line tasks share.

#include <asio/awaitable.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "velk/irc/config.hpp"
#include "velk/irc/error.hpp"
#include "velk/irc/line.hpp"
#include "velk/irc/multiline_limits.hpp"
#include "velk/irc/registration.hpp"

namespace spdlog {
class logger;
}

namespace velk::irc {

// The logger "velk_irc::client". Until one is set, nothing is logged.
void set_client_logger(std::shared_ptr<spdlog::logger> logger);
std::shared_ptr<spdlog::logger> client_logger();

namespace detail {
class Stream;
struct LineQueue;
struct LineTaskInbox;
}  // namespace detail

// A text cell set once, by the line task, telling why the connection ended.
class CloseReason {
 public:
  // False when a reason was set already.
  bool set(std::string reason);
  [[nodiscard]] std::optional<std::string> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> reason_;
};

// Lines from the server, at most 8703 bytes before the line feed; invalid
// UTF-8 is replaced. The buffer passes from registration to the line task.
class LineReader {
 public:
  struct Result {
    enum class Kind { Line, End, TooLong, Failed };
    Kind kind;
    std::string text;       // Line
    std::error_code error;  // Failed
  };

  static constexpr std::size_t kMaxLine = 8703;

  explicit LineReader(std::shared_ptr<detail::Stream> stream);
  asio::awaitable<Result> read();

 private:
  std::optional<Result> take_line();

  std::shared_ptr<detail::Stream> stream_;
  std::string buffer_;
  std::size_t start_ = 0;    // the unread bytes begin here
  std::size_t end_ = 0;      // and end here
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool discarding_ = false;  // inside an over-long line
  bool eof_ = false;
};

// Logs ">> " with the log text, validates, then writes the line and CR LF in
// one write. InvalidLine or Connect on failure.
asio::awaitable<std::expected<void, IrcError>> send_line(detail::Stream& stream, const Line& line);

// The receiver of the inbound queue (1024 lines). Dropping it makes the line
// task discard what it would hand on.
class InboundReceiver {
 public:
  using Channel = asio::experimental::channel<void(std::error_code, Line)>;

  InboundReceiver() = default;  // an empty queue that has ended
  explicit InboundReceiver(std::shared_ptr<Channel> channel);
  InboundReceiver(InboundReceiver&&) noexcept = default;
  InboundReceiver& operator=(InboundReceiver&&) noexcept = default;
  ~InboundReceiver();

  // The next line, or none once the connection has ended.
  asio::awaitable<std::optional<Line>> receive();

 private:
  std::shared_ptr<Channel> channel_;
  bool ended_ = false;
};

// The handle of one registered connection. Use it on the connection's
// thread, and drop it before that thread's io_context. Dropping it does not
// end the connection; quit does.
class IrcClient {
 public:
  IrcClient() = default;  // a handle of no connection: sending gives NotConnected
  IrcClient(std::shared_ptr<detail::LineQueue> outgoing, std::shared_ptr<detail::LineTaskInbox> inbox,
            std::shared_ptr<CloseReason> close_reason, Registered registered);
  IrcClient(IrcClient&&) noexcept;
  IrcClient& operator=(IrcClient&&) noexcept;
  ~IrcClient();

  // Queues the line. InvalidLine, TooLong (more than 510 bytes without the
  // tags or more than 4094 bytes of tags), or NotConnected once the writer
  // has stopped.
  std::expected<void, IrcError> send(Line line);
  std::expected<void, IrcError> quit(std::string reason);
  // Asks the line task for a liveness probe answered within `within`; the
  // duration back when the line task has stopped.
  std::expected<void, std::chrono::nanoseconds> probe(std::chrono::nanoseconds within);
  [[nodiscard]] std::optional<std::string> close_reason() const;
  [[nodiscard]] bool has_cap(std::string_view name) const;
  [[nodiscard]] RegistrationSummary summary() const;

  std::optional<MultilineLimits> multiline;
  std::shared_ptr<const std::string> nick;
  std::shared_ptr<const std::set<std::string>> caps;

 private:
  std::shared_ptr<detail::LineQueue> outgoing_;
  std::shared_ptr<detail::LineTaskInbox> inbox_;
  std::shared_ptr<CloseReason> close_reason_;
};

struct Connection {
  IrcClient client;
  InboundReceiver inbound;
};

// Host and port in, endpoints in the order to try out.
using Resolver = std::function<asio::awaitable<std::expected<std::vector<asio::ip::tcp::endpoint>, std::error_code>>(
    std::string host, std::uint16_t port)>;
Resolver system_resolver();

struct ConnectOptions {
  Resolver resolve = system_resolver();
  // For tests only: trust the certificates of this PEM file instead of the
  // system's roots.
  std::optional<std::string> test_roots = std::nullopt;
};

// Resolves, connects, wraps in TLS when configured, registers within 30 s
// and starts the writer and line tasks on the caller's executor. Honours
// per-operation cancellation: a cancelled attempt closes its socket and
// starts nothing.
asio::awaitable<std::expected<Connection, IrcError>> connect_irc(Config config, ConnectOptions options = {});

// A valid TLS server name: ASCII labels of 1-63 letters, digits, "-" or "_",
// none starting or ending with "-", at most 253 bytes, one final dot allowed.
bool is_dns_name(std::string_view host);

}  // namespace velk::irc
