/*
 * Talks to the daemon over a Unix socket, one JSON message per line, in coroutines that return
 * errors as values. ipc_exchange() connects, writes one request, reads one reply and closes, all
 * under one Deadline. ipc_watch() has a deadline for connecting and asking only, then hands the
 * open connection to a WatchStream, whose next() reads line after line. Both go through
 * connect_on(), which checks the path's length and the peer's user before a byte is sent. The
 * connection's buffer carries bytes from one read to the next, so a connection takes one reader at
 * a time.
 */
#include "velk/core/ipc/client.hpp"

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <memory>
#include <utility>

#include <asio/connect.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "velk/proto/unicode.hpp"

namespace velk::core::ipc {

using asio::local::stream_protocol;

// Show needs an overload for each alternative of the variant; one without a match doesn't compile.
std::string IpcError::display() const {
  struct Show {
    std::string operator()(const Io& e) const { return "can't reach vorod: " + e.message; }
    std::string operator()(const Json& e) const { return "unreadable message: " + e.message; }
    std::string operator()(const Closed&) const { return "vorod closed the connection without answering"; }
    std::string operator()(const Text& e) const { return e.text; }
  };
  return std::visit(Show{}, value);
}

IpcError IpcError::io(std::error_code code, std::string message) {
  if (message.empty()) message = code.message();
  return IpcError{Io{code, std::move(message)}};
}

std::expected<void, IpcError::Io> check_socket_path_length(std::string_view path) {
  // A path of exactly MAX_SOCKET_PATH bytes still passes.
  if (path.size() <= MAX_SOCKET_PATH) return {};
  return std::unexpected(IpcError::Io{
      std::make_error_code(std::errc::invalid_argument),
      fmt::format("{} is {} bytes, longer than a socket's path can be ({}): set REDO_VURO to a shorter directory",
                  proto::unicode::to_valid_utf8(path), path.size(), MAX_SOCKET_PATH)});
}

DaemonConnection::DaemonConnection(stream_protocol::socket socket, IpcLimits limits)
    : socket_(std::move(socket)), limits_(limits) {
  buffer_.reserve(8192);
}

namespace {

constexpr auto use_awaitable = asio::use_awaitable;

// Whole seconds are given as such: 1000 gives "1 second", 2000 "2 seconds", but 1500 "1500
// milliseconds".
IpcError timed_out(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = ms % 1000 == 0 ? fmt::format("timed out after {} second{}", ms / 1000, ms == 1000 ? "" : "s")
                                    : fmt::format("timed out after {} milliseconds", ms);
  return IpcError::io(std::make_error_code(std::errc::timed_out), std::move(text));
}

// Closes the socket when the time is up. The socket must stay where it is
// while the deadline lives.
class Deadline {
 public:
  Deadline(const asio::any_io_executor& executor, stream_protocol::socket& socket, std::chrono::milliseconds limit)
      : state_(std::make_shared<State>(State{&socket, false})), timer_(executor, limit), limit_(limit) {
    // The handler holds its own reference to the state, as it may run after the Deadline is gone.
    timer_.async_wait([state = state_](std::error_code ec) {
      // Cancelling comes too late for a handler already queued, which then runs without an error.
      // The null socket is what stops it from touching a socket that has been moved or destroyed.
      if (ec || state->socket == nullptr) return;
      state->expired = true;
      std::error_code ignored;
      // Closing ends the pending operation with an error, which resumes the waiting coroutine;
      // check() then turns that error into the time-out.
      state->socket->close(ignored);
    });
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    state_->socket = nullptr;
    timer_.cancel();
  }

  // The error to give: the time-out when it struck, else the one that came.
  template <class T>
  IpcResult<T> check(IpcResult<T> result) const {
    // Only failures are replaced: a result that arrived in full is kept even if the time ran out
    // just after.
    if (!result && state_->expired) return std::unexpected(timed_out(limit_));
    return result;
  }

