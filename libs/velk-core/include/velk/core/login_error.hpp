#pragma once

// The error of the web service and the sign-in calls, with its texts, its
// debug form and its error chain.

#include <cstdint>
#include <string>
#include <variant>

#include "velk/proto/error.hpp"

namespace velk::core {

struct LoginError {
  // The request failed before an answer arrived, or its reply was unreadable
  // or did not decode. `code` is libcurl's code, 0 when the failure is ours
  // (a refused address, a size cap, a decoding error).
  struct Http {
    proto::Error cause;
    int code = 0;
    bool operator==(const Http& other) const {
      return code == other.code && cause.display() == other.cause.display();
    }
  };
  // The sign-in's start was answered 404 or 501.
  struct Unavailable {
    std::string web;
    bool operator==(const Unavailable&) const = default;
  };
  // An answer outside 200 to 299.
  struct Status {
    std::string web;
    std::uint16_t status = 0;
    std::string message;
    bool operator==(const Status&) const = default;
  };
  // A media address that is not under the web service.
  struct Foreign {
    std::string web;
    std::string url;
    bool operator==(const Foreign&) const = default;
  };
  struct NotYet {
    std::string web;
    std::string what;
    bool operator==(const NotYet&) const = default;
  };
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  struct Expired {
    bool operator==(const Expired&) const = default;
  };
  // The login named an organisation whose name can't be a file or key name.
  struct OrgName {
    std::string web;
    std::string name;
    bool operator==(const OrgName&) const = default;
  };

  std::variant<Http, Unavailable, Status, Foreign, NotYet, Denied, Expired, OrgName> value;

  // The error's own text, without its cause.
  [[nodiscard]] std::string text() const;
  // The variant's name and its fields.
  [[nodiscard]] std::string debug() const;
  // The text over the cause, when the variant has one.
  [[nodiscard]] proto::Error to_error() const;
  // The text, then ": " and each cause.
  [[nodiscard]] std::string chain() const { return to_error().display(); }
  bool operator==(const LoginError&) const = default;

  static LoginError http(std::string cause, int code = 0) { return {Http{proto::Error(std::move(cause)), code}}; }
};

// "Not Found" for 404; "<unknown status code>" for a code RFC 9110 does not
// name.
[[nodiscard]] std::string_view reason_phrase(std::uint16_t status);

}  // namespace velk::core
