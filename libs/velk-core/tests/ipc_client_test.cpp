/*
 * Tests the client end of the daemon's local socket against a fake daemon that plays scripted
 * steps. An exchange writes one JSON request line and reads one reply line; a watch writes one
 * line and then yields replies until the daemon closes. Results are flattened to a single string,
 * either the debug form or the error text, so a test compares the whole outcome. All operations
 * share one `io_context`, which is run to the end for a plain call or for a limited time while a
 * read is left pending.
 */
#include <gtest/gtest.h>

// g++ 12 takes Asio's recycling frame allocator of coroutines for a
// mismatched new and delete (a false positive at -O2).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "support/fake_daemon.hpp"
#include "velk/core/ipc/client.hpp"

namespace velk::core::ipc {
namespace {

using namespace std::chrono_literals;
using testing::DaemonScript;
using testing::FakeDaemon;
namespace step = testing::step;

// One runtime for the whole test, as a caller's thread has: sockets belong
// to the runtime that made them.
asio::io_context io;

// Runs the operation to its end.
template <class T>
T run(asio::awaitable<T> operation) {
  // Optional, since a result type need not have a default value. The coroutine writes to it by
  // reference, which holds because `io.run()` returns only once the work is done.
  std::optional<T> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(operation)); },
      [](std::exception_ptr e) {
        // Thrown out of `io.run()` and so into the test, where it would otherwise be lost.
        if (e) std::rethrow_exception(e);
      });
  // The previous run ended with the context stopped; without this, `run` would return at once and
  // leave `out` empty.
  io.restart();
  io.run();
  return std::move(*out);
}

std::string outcome(const IpcResult<Response>& r) { return r ? debug_form(*r) : "error: " + r.error().display(); }

std::string exchange(const std::string& path, Request request, IpcLimits limits = {}) {
  return outcome(run(ipc_exchange(path, std::nullopt, std::move(request), limits)));
}

const Request kQueries{Request::Queries{}};

TEST(IntegrationIpc, SendsExactlyOneRequestLine) {
  FakeDaemon daemon(testing::answer("{\"kind\":\"done\"}\n"));
  exchange(daemon.socket_path(), kQueries);
  exchange(daemon.socket_path(), {Request::Queries{QueryMode::Anyone}});
  {
    // The watch lives in its own block so that its connection closes at the end of it; the wait
    // for four closed connections below depends on that.
    auto watch = run(ipc_watch(daemon.socket_path(), std::nullopt));
    ASSERT_TRUE(watch.has_value()) << watch.error().display();
  }
  // The byte 0xff never occurs in UTF-8, so the request can't be written as JSON. The connection
  // was already made, which is why the daemon records an empty fourth entry.
  EXPECT_EQ(exchange(daemon.socket_path(), {Request::RepoAdd{"/r\xff", {}, {}}}),
            "error: unreadable message: path contains invalid UTF-8 characters");
  daemon.wait_closed(4);
  const std::vector<std::string> expected = {
      "{\"v\":1,\"op\":\"queries\"}\n",
      "{\"v\":1,\"op\":\"queries\",\"set\":\"anyone\"}\n",
      "{\"v\":1,\"op\":\"watch\"}\n",
      "",
  };
  EXPECT_EQ(daemon.received(), expected);
}

