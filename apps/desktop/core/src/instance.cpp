/*
 * Makes sure that starts sharing a home directory end up with one process listening on
 * desktop.sock. A start takes the lock on desktop.lock, then tries to connect: if a listener
 * answers, it writes a show request and reports HandedOver, otherwise it clears a stale socket
 * file, binds its own and reports Claimed. The claimed Listener then goes to spawn_listener, whose
 * detached thread runs serve and turns each accepted request into a Show for the UI. The lock is
 * held across both the check and the claim, and that is what keeps two starts from racing.
 */
#include "velk/desktop/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "velk/core/logging.hpp"
#include "velk/core/paths.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop::instance {
namespace {

using proto::Error;
using Clock = std::chrono::steady_clock;

constexpr std::string_view LOG_TARGET = "velk_desktop_core::instance";

// Sole owner of a descriptor, with -1 for none. Moving leaves -1 behind, so the descriptor is
// closed once, and release gives it up without closing.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

proto::Result<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // The `>=` leaves room for the terminating NUL: with Linux's 108-byte sun_path, a path of 107
  // bytes fits and one of 108 is refused.
  if (p.size() >= sizeof(addr.sun_path)) {
    return proto::fail(Error("the socket path is too long for a socket address: " + p));
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

// The default argument reads errno at each call; a caller that has already saved the value passes
// it in instead.
Error os_error(std::string context, int err = errno) { return Error(std::move(context), Error::from_errno(err)); }

// Holds desktop.lock for the check and the claim.
proto::Result<Fd> take_lock(const std::filesystem::path& home, std::chrono::milliseconds wait) {
  // The lock file lives in home, so the directory has to exist before the open below.
  if (auto made = core::create_private_dirs(home); !made) {
    return proto::fail(made.error().context("couldn't create " + home.string()));
  }
  // flock belongs to the open file, so the lock lasts as long as this Fd and ends when it is
  // closed. The file itself stays on disk for the next start.
  Fd fd(::open(lock_path(home).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return proto::fail(os_error("couldn't open " + lock_path(home).string()));
  const auto deadline = Clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means someone else holds the lock and EINTR that a signal came in; both are
    // tried again. The deadline is looked at only after a failed try, so a wait of zero still
    // makes one attempt.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return proto::fail(os_error("couldn't lock " + lock_path(home).string()));
    }
    if (Clock::now() >= deadline) {
      return proto::fail(Error("another start holds " + lock_path(home).string()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fd;
}

// Refused differs from NoFile in that a socket file is present with nobody listening, so it has to
// be unlinked before a bind can succeed.
enum class Connect { Connected, NoFile, Refused };

// Connects without blocking; a full backlog is retried until `wait` ends.
proto::Result<Connect> try_connect(const sockaddr_un& addr, std::chrono::milliseconds wait, Fd& out) {
  const auto deadline = Clock::now() + wait;
  while (true) {
    // Each round uses a fresh socket; the one that failed is closed when the round ends.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return proto::fail(os_error("couldn't create a socket"));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      out = std::move(fd);
      return Connect::Connected;
    }
    // Saved at once, as later calls may overwrite errno.
    int err = errno;
    if (err == ENOENT) return Connect::NoFile;
    if (err == ECONNREFUSED) return Connect::Refused;
    // On a Unix socket a non-blocking connect reports a full backlog as EAGAIN, so the listener
    // exists but hasn't caught up. Treating this as Refused would delete the socket file of a live
    // instance.
    if (err != EAGAIN && err != EINTR) return proto::fail(os_error("couldn't connect", err));
    if (Clock::now() >= deadline) {
      return proto::fail(Error("the running instance doesn't accept", Error::from_errno(err)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

proto::Status write_show(const Fd& fd) {
  std::string_view rest = "show\n";
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it the SIGPIPE would by
    // default end this process.
    ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
      // The socket is non-blocking, so a full buffer is waited out here, 50 ms at a time. The poll
      // result isn't needed: the next send tells whether there is room or an error.
      pollfd p{fd.get(), POLLOUT, 0};
      ::poll(&p, 1, 50);
      continue;
    }
    return proto::fail(os_error("couldn't write the show request"));
  }
  return {};
}

// Takes the Fd by value so that the connection closes on return. That close matters: read_request
// on the other side accepts a request only once it sees the end of the stream.
proto::Result<Outcome> hand_over(Fd fd) {
  if (auto written = write_show(fd); !written) return std::unexpected(written.error());
  return Outcome{HandedOver{}};
}

// Binds, makes the file private and listens. EADDRINUSE is handed back.
proto::Result<Listener> bind_listen(const std::filesystem::path& path, const sockaddr_un& addr, int& bind_errno) {
  // Unlike the connecting socket this one blocks, so serve can sleep in accept4 rather than spin.
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return proto::fail(os_error("couldn't create a socket"));
  // Stays 0 unless bind itself fails, so claim can tell a taken path from a chmod or listen
  // failure.
  bind_errno = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    bind_errno = errno;
    return proto::fail(os_error("couldn't bind " + path.string()));
  }
  // Done before listen, because connections are refused until then: nobody gets in while the file
  // still has its default mode.
  if (::chmod(path.c_str(), 0600) != 0) return proto::fail(os_error("couldn't restrict " + path.string()));
  if (::listen(fd.get(), SOMAXCONN) != 0) return proto::fail(os_error("couldn't listen on " + path.string()));
  // Ownership moves to the Listener; without release the Fd would close the descriptor on the way
  // out.
  return Listener(fd.release());
}

// Expects the caller to hold the lock. With a stale file, round 0 fails with EADDRINUSE, the
// connect is refused and the file is unlinked, then round 1 binds. A second EADDRINUSE is returned
// as an error, so this can't loop for ever.
proto::Result<Outcome> claim(const std::filesystem::path& path, const sockaddr_un& addr,
                             const Limits& limits) {
  for (int round = 0; round < 2; ++round) {
    int bind_errno = 0;
    auto listener = bind_listen(path, addr, bind_errno);
    if (listener) return Outcome{Claimed{std::move(*listener)}};
    if (bind_errno != EADDRINUSE || round == 1) return std::unexpected(listener.error());
    // Somebody's file is there: a listener takes the request, a stale file goes.
    Fd conn;
    auto connected = try_connect(addr, limits.connect_wait, conn);
    if (!connected) return std::unexpected(connected.error());
    if (*connected == Connect::Connected) return hand_over(std::move(conn));
    // ENOENT is fine here, as the aim is only that the path is free. On NoFile the file went away
    // between bind and connect, and the next round simply binds again.
    if (*connected == Connect::Refused && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return proto::fail(os_error("couldn't remove the stale " + path.string()));
    }
  }
  return proto::fail(Error("couldn't claim " + path.string()));
}

// Descriptors or memory have run out. The waiting connection stays queued, so accept4 would fail
// again at once; serve pauses on these errors to avoid a busy loop.
bool resource_error(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }
// The descriptor itself is no longer a listening socket, so another accept4 could only fail the
// same way and serve gives up.
bool listener_unusable(int err) { return err == EBADF || err == EINVAL || err == ENOTSOCK; }

// The whole request when it ends within the limits.
std::optional<std::string> read_request(int fd, const Limits& limits) {
  std::string request;
  char buf[512];
  // One deadline covers the whole request, so a peer that sends a byte now and then can't stretch
  // it.
  const auto deadline = Clock::now() + limits.read_limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast rounds down to whole milliseconds, so less than one left counts as expired. It also
    // keeps a negative timeout, which means wait for ever, from reaching poll.
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // The accepted socket is a blocking one; MSG_DONTWAIT keeps a wakeup without data from holding
    // recv past the deadline.
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // The peer has closed its end, which completes the request. It may be empty; is_show_request
    // turns that down.
    if (n == 0) return request;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return std::nullopt;
    }
    request.append(buf, static_cast<std::size_t>(n));
    // Checked after each append, so the buffer exceeds max_request by at most one 512-byte read. A
    // request of exactly max_request bytes still passes.
    if (request.size() > limits.max_request) return std::nullopt;
  }
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel recorded these credentials when the peer connected, so the peer can't choose them
  // in its message. If they can't be read, the peer counts as a stranger.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// fd_ becomes -1 as it is closed, so a repeated close does nothing and can't hit a descriptor
// number that has since been reused.
void Listener::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::filesystem::path socket_path(const std::filesystem::path& home) { return home / "desktop.sock"; }
std::filesystem::path lock_path(const std::filesystem::path& home) { return home / "desktop.lock"; }

proto::Result<Outcome> show_running_instance(const std::filesystem::path& home, const Limits& limits) {
  const auto path = socket_path(home);
  // Checked first, so a home path that is too long fails before any directory or lock file is
  // created.
  auto addr = address_of(path);
  if (!addr) return std::unexpected(addr.error());
  // Held until this function returns, claim included. Without it, two starts could both find a
  // stale file, and the slower one could unlink the socket the faster one had just bound.
  auto lock = take_lock(home, limits.lock_wait);
  if (!lock) return std::unexpected(lock.error());

  Fd conn;
  auto connected = try_connect(*addr, limits.connect_wait, conn);
  if (!connected) return std::unexpected(connected.error());
  switch (*connected) {
    case Connect::Connected:
      return hand_over(std::move(conn));
    case Connect::Refused:
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return proto::fail(os_error("couldn't remove the stale " + path.string()));
      }
      break;
    case Connect::NoFile:
      break;
  }
  return claim(path, *addr, limits);
}

bool is_show_request(std::string_view request) {
  // trim takes off the newline that write_show sends, so "show\n" matches while "show me" doesn't.
  return proto::unicode::is_valid_utf8(request) && proto::unicode::trim(request) == "show";
}

// Runs until the listener is unusable or the UI no longer takes a Show; errors on a single
// connection only skip that connection. Connections are served one at a time, so read_limit also
// bounds how long a silent peer holds up the next.
void serve(Listener listener, UiSender<Show> shows, const Limits& limits) {
  auto log = core::logger(LOG_TARGET);
  while (true) {
    Fd conn(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      int err = errno;
      if (listener_unusable(err)) {
        log->warn("the show listener stopped: {}", std::strerror(err));
        return;
      }
      log->warn("couldn't accept a show request: {}", std::strerror(err));
      if (resource_error(err)) std::this_thread::sleep_for(limits.accept_pause);
      continue;
    }
    if (!peer_is_us(conn.get())) {
      log->warn("ignoring a show request from another user");
      continue;
    }
    auto request = read_request(conn.get(), limits);
    if (!request || !is_show_request(*request)) continue;
    if (!shows.send(Show{})) return;
  }
}

proto::Status spawn_listener(Listener listener, UiSender<Show> shows, const Limits& limits) {
  try {
    // limits is captured as a copy, since the detached thread outlives this call and the reference
    // may not. The lambda is mutable so that the captured listener and sender can be moved on into
    // serve.
    std::thread thread([listener = std::move(listener), shows = std::move(shows), limits]() mutable {
      serve(std::move(listener), std::move(shows), limits);
    });
    ::pthread_setname_np(thread.native_handle(), "instance");
    thread.detach();
  } catch (const std::system_error& e) {
    return proto::fail(Error(e.code()));
  }
  return {};
}

}  // namespace velk::desktop::instance
