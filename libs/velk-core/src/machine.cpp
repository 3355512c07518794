/*
 * Finds a name for this machine and keeps a random identifier in a file. The name is taken from
 * the first source that has one: hostnamectl, the hostname file, then the hostname program.
 * Programs are spawned with a deadline and an output limit, and count only if they exit with
 * status 0. The identifier file is read first and created only when that gives nothing.
 */
#include "velk/core/machine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

#include "velk/core/paths.hpp"
#include "velk/proto/unicode.hpp"

extern char** environ;

namespace velk::core {

namespace fs = std::filesystem;
namespace unicode = proto::unicode;
using Clock = std::chrono::steady_clock;

namespace {

// Checked after each read, so the buffer can pass it by less than one 4096-byte chunk before
// reading stops.
constexpr std::size_t MAX_OUTPUT = 64 * 1024;
constexpr auto PROGRAM_DEADLINE = std::chrono::seconds(2);

// Invalid and blank output both become nullopt, so a caller can go on to its next source.
std::optional<std::string> trimmed_text(std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) return std::nullopt;
  auto text = unicode::trim(bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Waits for the child until the deadline, then kills and reaps it. True when
// it exited by itself with status 0.
bool reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    // waitpid has no timeout of its own, so the child is polled every 5 ms. The deadline is tested
    // after the poll: a child that has already ended is judged by its status even when time is up.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  // SIGKILL can't be caught, so this wait is short, and it keeps a zombie from staying behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

namespace detail {

std::optional<std::string> run_for_line_within(const std::string& program, const std::string& argument,
                                               std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the child; the copy made on descriptor 1 doesn't inherit
  // the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  int read_end = pipe_fds[0];
  int write_end = pipe_fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // argv wants writable characters, hence the copies.
  std::string prog = program;
  std::string arg = argument;
  std::array<char*, 3> argv{prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end goes right after this: while it is open, read would never report the
  // end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(write_end);
  if (rc != 0) {
    ::close(read_end);
    return std::nullopt;
  }

  std::string out;
  bool too_long = false;
  bool timed_out = false;
  char buf[4096];
  for (;;) {
    // Worked out anew each round, so interrupted or repeated polls can't stretch the limit. Less
    // than a millisecond rounds down to 0 and counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd pfd{read_end, POLLIN, 0};
    int p = ::poll(&pfd, 1, static_cast<int>(left));
    if (p < 0) {
      if (errno == EINTR) continue;
      timed_out = true;
      break;
    }
    if (p == 0) continue;
    ssize_t n = ::read(read_end, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > MAX_OUTPUT) {
      too_long = true;
      break;
    }
  }
  ::close(read_end);
  // After a timeout or too much output the deadline is now, so a child still running is killed at
  // once. After a normal end of output it has the remaining time to exit.
  bool ok = reap(pid, (timed_out || too_long) ? Clock::now() : deadline);
  if (!ok || timed_out || too_long) return std::nullopt;
  return trimmed_text(out);
}

// Empty when all three sources fail.
std::string machine_name_from(const fs::path& hostname_file) {
  if (auto pretty = run_for_line("hostnamectl", "--pretty")) return *pretty;
  if (auto file = read_trimmed_file(hostname_file)) return *file;
  if (auto shortname = run_for_line("hostname", "-s")) return *shortname;
  return {};
}

}  // namespace detail

std::optional<std::string> run_for_line(const std::string& program, const std::string& argument) {
  return detail::run_for_line_within(program, argument,
                                     std::chrono::duration_cast<std::chrono::milliseconds>(PROGRAM_DEADLINE));
}

std::string machine_name() { return detail::machine_name_from("/etc/hostname"); }

std::optional<std::string> new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until all
    // 16 are there.
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  // Puts the version, 4, in the high half of byte 6: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to the variant, binary 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::string> read_or_create_uuid_file(const fs::path& path) {
  if (auto existing = read_trimmed_file(path)) return existing;
  auto fresh = new_uuid_v4();
  if (!fresh) return std::nullopt;
  const std::string& text = *fresh;

  // With O_EXCL only one of several processes can create the file; the others fail here and read
  // the winner's below.
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // Some write errors surface only on close, so the identifier isn't reported as stored before
    // that succeeds.
    if (::close(fd) != 0) ok = false;
    if (ok) return text;
  }
  return read_trimmed_file(path);
}

}  // namespace velk::core
