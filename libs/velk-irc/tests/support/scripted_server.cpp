#include "support/scripted_server.hpp"

#include <poll.h>

#include <asio/write.hpp>

namespace velk::irc::testing {
namespace {

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

ScriptedPeer::ScriptedPeer(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

bool ScriptedPeer::fill(std::chrono::milliseconds timeout) {
  if (eof_ || !wait_readable(socket_.native_handle(), timeout)) return false;
  char chunk[16384];
  std::error_code ec;
  std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
  if (ec || n == 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, n);
  return true;
}

std::optional<std::string> ScriptedPeer::read_line(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0 || !fill(left)) return std::nullopt;
  }
}

std::optional<std::string> ScriptedPeer::read_until(std::string_view prefix, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    if (line->starts_with(prefix)) return line;
  }
}

bool ScriptedPeer::receives_anything(std::chrono::milliseconds timeout) {
  if (!buffer_.empty()) return true;
  return fill(timeout);
}

bool ScriptedPeer::wait_closed(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!eof_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    if (!fill(left) && !eof_) return false;
    buffer_.clear();
  }
  return true;
}

void ScriptedPeer::send(std::string_view raw) {
  std::error_code ec;
  asio::write(socket_, asio::buffer(raw), ec);
}

void ScriptedPeer::send_line(std::string_view text) {
  std::string raw(text);
  raw += "\r\n";
  send(raw);
}

void ScriptedPeer::close() {
  std::error_code ec;
  socket_.close(ec);
}

std::vector<std::string> ScriptedPeer::register_client(std::string_view nick, std::string_view caps) {
  std::vector<std::string> seen;
  while (auto line = read_line()) {
    seen.push_back(*line);
    if (line->starts_with("USER ")) break;
  }
  if (!caps.empty()) {
    send_line(std::string(":srv CAP * LS :") + std::string(caps));
    while (auto line = read_line()) {
      seen.push_back(*line);
      if (line->starts_with("CAP REQ ")) {
        std::string list = line->substr(8);
        if (list.starts_with(':')) list.erase(0, 1);
        send_line(":srv CAP * ACK :" + list);
      }
      if (*line == "CAP END") break;
    }
  }
  send_line(std::string(":srv 001 ") + std::string(nick) + " :Welcome");
  return seen;
}

ScriptedServer::ScriptedServer()
    : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

std::uint16_t ScriptedServer::port() const { return acceptor_.local_endpoint().port(); }

std::unique_ptr<ScriptedPeer> ScriptedServer::accept(std::chrono::milliseconds timeout) {
  if (!wait_readable(acceptor_.native_handle(), timeout)) return nullptr;
  asio::ip::tcp::socket socket(io_);
  std::error_code ec;
  acceptor_.accept(socket, ec);
  if (ec) return nullptr;
  return std::make_unique<ScriptedPeer>(std::move(socket));
}

std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

}  // namespace velk::irc::testing
