/*
 * Speaks IRC to a loopback server over a blocking socket, on the thread that also runs the Qt
 * event loop. Received bytes gather in buffer_, and read_until takes whole lines off its front, so
 * a line it passes over is gone for later calls, while lines after a match stay for the next one.
 */
#include "support/raw_client.hpp"

#include <QCoreApplication>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velk::test {

RawClient::RawClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  timeval tv{0, 100'000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

RawClient::~RawClient() { ::close(fd_); }

void RawClient::send(const std::string& line) {
  const std::string raw = line + "\r\n";
  (void)::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
}

bool RawClient::register_and_join(const std::string& nick, const std::string& channel) {
  send("NICK " + nick);
  send("USER " + nick + " 0 * :" + nick);
  if (!read_until(" 001 ")) return false;
  send("JOIN " + channel);
  // 366 ends the channel's name list, so the join is complete by then.
  return read_until(" 366 ").has_value();
}

std::optional<std::string> RawClient::read_until(const std::string& needle, std::chrono::milliseconds guard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < end) {
    for (std::size_t nl; (nl = buffer_.find("\r\n")) != std::string::npos;) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 2);
      // "PING :abc" is answered with "PONG :abc". The line is still matched against the needle
      // afterwards.
      if (line.starts_with("PING ")) send("PONG " + line.substr(5));
      if (line.find(needle) != std::string::npos) return line;
    }
    // Keeps the window's events flowing while the test waits here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  // An unfinished line stays in buffer_ for the next call.
  return std::nullopt;
}

}  // namespace velk::test
