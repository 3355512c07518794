#pragma once

// The client side of the local daemon's socket: one request line per
// connection, answered by one reply line (an exchange) or by a stream of
// them (a watch).

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include "velk/core/ipc/request.hpp"
#include "velk/core/ipc/response.hpp"

namespace velk::core::ipc {

// The error of every exchange with the daemon.
struct IpcError {
  // Connecting, writing or reading failed.
  struct Io {
    std::error_code code;
    std::string message;  // the error's own text
    bool operator==(const Io&) const = default;
  };
  // The request could not be written, or the reply line not read.
  struct Json {
    std::string message;
    bool operator==(const Json&) const = default;
  };
  // The daemon closed the connection before answering.
  struct Closed {
    bool operator==(const Closed&) const = default;
  };
  // The daemon refused (an `error` reply), or a caller's own text.
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };

  std::variant<Io, Json, Closed, Text> value;

  // "can't reach vorod: …", "unreadable message: …",
  // "vorod closed the connection without answering", or the text.
  [[nodiscard]] std::string display() const;
  bool operator==(const IpcError&) const = default;

  static IpcError io(std::error_code code, std::string message = {});
};

template <class T>
using IpcResult = std::expected<T, IpcError>;

// Bounds on one link to the daemon.
struct IpcLimits {
  // From connect to the reply line of an exchange; the connect and the
  // request of a watch.
  std::chrono::milliseconds timeout{10'000};
  // The longest reply line, not counting its line feed.
  std::size_t max_line = 16 * 1024 * 1024;
};

// The longest socket path a Unix socket address holds.
inline constexpr std::size_t MAX_SOCKET_PATH = 107;

// An error of the invalid-input kind when the path is 108 bytes or longer.
std::expected<void, IpcError::Io> check_socket_path_length(std::string_view path);

// One connected socket with the read buffer that outlives each read, so
// bytes after a line wait for the next read.
class DaemonConnection {
 public:
  DaemonConnection(asio::local::stream_protocol::socket socket, IpcLimits limits);

  asio::local::stream_protocol::socket& socket() { return socket_; }
  [[nodiscard]] const IpcLimits& limits() const { return limits_; }
  std::string& buffer() { return buffer_; }

 private:
  asio::local::stream_protocol::socket socket_;
  IpcLimits limits_;
  std::string buffer_;
};

// Connects to the socket and checks that the peer runs as this user (or
// root); a peer of another user is refused before anything is written.
asio::awaitable<IpcResult<DaemonConnection>> ipc_connect(std::string path, IpcLimits limits = {});

// Writes the request as one line, in one write.
asio::awaitable<IpcResult<void>> ipc_write_request(DaemonConnection& connection, const RequestEnvelope& envelope);

// Reads the next reply line; none when the daemon closed before any byte.
asio::awaitable<IpcResult<std::optional<Response>>> ipc_read_response(DaemonConnection& connection);

// One exchange on a fresh connection, bounded by the limits' time-out. An
// `error` reply is IpcError::Text with its message; no reply is Closed.
asio::awaitable<IpcResult<Response>> ipc_exchange(std::string path, std::optional<std::string> organisation,
                                                  Request request, IpcLimits limits = {});

// An open `watch` subscription.
class WatchStream {
 public:
  explicit WatchStream(DaemonConnection connection) : connection_(std::move(connection)) {}

  // The next reply, whatever its kind; none at end of stream. Waits as long
  // as the link stays open.
  asio::awaitable<IpcResult<std::optional<Response>>> next();

 private:
  DaemonConnection connection_;
};

// Connects and sends `watch`; reads nothing.
asio::awaitable<IpcResult<WatchStream>> ipc_watch(std::string path, std::optional<std::string> session,
                                                  IpcLimits limits = {});

}  // namespace velk::core::ipc