 private:
  // No lock guards these fields, so the timer's handler and the coroutine must not run in
  // parallel.
  struct State {
    stream_protocol::socket* socket;
    bool expired;
  };
  std::shared_ptr<State> state_;
  asio::steady_timer timer_;
  std::chrono::milliseconds limit_;
};

asio::awaitable<IpcResult<void>> connect_on(DaemonConnection& connection, const std::string& path) {
  // Comes before the endpoint is built, since Asio throws on a path that doesn't fit the socket
  // address.
  if (auto length = check_socket_path_length(path); !length) co_return std::unexpected(IpcError{length.error()});
  std::error_code ec;
  co_await connection.socket().async_connect(stream_protocol::endpoint(path), asio::redirect_error(use_awaitable, ec));
  if (ec) co_return std::unexpected(IpcError::io(ec));

  // Who listens there must be this user, or root: the link reads and sets
  // who may query this machine's agents.
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel recorded these credentials for the peer, so they don't rest on anything the peer
  // says. The socket must be connected by now.
  if (::getsockopt(connection.socket().native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    co_return std::unexpected(IpcError::io(std::error_code(errno, std::generic_category())));
  }
  if (peer.uid != ::geteuid() && peer.uid != 0) {
    // `ec` only takes the close's result here; the error returned is the one built below.
    connection.socket().close(ec);
    co_return std::unexpected(
        IpcError::io(std::make_error_code(std::errc::permission_denied),
                     fmt::format("{} belongs to another user (uid {})", proto::unicode::to_valid_utf8(path), peer.uid)));
  }
  co_return IpcResult<void>{};
}

void drop(DaemonConnection& connection) {
  std::error_code ignored;
  connection.socket().close(ignored);
}

}  // namespace

// Sets no Deadline: limits.timeout doesn't bound this connect, so the wait is the caller's to
// limit.
asio::awaitable<IpcResult<DaemonConnection>> ipc_connect(std::string path, IpcLimits limits) {
  DaemonConnection connection(stream_protocol::socket(co_await asio::this_coro::executor), limits);
  if (auto r = co_await connect_on(connection, path); !r) co_return std::unexpected(std::move(r.error()));
  co_return std::move(connection);
}

asio::awaitable<IpcResult<void>> ipc_write_request(DaemonConnection& connection, const RequestEnvelope& envelope) {
  std::string line;
  line.reserve(128);
  // The whole line is built before anything is sent, so a request that can't be written as JSON
  // leaves the connection untouched.
  if (auto written = write_request(envelope, line); !written) {
    co_return std::unexpected(IpcError{IpcError::Json{written.error().display()}});
  }
  line.push_back('\n');
  std::error_code ec;
  // Asio sends with MSG_NOSIGNAL: a daemon gone away is EPIPE, not SIGPIPE.
  co_await asio::async_write(connection.socket(), asio::buffer(line), asio::redirect_error(use_awaitable, ec));
  if (ec) co_return std::unexpected(IpcError::io(ec));
  co_return IpcResult<void>{};
}

// Gives the next line as a response, or nullopt when the daemon closed with nothing left to read.
// Bytes that came after the line feed stay in the buffer for the next call, which may then need no
// read at all.
asio::awaitable<IpcResult<std::optional<Response>>> ipc_read_response(DaemonConnection& connection) {
  std::string& buffer = connection.buffer();
  const std::size_t cap = connection.limits().max_line;
  std::error_code ec;
  // The extra byte is for the line feed: with a cap of 10, ten bytes and their '\n' fit, while
  // eleven bytes without one end in not_found.
  std::size_t n = co_await asio::async_read_until(connection.socket(), asio::dynamic_buffer(buffer, cap + 1), '\n',
                                                  asio::redirect_error(use_awaitable, ec));
  if (ec == asio::error::eof) {
    if (buffer.empty()) co_return std::nullopt;
    n = buffer.size();  // the last line, without its line feed
  } else if (ec == asio::error::not_found) {
    // The rest of the long line is still on its way, so the start of the next one can't be told;
    // the connection can't be read any further.
    drop(connection);
    buffer.clear();
    buffer.shrink_to_fit();
    co_return std::unexpected(IpcError{IpcError::Json{fmt::format("reply line longer than {} bytes", cap)}});
  } else if (ec) {
    co_return std::unexpected(IpcError::io(ec));
  }
  const std::string_view line(buffer.data(), n);
  if (!proto::unicode::is_valid_utf8(line)) {
    // The bad line is taken out of the buffer, so the next call starts at the line after it.
    buffer.erase(0, n);
    co_return std::unexpected(
        IpcError::io(std::make_error_code(std::errc::illegal_byte_sequence), "the reply is not valid UTF-8"));
  }
  auto response = read_response(line);
  // `line` points into the buffer, so this waits until the line has been parsed. It happens for
  // unreadable JSON too, which leaves the stream at the next line.
  buffer.erase(0, n);
  if (!response) co_return std::unexpected(IpcError{IpcError::Json{response.error().display()}});
  co_return std::move(*response);
}

asio::awaitable<IpcResult<Response>> ipc_exchange(std::string path, std::optional<std::string> organisation,
                                                  Request request, IpcLimits limits) {
  const auto executor = co_await asio::this_coro::executor;
  DaemonConnection connection(stream_protocol::socket(executor), limits);
  // Declared after the connection and so destroyed before it, which clears the Deadline's pointer
  // while the socket still exists. The one limit covers connecting, writing and reading together.
  Deadline deadline(executor, connection.socket(), limits.timeout);

  if (auto r = deadline.check(co_await connect_on(connection, path)); !r) co_return std::unexpected(r.error());
  const RequestEnvelope envelope(request, organisation);
  if (auto r = deadline.check(co_await ipc_write_request(connection, envelope)); !r) {
    co_return std::unexpected(r.error());
  }
  auto reply = deadline.check(co_await ipc_read_response(connection));
  drop(connection);  // nothing more is read, whatever the daemon sends
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  // Three layers are undone in turn: a failed read, an end without a reply, and a reply that is
  // itself an error. Only what is left counts as success.
  if (!*reply) co_return std::unexpected(IpcError{IpcError::Closed{}});
  if (const auto* error = (*reply)->get<Response::Error>()) {
    co_return std::unexpected(IpcError{IpcError::Text{error->message}});
  }
  co_return std::move(**reply);
}

asio::awaitable<IpcResult<WatchStream>> ipc_watch(std::string path, std::optional<std::string> session,
                                                  IpcLimits limits) {
  const auto executor = co_await asio::this_coro::executor;
  DaemonConnection connection(stream_protocol::socket(executor), limits);
  {
    // The block ends the Deadline before the connection is moved into the WatchStream, as it holds
    // the socket's address. It also leaves the stream without a time limit, so next() may wait as
    // long as nothing happens.
    Deadline deadline(executor, connection.socket(), limits.timeout);
    if (auto r = deadline.check(co_await connect_on(connection, path)); !r) co_return std::unexpected(r.error());
    const Request request{Request::Watch{std::move(session)}};
    if (auto r = deadline.check(co_await ipc_write_request(connection, RequestEnvelope(request))); !r) {
      co_return std::unexpected(r.error());
    }
  }
  co_return WatchStream(std::move(connection));
}

asio::awaitable<IpcResult<std::optional<Response>>> WatchStream::next() {
  co_return co_await ipc_read_response(connection_);
}

}  // namespace velk::core::ipc