TEST(IntegrationIpc, ExchangesOneReplyLine) {
  const std::string long_name(10'000, 'c');
  // 10,032 bytes in all: 29 before the name, 10,000 of name and 3 after it. The sizes given to
  // `send` further down lie on both sides of 8192 and inside the line.
  const std::string long_reply = "{\"kind\":\"channel\",\"channel\":\"" + long_name + "\"}\n";
  struct Case {
    DaemonScript script;
    std::string expected;
  };
  // The first newline ends the reply, and what follows it is ignored; a close also ends it, so a
  // last line without a newline still counts. A second object on the same line is an error at
  // column 17, after 15 bytes of reply and a blank. A reply of kind `error` comes back as the
  // error itself.
  const std::vector<Case> cases = {
      {testing::answer("{\"kind\":\"queries\",\"queries\":\"mine\"}\n"), "Queries { queries: Mine }"},
      {testing::answer("{\"kind\":\"error\",\"message\":\"not \\\"now\\\"\"}\n"), "error: not \"now\""},
      {{step::read_line(), step::close()}, "error: vorod closed the connection without answering"},
      {testing::answer("{\"kind\":\"done\"}"), "Done"},
      {testing::answer("{\"kind\":\"done\"}   \n"), "Done"},
      {testing::answer("{\"kind\":\"done\"} {\"kind\":\"done\"}\n"),
       "error: unreadable message: trailing characters at line 1 column 17"},
      {testing::answer("{\"kind\":\"done\"}\n{\"kind\":\"error\",\"message\":\"x\"}\n"), "Done"},
      {testing::answer("{\"kind\":\"error\",\"message\":\"\xff\"}\n"),
       "error: can't reach vorod: the reply is not valid UTF-8"},
      {{step::read_line(), step::send(long_reply, {1, 4000, 8191, 8192, 8193, 9000}), step::close()},
       "Channel { channel: \"" + long_name + "\" }"},
  };
  for (const Case& c : cases) {
    FakeDaemon daemon(c.script);
    EXPECT_EQ(exchange(daemon.socket_path(), kQueries), c.expected);
  }

  FakeDaemon blank(testing::answer("\n"));
  const std::string reply = exchange(blank.socket_path(), kQueries);
  // Only the start and one phrase are compared, since the text between them comes from the JSON
  // parser.
  EXPECT_TRUE(reply.starts_with("error: unreadable message: syntax error")) << reply;
  EXPECT_NE(reply.find("end of input"), std::string::npos) << reply;
}

// A `next()` started and left running while the test looks on.
struct PendingNext {
  // Three layers: empty while the read is running, then an error or a value, and a value that is
  // itself empty once the stream has ended. The handler writes through `this`, so the object and
  // the stream must outlive the read.
  std::optional<IpcResult<std::optional<Response>>> result;

  void start(WatchStream& stream) {
    asio::co_spawn(io, stream.next(), [this](std::exception_ptr e, IpcResult<std::optional<Response>> r) {
      if (e) std::rethrow_exception(e);
      result = std::move(r);
    });
  }
  // Real time, unlike `finish`, which returns only when the read is done; the daemon must be
  // released before `finish` is called.
  void run_for(std::chrono::milliseconds d) {
    io.restart();
    io.run_for(d);
  }
  void finish() {
    io.restart();
    io.run();
  }
};

TEST(IntegrationIpc, WatchReadsRepliesUntilTheDaemonCloses) {
  std::string lines;
  for (int i = 0; i < 3; ++i) {
    lines += "{\"kind\":\"overlap\",\"channel\":\"#c\",\"nick\":\"n" + std::to_string(i) + "\",\"paths\":[]}\n";
  }
  lines += R"({"kind":"delivery","channel":"#c","from":"b","message":{"v":1,"session":"s","event":{"type":"text","body":"x"}}})";
  lines += "\n";
  FakeDaemon daemon(DaemonScript{step::read_line(), step::send(lines), step::wait_release(), step::close()});

  auto stream = run(ipc_watch(daemon.socket_path(), std::nullopt));
  ASSERT_TRUE(stream.has_value()) << stream.error().display();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto r = run(stream->next());
    ASSERT_TRUE(r.has_value() && r->has_value());
    seen.push_back(std::string((*r)->kind()) +
                   ((*r)->get<Response::Overlap>() ? " " + (*r)->get<Response::Overlap>()->overlap.nick : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"overlap n0", "overlap n1", "overlap n2", "delivery"}));

  PendingNext p;
  p.start(*stream);
  // The pending read keeps the context busy, so this lasts the full 150 ms.
  p.run_for(150ms);
  EXPECT_FALSE(p.result.has_value()) << "next() should wait while the link is open";
  daemon.release();
  p.finish();
  ASSERT_TRUE(p.result && p.result->has_value());
  EXPECT_FALSE(p.result->value().has_value());
}

TEST(IntegrationIpc, WatchEndsQuietlyAndPassesErrorReplies) {
  {
    FakeDaemon daemon(DaemonScript{step::read_line(), step::close()});
    auto stream = run(ipc_watch(daemon.socket_path(), std::nullopt));
    ASSERT_TRUE(stream.has_value());
    auto r = run(stream->next());
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
  }
  {
    // In a watch an error reply is handed on as an ordinary reply; in an exchange it becomes the
    // error.
    FakeDaemon daemon(testing::answer("{\"kind\":\"error\",\"message\":\"no\\nway\"}\n"));
    auto stream = run(ipc_watch(daemon.socket_path(), std::nullopt));
    ASSERT_TRUE(stream.has_value());
    auto r = run(stream->next());
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ(debug_form(**r), "Error { message: \"no\\nway\" }");
  }
}

TEST(IntegrationIpc, RefusesSocketPathsLongerThanTheAddressHolds) {
  testing::TempDir dir;
  const std::string base = dir.path() + "/";
  const std::string suffix = "/vorod.sock";
  // The filler brings the whole path to exactly 107 bytes: with a base of 20 and the 11 of the
  // suffix, it is 76 long. The base must stay below 96 bytes.
  const std::string sub107 = base + std::string(107 - base.size() - suffix.size(), 'a');
  const std::string sub108 = base + std::string(108 - base.size() - suffix.size(), 'b');
  std::filesystem::create_directory(sub107);
  // Created so that the length is the only thing wrong with the longer path.
  std::filesystem::create_directory(sub108);
  const std::string path107 = sub107 + suffix;
  const std::string path108 = sub108 + suffix;
  ASSERT_EQ(path107.size(), 107u);

  FakeDaemon daemon(testing::answer("{\"kind\":\"done\"}\n"), path107);
  EXPECT_EQ(exchange(path107, kQueries), "Done");
  EXPECT_EQ(exchange(path108, kQueries),
            "error: can't reach vorod: " + path108 +
                " is 108 bytes, longer than a socket's path can be (107): set REDO_VURO to a shorter directory");
  EXPECT_FALSE(std::filesystem::exists(path108));

  const std::string missing = exchange(dir.path() + "/none.sock", kQueries);
  EXPECT_TRUE(missing.starts_with("error: can't reach vorod: ")) << missing;
}

