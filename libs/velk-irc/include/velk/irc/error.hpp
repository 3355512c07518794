#pragma once

// The one error value of the IRC client.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "velk/proto/error.hpp"

namespace velk::irc {

// The client's own system-level failures.
enum class IrcErrc {
  no_address = 1,   // "could not resolve to any address"
  line_too_long,    // "max line length exceeded"
};
const std::error_category& irc_category();
std::error_code make_error_code(IrcErrc e);

class IrcError {
 public:
  struct Connect {
    std::error_code source;
    bool operator==(const Connect&) const = default;
  };
  struct Tls {
    std::string reason;
    bool operator==(const Tls&) const = default;
  };
  struct Unreadable {
    std::error_code source;
    bool operator==(const Unreadable&) const = default;
  };
  struct RegistrationTimeout {
    std::chrono::nanoseconds after;
    bool operator==(const RegistrationTimeout&) const = default;
  };
  struct Closed {
    std::string reason;
    bool operator==(const Closed&) const = default;
  };
  struct PasswordRefused {
    bool operator==(const PasswordRefused&) const = default;
  };
  struct Sasl {
    std::string reason;
    bool operator==(const Sasl&) const = default;
  };
  struct NickRejected {
    std::string nick;
    bool operator==(const NickRejected&) const = default;
  };
  struct TooLong {
    std::size_t bytes;
    bool operator==(const TooLong&) const = default;
  };
  struct InvalidLine {
    std::string_view reason;  // a fixed text of Line::validate
    bool operator==(const InvalidLine&) const = default;
  };
  struct NotConnected {
    bool operator==(const NotConnected&) const = default;
  };

  using Variant = std::variant<Connect, Tls, Unreadable, RegistrationTimeout, Closed, PasswordRefused, Sasl,
                               NickRejected, TooLong, InvalidLine, NotConnected>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  IrcError(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit from a variant

  Variant value;

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(value);
  }
  template <class V>
  [[nodiscard]] const V* get() const {
    return std::get_if<V>(&value);
  }

  // The fixed text, without the source.
  [[nodiscard]] std::string display() const;
  // The system error beneath Connect and Unreadable.
  [[nodiscard]] std::optional<std::error_code> source() const;
  // The text followed by the source: "connection failed: Connection refused".
  [[nodiscard]] std::string full_text() const;
  // As the project's error, with the source as its cause.
  [[nodiscard]] proto::Error to_error() const;

  bool operator==(const IrcError&) const = default;
};

}  // namespace velk::irc

template <>
struct std::is_error_code_enum<velk::irc::IrcErrc> : std::true_type {};
