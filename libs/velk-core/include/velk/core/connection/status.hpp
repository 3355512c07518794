#pragma once

// The connection status the window's status line shows.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace velk::core {

// A UTC date-time with nanoseconds.
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct NetStatus {
  struct Connecting {
    std::uint32_t attempt = 1;  // counting from 1
    bool operator==(const Connecting&) const = default;
  };
  struct Connected {
    UtcTime since;  // registration finished
    bool operator==(const Connected&) const = default;
  };
  struct Offline {
    std::string reason;
    UtcTime since;     // went down
    UtcTime retry_at;  // the next attempt
    bool operator==(const Offline&) const = default;
  };

  std::variant<Connecting, Connected, Offline> value = Connecting{};

  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&value);
  }

  // "connecting…", "connecting… (attempt 3)", "connected", or
  // "offline for 1m (reason), retrying in 3s" / "…, retrying now".
  [[nodiscard]] std::string describe(UtcTime now) const;
  // The short form: "offline, retrying in 3s" or "offline, retrying now";
  // any other status as describe() gives it.
  [[nodiscard]] std::string describe_with_retry(UtcTime now) const;

  bool operator==(const NetStatus&) const = default;
};

// "59s", "1m", "59m", "1h": rounded up, the unit by size; "0s" for a span
// of zero or less.
std::string rounded_duration(std::chrono::nanoseconds span);

}  // namespace velk::core
