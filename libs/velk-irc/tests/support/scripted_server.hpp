#pragma once

// An in-process IRC server on 127.0.0.1 that a test scripts line by line.
// Its calls block (with time-outs) on the test's own thread.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::irc::testing {

using namespace std::chrono_literals;

class ScriptedPeer {
 public:
  explicit ScriptedPeer(asio::ip::tcp::socket socket);

  // The next line from the client without its CR LF; none at the end of the
  // stream or after the time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 5s);
  // Lines until one starts with `prefix` (which is returned); none if it
  // never comes.
  std::optional<std::string> read_until(std::string_view prefix, std::chrono::milliseconds timeout = 5s);
  // Whether any byte arrives within the time.
  bool receives_anything(std::chrono::milliseconds timeout);
  // True once the client has closed its side (end of stream).
  bool wait_closed(std::chrono::milliseconds timeout = 5s);

  void send(std::string_view raw);       // bytes as they are
  void send_line(std::string_view text);  // with CR LF
  void close();

  // Reads the opening lines up to USER, answers CAP LS with `caps`, ACKs any
  // REQ, waits for CAP END when capabilities were offered, then welcomes
  // `nick`. Gives every line read.
  std::vector<std::string> register_client(std::string_view nick = "ana", std::string_view caps = "");

 private:
  bool fill(std::chrono::milliseconds timeout);

  asio::ip::tcp::socket socket_;
  std::string buffer_;
  bool eof_ = false;
};

class ScriptedServer {
 public:
  ScriptedServer();
  [[nodiscard]] std::uint16_t port() const;
  // The next connection; none after the time-out.
  std::unique_ptr<ScriptedPeer> accept(std::chrono::milliseconds timeout = 5s);

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
};

// A free TCP port on 127.0.0.1 (bound, then released).
std::uint16_t free_port();

}  // namespace velk::irc::testing
