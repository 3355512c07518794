/*
 * Plays the daemon for client tests: it listens on a Unix socket and treats each connection as a
 * script of steps says. One thread serves the clients one after another and collects what each of
 * them sent. The test's thread and the serving thread share the received text, the count of closed
 * connections and two flags, all under one mutex. A pipe wakes the serving thread out of poll when
 * a flag changes.
 */
#include "support/fake_daemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velk::core::testing {

namespace {

[[noreturn]] void fail_os(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
// test program. send may take only part of the data, so the loop goes on from where it stopped.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the client went away
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

DaemonScript answer(std::string reply) { return {step::read_line(), step::send(std::move(reply)), step::close()}; }

TempDir::TempDir() {
  // Short, so that socket paths stay well under the limit.
  std::string base = std::filesystem::temp_directory_path().string() + "/vd-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so base is the real path only after this
  // call.
  if (::mkdtemp(base.data()) == nullptr) fail_os("mkdtemp");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

FakeDaemon::FakeDaemon(DaemonScript script, std::optional<std::string> socket_path)
    : FakeDaemon(std::vector<DaemonScript>{std::move(script)}, std::move(socket_path)) {}

// The list must hold at least one script, because run falls back to the last one.
FakeDaemon::FakeDaemon(std::vector<DaemonScript> scripts, std::optional<std::string> socket_path)
    : scripts_(std::move(scripts)) {
  if (socket_path) {
    path_ = *socket_path;
  } else {
    dir_.emplace();
    path_ = dir_->path() + "/vorod.sock";
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An equal size is refused as well, which leaves room for the closing zero byte that addr{} has
  // already put there.
  if (path_.size() >= sizeof addr.sun_path) throw std::invalid_argument("socket path too long");
  std::memcpy(addr.sun_path, path_.data(), path_.size());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail_os("socket");
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) fail_os("bind");
  if (::listen(listener_, 8) < 0) fail_os("listen");
  if (::pipe2(wake_, O_CLOEXEC) < 0) fail_os("pipe");
  // Started last, so that the thread finds the socket and the pipe ready. The socket is already
  // listening, so a client may connect as soon as the constructor returns.
  thread_ = std::thread([this] { run(); });
}

FakeDaemon::~FakeDaemon() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag is set before the byte is written, so the woken thread is sure to see it. The
  // descriptors are closed only after the join, since the thread uses them until then.
  const char c = 0;
  (void)::write(wake_[1], &c, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::unlink(path_.c_str());
}

std::vector<std::string> FakeDaemon::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void FakeDaemon::wait_closed(std::size_t n) const {
  std::unique_lock lock(mutex_);
  // Blocks until n connections have ended; what those clients sent is then complete in received().
  changed_.wait(lock, [&] { return closed_ >= n; });
}

void FakeDaemon::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag stays set, so a release that comes before the script reaches its WaitRelease step
    // isn't lost.
    released_ = true;
  }
  const char c = 1;
  (void)::write(wake_[1], &c, 1);
}

// Waits until fd has data or has been hung up. Gives false when the daemon is stopping, when poll
// fails or, if released_counts is set, after a release.
bool FakeDaemon::wait_readable(int fd, bool released_counts) const {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || (released_counts && released_)) return false;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The wake byte is taken out first, or poll would return at once for ever. The byte's value
    // doesn't matter; the flags decide.
    if (fds[1].revents != 0) {
      char c;
      (void)::read(wake_[0], &c, 1);
      continue;  // re-check the flags
    }
    if (fds[0].revents != 0) return true;
  }
}

void FakeDaemon::run() {
  for (std::size_t index = 0;; ++index) {
    if (!wait_readable(listener_, false)) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    {
      std::lock_guard lock(mutex_);
      // Added before serving, so that received_[index] exists for this client even if it never
      // sends anything.
      received_.emplace_back();
    }
    // Clients beyond the list get the last script again: with two scripts, the third client has
    // index 2 and min(2, 1) picks script 1.
    serve(fd, scripts_[std::min(index, scripts_.size() - 1)], index);
    ::close(fd);
    {
      std::lock_guard lock(mutex_);
      ++closed_;
    }
    changed_.notify_all();
  }
}

void FakeDaemon::serve(int fd, const DaemonScript& script, std::size_t index) {
  // Reads what is there; false at end of file or on a wake-up.
  auto read_some = [&](bool released_counts) {
    if (!wait_readable(fd, released_counts)) return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    std::lock_guard lock(mutex_);
    received_[index].append(buf, static_cast<std::size_t>(n));
    return true;
  };
  for (const DaemonStep& s : script) {
    switch (s.kind) {
      case DaemonStep::Kind::ReadLine:
        for (;;) {
          {
            std::lock_guard lock(mutex_);
            // Searches everything this client has sent so far, so a newline that came with earlier
            // data ends the step without another read.
            if (received_[index].find('\n') != std::string::npos) break;
          }
          if (!read_some(false)) break;
        }
        break;
      case DaemonStep::Kind::Send: {
        std::size_t at = 0;
        // Cuts are offsets from the start of the reply, in rising order: "hello\n" with cuts 2 and
        // 4 goes out as "he", "ll" and "o\n".
        for (std::size_t cut : s.cuts) {
          write_all(fd, s.bytes.data() + at, cut - at);
          at = cut;
          ::usleep(2000);  // let the client see a partial line
        }
        write_all(fd, s.bytes.data() + at, s.bytes.size() - at);
        break;
      }
      case DaemonStep::Kind::Close:
        // Skips the steps that remain; run closes the connection.
        return;
      case DaemonStep::Kind::WaitRelease:
        // Keeps collecting input until the release, and also ends if the client hangs up first.
        while (read_some(true)) {
        }
        break;
      case DaemonStep::Kind::WaitHangup:
        while (read_some(false)) {
        }
        break;
    }
  }
}

}  // namespace velk::core::testing
