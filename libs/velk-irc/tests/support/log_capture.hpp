#pragma once

// Captures what the IRC client logs, at every level, while it lives.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velk::irc::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // "LEVEL message", one entry per event, e.g. "trace >> NICK ana".
  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;  // in any entry

  struct Store {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };

 private:
  std::shared_ptr<Store> store_;
};

}  // namespace velk::irc::testing
