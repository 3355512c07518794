#pragma once

// A scripted stand-in for the local daemon: a thread listening on a Unix
// socket in a fresh temporary folder. Each accepted connection plays the
// next script (the last one repeats) and records the bytes it received.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velk::core::testing {

struct DaemonStep {
  enum class Kind {
    ReadLine,     // read the request line (up to LF or end of file)
    Send,         // write bytes, in pieces cut at `cuts`
    Close,        // close the connection now
    WaitRelease,  // wait until release() or the client hangs up
    WaitHangup,   // stay silent until the client hangs up
  };
  Kind kind = Kind::ReadLine;
  std::string bytes;
  std::vector<std::size_t> cuts;
};

using DaemonScript = std::vector<DaemonStep>;

namespace step {
inline DaemonStep read_line() { return {DaemonStep::Kind::ReadLine, {}, {}}; }
inline DaemonStep send(std::string bytes, std::vector<std::size_t> cuts = {}) {
  return {DaemonStep::Kind::Send, std::move(bytes), std::move(cuts)};
}
inline DaemonStep close() { return {DaemonStep::Kind::Close, {}, {}}; }
inline DaemonStep wait_release() { return {DaemonStep::Kind::WaitRelease, {}, {}}; }
inline DaemonStep wait_hangup() { return {DaemonStep::Kind::WaitHangup, {}, {}}; }
}  // namespace step

// The usual script: read the request, answer with `reply`, close.
DaemonScript answer(std::string reply);

// A fresh folder under the system's temporary directory, removed with
// everything in it when dropped.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class FakeDaemon {
 public:
  // Listens on "vorod.sock" in a fresh folder, or on `socket_path`.
  explicit FakeDaemon(DaemonScript script, std::optional<std::string> socket_path = std::nullopt);
  explicit FakeDaemon(std::vector<DaemonScript> scripts, std::optional<std::string> socket_path = std::nullopt);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  [[nodiscard]] const std::string& socket_path() const { return path_; }

  // Bytes received on each connection so far, in order of connection.
  [[nodiscard]] std::vector<std::string> received() const;
  // Waits until `n` connections have finished their scripts and closed.
  void wait_closed(std::size_t n) const;
  // Lets every WaitRelease step go on.
  void release();

 private:
  void run();
  void serve(int fd, const DaemonScript& script, std::size_t index);
  // Waits for the descriptor to become readable or for a wake-up; false
  // when woken.
  bool wait_readable(int fd, bool released_counts) const;

  std::optional<TempDir> dir_;
  std::string path_;
  std::vector<DaemonScript> scripts_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  bool released_ = false;
  bool stopping_ = false;
  std::size_t closed_ = 0;
  std::vector<std::string> received_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace velk::core::testing
