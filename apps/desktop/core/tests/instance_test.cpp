/*
 * Plays both sides of the single-instance hand-over: one start claims a socket under a home
 * directory, later starts ask the claimed one to show itself. The tests act as further callers of
 * show_running_instance or as plain AF_UNIX clients that write raw bytes. A claimed Listener goes
 * to spawn_listener, whose thread pushes Show values into a UI channel. A ManualExecutor delivers
 * them on the test's own thread, so the show counters change only while the test pumps it, and a
 * test has to pump before it reads a count.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "velk/desktop/instance.hpp"
#include "velk/desktop/manual_executor.hpp"

namespace velk::desktop::instance {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
namespace fs = std::filesystem;

// The zeroed struct and the copy of at most size minus one bytes keep sun_path terminated. A
// longer path is cut, so callers must pass one that fits, 107 bytes on Linux.
sockaddr_un addr_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

// A client connection; -1 when the connect failed.
int connect_to(const fs::path& path, int flags = 0) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  auto addr = addr_of(path);
  // On Linux a non-blocking connect to a full AF_UNIX queue fails at once with EAGAIN, so -1 also
  // stands for "queue full"; the backlog test relies on that.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True means that the kernel took the bytes, not that the listener accepted the request.
// MSG_NOSIGNAL turns a peer that has already hung up into a failed send instead of a SIGPIPE that
// would end the test program, and the close gives the reader its end of file.
bool send_request(const fs::path& path, std::string_view bytes) {
  int fd = connect_to(path);
  if (fd < 0) return false;
  bool ok = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// Uses EXPECT because gtest's ASSERT macros need a void function. After a failure or a HandedOver
// the caller gets a default Listener, and the test is already marked as failed.
Listener claim_in(const fs::path& home) {
  auto outcome = show_running_instance(home);
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().display());
  if (!outcome) return {};
  auto* claimed = std::get_if<Claimed>(&*outcome);
  EXPECT_NE(claimed, nullptr);
  return claimed ? std::move(claimed->listener) : Listener();
}

// A claimed socket served on the thread "instance", its shows counted on a
// manual UI thread.
struct Served {
  // The receiver is started before the listener thread exists, so the first show already finds its
  // callback. That callback captures `this`, so a Served must stay where it was built.
  explicit Served(Limits limits = {}) {
    auto [tx, rx] = make_ui_channel<Show>(ex, 16);
    receiver = std::move(rx);
    receiver.start([this](std::vector<Show> batch) { shows += static_cast<int>(batch.size()); });
    EXPECT_TRUE(spawn_listener(claim_in(home.path()), std::move(tx), limits));
  }
  // Drains until `want` shows arrived or the guard time passed.
  int wait_for(int want, std::chrono::milliseconds guard = 5s) {
    // Each wait is capped at 20 ms so that the deadline is looked at even when nothing arrives.
    // The loop stops as soon as `want` is reached, so a surplus show that comes later goes
    // unnoticed unless the caller pauses and drains again.
    auto deadline = std::chrono::steady_clock::now() + guard;
    while (shows < want && std::chrono::steady_clock::now() < deadline) ex.wait_and_run(20ms);
    return shows;
  }
  fs::path sock() const { return socket_path(home.path()); }

  // Members are destroyed in reverse order: the receiver goes before the executor it was made
  // with, and the directory goes last.
  TempDir home;
  ManualExecutor ex;
  UiReceiver<Show> receiver;
  int shows = 0;
};

TEST(Instance, RequestBytes) {
  Served s;
  struct Case {
    std::string bytes;
    int shows;
  };
  // Blanks and line ends around the word are accepted; other letter case, extra words, a second
  // line, an empty request and a stray byte are not.
  const Case cases[] = {
      {"show", 1},   {"show\n", 1},        {" \tshow\r\n", 1}, {"SHOW", 0},
      {"show x", 0}, {"show\nshow\n", 0}, {"", 0},            {"sh\xffow", 0},
  };
  int expected = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(send_request(s.sock(), c.bytes));
    // A plain "show" behind each case shows whether the case counted.
    ASSERT_TRUE(send_request(s.sock(), "show"));
    // The count runs on across cases: the three accepted ones bring it to 2, 4 and 6, then "SHOW"
    // adds only its plain follower and makes 7.
    expected += c.shows + 1;
    EXPECT_EQ(s.wait_for(expected), expected) << "request " << ::testing::PrintToString(c.bytes);
  }
  EXPECT_FALSE(is_show_request("show\nshow\n"));
}

TEST(Instance, StaleFileIsClaimedAndALiveListenerGetsTheHandOver) {
  TempDir home;
  // A socket bound and closed leaves a stale file.
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto addr = addr_of(socket_path(home.path()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  // Closing a bound AF_UNIX socket leaves its file behind. Without this check the claim at the end
  // could pass on an empty directory and prove nothing about stale files.
  ASSERT_TRUE(fs::exists(socket_path(home.path())));
  Served s;
  // Move the served claim over this home: claim a second time in s.home.
  auto outcome = show_running_instance(s.home.path());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
  EXPECT_EQ(s.wait_for(1), 1);
  // wait_for returned at the first show; the pause and the extra drain would reveal the same
  // hand-over being delivered twice.
  std::this_thread::sleep_for(50ms);
  s.ex.run_ready();
  EXPECT_EQ(s.shows, 1);

  // A file with no listener behind it refuses the connect, and that must lead to a claim, not to
  // an error.
  auto stale = show_running_instance(home.path());
  ASSERT_TRUE(stale.has_value()) << stale.error().display();
  EXPECT_TRUE(std::holds_alternative<Claimed>(*stale));
}

// A listener that is alive but slow must not be taken for a stale file: replacing its socket would
// cut a running instance off from later starts.
TEST(Instance, AFullBacklogIsAFailedCheckAndKeepsTheFile) {
  TempDir home;
  auto path = socket_path(home.path());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto addr = addr_of(path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing here calls accept, so connections pile up in the queue until the kernel turns one
  // away.
  ASSERT_EQ(::listen(fd, 0), 0);
  std::vector<int> held;
  while (true) {
    int c = connect_to(path, SOCK_NONBLOCK);
    if (c < 0) break;
    held.push_back(c);
    // Ends the test if the queue never fills, instead of looping until descriptors run out.
    ASSERT_LT(held.size(), 100u);
  }
  Limits limits;
  // The queue stays full, so the check can only end by giving up; this bounds how long that takes.
  limits.connect_wait = 200ms;
  auto outcome = show_running_instance(home.path(), limits);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(fs::exists(path));
  for (int c : held) ::close(c);
  ::close(fd);
}

TEST(Instance, ErrorsOfTheCheck) {
  TempDir dir;
  testing::write_text(dir / "file", "");
  // "file" is a plain file, so using it as a directory gives ENOTDIR. The comparison is made on
  // the root error, whatever context was put around it.
  auto under_file = show_running_instance(dir / "file" / "home");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().root().code(), std::errc::not_a_directory) << under_file.error().display();

  // The 120 characters alone exceed the 108 bytes of sun_path on Linux, so the path has to be
  // refused rather than cut to some other file's name.
  auto too_long = show_running_instance(dir / std::string(120, 'x'));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_NE(too_long.error().display().find("too long"), std::string::npos);
}

TEST(Instance, ConcurrentStartsGiveOneClaim) {
  TempDir home;
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto addr = addr_of(socket_path(home.path()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  // An element stays empty when its call failed.
  std::vector<std::optional<Outcome>> outcomes(8);
  std::atomic<bool> go{false};
  std::vector<std::thread> starters;
  for (auto& out : outcomes) {
    // `out` is itself a reference, so the capture binds to the vector's element and stays valid
    // after the loop step ends.
    starters.emplace_back([&] {
      while (!go) std::this_thread::yield();
      auto r = show_running_instance(home.path());
      if (r) out = std::move(*r);
    });
  }
  // Holding the threads back until all eight exist makes their calls overlap on the one stale
  // file.
  go = true;
  for (auto& t : starters) t.join();
  Listener listener;
  int claimed = 0, handed = 0;
  for (auto& out : outcomes) {
    ASSERT_TRUE(out.has_value());
    if (auto* c = std::get_if<Claimed>(&*out)) {
      ++claimed;
      listener = std::move(c->listener);
    } else {
      ++handed;
    }
  }
  EXPECT_EQ(claimed, 1);
  EXPECT_EQ(handed, 7);

  // No thread served the socket during the race, so the seven hand-overs are still queued on the
  // claimed listener. Serving it now must bring out every one: 8 starts less 1 claim is 7 shows.
  ManualExecutor ex;
  auto [tx, rx] = make_ui_channel<Show>(ex);
  int shows = 0;
  rx.start([&](std::vector<Show> b) { shows += static_cast<int>(b.size()); });
  ASSERT_TRUE(spawn_listener(std::move(listener), std::move(tx)));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (shows < 7 && std::chrono::steady_clock::now() < deadline) ex.wait_and_run(20ms);
  EXPECT_EQ(shows, 7);
}

TEST(Instance, OversizedAndSilentRequestsAreBounded) {
  Limits limits;
  limits.read_limit = 300ms;
  Served s(limits);
  {
    int fd = connect_to(s.sock());
    ASSERT_GE(fd, 0);
    std::string big(1 << 20, 'x');
    // A megabyte does not fit the socket buffer, so this send can block once the listener stops
    // reading; on the test thread it would stall everything below.
    std::thread writer([&] { (void)::send(fd, big.data(), big.size(), MSG_NOSIGNAL); });
    ASSERT_TRUE(send_request(s.sock(), "show"));
    EXPECT_EQ(s.wait_for(1), 1);
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown wakes a send that is still blocked, otherwise the join could hang. The close
    // comes after the join so that the writer never uses a closed or reused descriptor.
    writer.join();
    ::close(fd);
  }
  // This peer connects and sends nothing, so only read_limit can end the wait for it. The count
  // goes to 2 because the show above is already in it.
  int silent = connect_to(s.sock());
  ASSERT_GE(silent, 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_request(s.sock(), "show"));
  EXPECT_EQ(s.wait_for(2), 2);
  // wait_for alone would allow 5 s; this tighter bound checks that the silent peer delays the next
  // request by little more than its 300 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ::close(silent);
}

TEST(Instance, TheLoopSurvivesRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own memory checks need descriptors (a pipe) and report
  // false faults once none is left.
  GTEST_SKIP() << "runs without the sanitizers";
#endif
  TempDir home;
  // The descriptor limit applies to a whole process, so the starved part runs in a child. Its exit
  // code names the step: 2 claim, 3 listener thread, 4 client, 5 a show too early, 6 a final count
  // other than one.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ManualExecutor ex;
    auto [tx, rx] = make_ui_channel<Show>(ex);
    int shows = 0;
    rx.start([&](std::vector<Show> b) { shows += static_cast<int>(b.size()); });
    auto outcome = show_running_instance(home.path());
    // _exit skips exit handlers and the output buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (!outcome || !std::holds_alternative<Claimed>(*outcome)) ::_exit(2);
    Limits limits;
    limits.accept_pause = 20ms;
    rlimit lim{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    // The client connects and sends before the fillers take the remaining descriptors, since it
    // needs one itself.
    int client = connect_to(socket_path(home.path()));
    if (client < 0) ::_exit(4);
    (void)::send(client, "show", 4, MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    std::vector<int> fillers;
    fillers.reserve(64);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    // The listener starts only now, so its first accept finds no descriptor.
    if (!spawn_listener(std::move(std::get<Claimed>(*outcome).listener), std::move(tx), limits)) ::_exit(3);
    // Fifteen times accept_pause: long enough for accept to fail repeatedly while no show may come
    // through.
    std::this_thread::sleep_for(300ms);
    ex.run_ready();
    if (shows != 0) ::_exit(5);
    // The client is still queued with its bytes in the socket, so once descriptors are free the
    // show arrives without a new request.
    for (int fd : fillers) ::close(fd);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (shows < 1 && std::chrono::steady_clock::now() < deadline) ex.wait_and_run(20ms);
    ::_exit(shows == 1 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Instance, ModesOfAClaimAndPeersOfAnotherUser) {
  TempDir dir;
  auto home = dir / "a" / "home";
  Served s;
  {
    auto outcome = show_running_instance(home);
    ASSERT_TRUE(outcome.has_value());
    // The missing parent is created as private as the home itself.
    EXPECT_EQ(testing::mode_of(dir / "a"), 0700u);
    EXPECT_EQ(testing::mode_of(home), 0700u);
    EXPECT_EQ(testing::mode_of(socket_path(home)), 0600u);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(s.home.path().c_str(), 0755);
  ::chmod(s.sock().c_str(), 0666);
  // The child of a threaded process may only make plain system calls: the
  // address is made before the fork.
  sockaddr_un addr = addr_of(s.sock());
  // The wider modes set above let another user reach the socket, so the file permissions are not
  // what keeps that user's show from counting.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group has to change first: after setuid the process no longer has the right to change
    // it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    // The listener may have refused the peer already; the write may fail.
    (void)::send(fd, "show", 4, MSG_NOSIGNAL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The child has exited, so its connection came before this one. A count of 1 is this request
  // alone; 2 would mean that the other user's show was counted.
  ASSERT_TRUE(send_request(s.sock(), "show"));
  EXPECT_EQ(s.wait_for(1), 1);
  std::this_thread::sleep_for(100ms);
  s.ex.run_ready();
  EXPECT_EQ(s.shows, 1);
}

TEST(Instance, TheThreadEndsAtTheNextShowOnceTheReceiverIsGone) {
  Served s;
  s.receiver.close();
  // This request makes the thread push into the closed channel, which is how it learns that the
  // receiver is gone.
  ASSERT_TRUE(send_request(s.sock(), "show"));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  bool refused = false;
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    // These probes send nothing. Connect fails once no one listens any more, whether or not the
    // file is still there.
    int fd = connect_to(s.sock());
    refused = fd < 0;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace velk::desktop::instance
