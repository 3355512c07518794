#pragma once

// A plain blocking IRC client on loopback for the other side of a test.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velk::test {

// Lines end in CRLF; reads time out every 100 ms so waits can run the
// event loop.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  void send(const std::string& line);
  // Registers as `nick` and joins `channel`; false when either never ends.
  bool register_and_join(const std::string& nick, const std::string& channel);
  // Lines until one contains `needle`, answering PINGs; none after `guard`.
  std::optional<std::string> read_until(const std::string& needle,
                                        std::chrono::milliseconds guard = std::chrono::seconds(20));

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string buffer_;
};

}  // namespace velk::test
