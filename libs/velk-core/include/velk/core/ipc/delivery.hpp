#pragma once

// Channel messages the daemon passes on, and direct messages to a session.

#include <optional>
#include <string>

#include "velk/core/ipc/records.hpp"
#include "velk/proto/message.hpp"

namespace velk::core::ipc {

struct Delivery {
  std::string channel;
  std::string from;
  proto::Message message;
  OptText id;
  OptText time;  // as the daemon wrote it
  std::optional<Why> why;
  OptText reply;
  OptText org;
  OptText account;
  std::optional<Provenance> decided;
  bool operator==(const Delivery&) const = default;
};

struct Direct {
  std::string from;
  OptText from_session;
  OptText session;
  std::string text;
  OptText query;
  OptText answer;
  OptText id;
  std::optional<Why> why;
  OptText org;
  bool operator==(const Direct&) const = default;
};

ReadStatus read_value(const Value& v, Delivery& out);
void write_debug(std::string& out, const Delivery& value);
ReadStatus read_value(const Value& v, Direct& out);
void write_debug(std::string& out, const Direct& value);

}  // namespace velk::core::ipc