TEST(IntegrationIpc, BoundsTheExchangeButNotAnIdleWatch) {
  IpcLimits limits;
  // Applies to the whole exchange. The watch below gets the same limits, yet stays idle for twice
  // as long and still receives its reply.
  limits.timeout = 200ms;
  {
    FakeDaemon daemon(DaemonScript{step::read_line(), step::wait_hangup()});
    EXPECT_EQ(exchange(daemon.socket_path(), kQueries, limits), "error: can't reach vorod: timed out after 200 milliseconds");
  }
  FakeDaemon daemon(
      DaemonScript{step::read_line(), step::wait_release(), step::send("{\"kind\":\"done\"}\n"), step::close()});
  auto stream = run(ipc_watch(daemon.socket_path(), std::nullopt, limits));
  ASSERT_TRUE(stream.has_value());
  PendingNext p;
  p.start(*stream);
  p.run_for(400ms);
  EXPECT_FALSE(p.result.has_value());
  daemon.release();
  p.finish();
  ASSERT_TRUE(p.result && p.result->has_value() && p.result->value().has_value());
  EXPECT_EQ(debug_form(*p.result->value()), "Done");
}

TEST(IntegrationIpc, CapsTheLengthOfAReplyLine) {
  {
    // One byte over the cap and no newline, so the client has to give up by length instead of
    // waiting for the line to end.
    FakeDaemon daemon(DaemonScript{step::read_line(), step::send(std::string(16 * 1024 * 1024 + 1, ' ')),
                                   step::wait_hangup()});
    EXPECT_EQ(exchange(daemon.socket_path(), kQueries),
              "error: unreadable message: reply line longer than 16777216 bytes");
    daemon.wait_closed(1);  // the client dropped the connection
  }
  IpcLimits limits;
  limits.max_line = 20;
  const std::string at_cap = "{\"kind\":\"done\"}     ";  // 20 bytes
  // One script for each connection, in order. The newline isn't counted: 15 bytes of reply and 5
  // blanks fit a cap of 20, and one more blank doesn't.
  FakeDaemon daemon(std::vector<DaemonScript>{testing::answer(at_cap + "\n"), testing::answer(at_cap + " \n")});
  EXPECT_EQ(exchange(daemon.socket_path(), kQueries, limits), "Done");
  EXPECT_EQ(exchange(daemon.socket_path(), kQueries, limits),
            "error: unreadable message: reply line longer than 20 bytes");
}

TEST(IntegrationIpc, WritingToAGoneDaemonIsAnErrorNotASignal) {
  FakeDaemon daemon(DaemonScript{step::close()});
  auto connection = run(ipc_connect(daemon.socket_path()));
  ASSERT_TRUE(connection.has_value());
  // The close must have happened before the write, or the write could still succeed. By default,
  // writing to a closed socket raises SIGPIPE, which would end the test process.
  daemon.wait_closed(1);
  auto written = run(ipc_write_request(*connection, RequestEnvelope(kQueries)));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display(), "can't reach vorod: Broken pipe");
}

TEST(IntegrationIpc, RefusesADaemonOfAnotherUser) {
  // Only root may switch the child to another uid.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string path = dir.path() + "/vorod.sock";
  // The child writes to `ready` once it is listening, and to `report` the number of bytes it got.
  int ready[2];
  int report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A listener as uid 65534 that reports how many bytes it received.
    if (::setuid(65534) != 0) ::_exit(2);
    // Zeroed, so the copied path ends in a null byte.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    const int conn = ::accept(fd, nullptr, nullptr);
    char buf[256];
    ssize_t total = 0;
    for (ssize_t n; (n = ::read(conn, buf, sizeof buf)) > 0;) total += n;
    // Capped to fit one byte; a plain cast would turn 256 into 0, which is the value the test
    // hopes for.
    const unsigned char count = static_cast<unsigned char>(total > 255 ? 255 : total);
    (void)!::write(report[1], &count, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(exchange(path, kQueries), "error: can't reach vorod: " + path + " belongs to another user (uid 65534)");
  // Starts at a wrong value, so a failed read can't pass for zero bytes. Zero shows that the
  // client checked the owner before it sent its request.
  unsigned char received = 255;
  EXPECT_EQ(::read(report[0], &received, 1), 1);
  EXPECT_EQ(received, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 0 also confirms that the child's `setuid`, `bind` and `listen` went through, since
  // those leave with 2 or 3.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

}  // namespace
}  // namespace velk::core::ipc
