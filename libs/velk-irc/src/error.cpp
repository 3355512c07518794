/*
 * Turns the IRC error variants into text, into std::error_code and into the general proto::Error.
 * display() describes the failure itself, and source() gives the underlying system error where a
 * variant carries one. full_text() and to_error() combine the two, the first as one string and the
 * second as a nested error.
 */
#include "velk/irc/error.hpp"

#include <fmt/format.h>

#include "velk/irc/duration.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::irc {
namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "velk_irc"; }
  std::string message(int c) const override {
    switch (static_cast<IrcErrc>(c)) {
      case IrcErrc::no_address: return "could not resolve to any address";
      case IrcErrc::line_too_long: return "max line length exceeded";
    }
    // Reached for a value outside the enum, since an error_code can hold any int.
    return "unknown error";
  }
};

// Merges the lambdas into one callable, so std::visit picks the one matching the held type. With
// no catch-all among them, a new variant alternative fails to compile until it gets its own text.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// error_code compares categories by address, so there must be just this one instance.
const std::error_category& irc_category() {
  static const Category c;
  return c;
}

std::error_code make_error_code(IrcErrc e) { return {static_cast<int>(e), irc_category()}; }

std::string IrcError::display() const {
  return std::visit(
      Overload{
          [](const Connect&) -> std::string { return "connection failed"; },
          [](const Tls& e) { return fmt::format("TLS failed: {}", e.reason); },
          [](const Unreadable&) -> std::string { return "unreadable line from the server"; },
          [](const RegistrationTimeout& e) {
            return fmt::format("registration took longer than {}", short_duration(e.after));
          },
          [](const Closed& e) { return fmt::format("server closed the connection: {}", e.reason); },
          [](const PasswordRefused&) -> std::string { return "server refused the server password"; },
          [](const Sasl& e) { return fmt::format("SASL login failed: {}", e.reason); },
          [](const NickRejected& e) {
            return fmt::format("nick {} is taken or not allowed", proto::unicode::quote_debug(e.nick));
          },
          [](const TooLong& e) {
            return fmt::format("message of {}+ bytes is more than the server takes in one", e.bytes);
          },
          [](const InvalidLine& e) { return fmt::format("line can't be sent: {}", e.reason); },
          [](const NotConnected&) -> std::string { return "not connected"; },
      },
      value);
}

// Only Connect and Unreadable carry an error code. Tls, Closed and Sasl hold a reason string that
// display() already prints, so they return nothing here.
std::optional<std::error_code> IrcError::source() const {
  if (const auto* c = get<Connect>()) return c->source;
  if (const auto* u = get<Unreadable>()) return u->source;
  return std::nullopt;
}

std::string IrcError::full_text() const {
  std::string out = display();
  if (auto s = source()) {
    out += ": ";
    out += s->message();
  }
  return out;
}

// Keeps the cause as a separate inner error rather than joining it to the text as full_text()
// does.
proto::Error IrcError::to_error() const {
  if (auto s = source()) return proto::Error(display(), proto::Error(s->message()));
  return proto::Error(display());
}

}  // namespace velk::irc
