#pragma once

// The error of the web service and the sign-in calls. This holds the variant
// the sign-in list makes itself; the web client adds the others.

#include <string>
#include <variant>

#include "velk/proto/error.hpp"

namespace velk::core {

struct LoginError {
  // The login named an organisation whose name can't be a file or key name.
  struct OrgName {
    std::string web;
    std::string name;
    bool operator==(const OrgName&) const = default;
  };

  std::variant<OrgName> value;

  // "{web} named an organisation "{name}", which velk can't keep".
  [[nodiscard]] std::string text() const;
  // The variant's name and its fields.
  [[nodiscard]] std::string debug() const;
  // The text over the cause, when the variant has one.
  [[nodiscard]] proto::Error to_error() const { return proto::Error(text()); }
  bool operator==(const LoginError&) const = default;
};

}  // namespace velk::core
