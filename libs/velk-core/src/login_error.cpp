/*
 * Puts a failed login into words, from a variant with one alternative for each kind of failure.
 * text gives the sentence to show, debug names the alternative with its fields quoted, and
 * to_error wraps the sentence in a proto::Error. Both visits need a lambda for each alternative,
 * so adding a kind of failure without wording it in both breaks the build.
 */
#include "velk/core/login_error.hpp"

#include <fmt/format.h>

#include <utility>

#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace unicode = proto::unicode;

namespace {

// Derives from the given lambdas and joins their call operators into one overload set for
// std::visit. Without the using line a call would be ambiguous between the bases.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// Returns a view of a string literal, so it stays valid for the life of the process. A code that
// isn't in the table, such as 418 or 599, gives the placeholder at the end and not an empty view.
std::string_view reason_phrase(std::uint16_t status) {
  static constexpr std::pair<std::uint16_t, std::string_view> table[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {426, "Upgrade Required"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
  };
  // A plain search from the top, so the table's order doesn't matter to the result.
  for (const auto& [code, phrase] : table)
    if (code == status) return phrase;
  return "<unknown status code>";
}

// The Http case leaves its cause out of the sentence; to_error and debug are what bring it along.
std::string LoginError::text() const {
  return std::visit(
      Overload{
          [](const Http&) { return std::string("talking to the web app"); },
          [](const Unavailable& v) {
            return fmt::format("{} doesn't take logins yet: set the server up with `velk init --server <host>`", v.web);
          },
          [](const Status& v) {
            // A status of 404 with the message "no such page" reads "... answered 404 Not Found:
            // no such page".
            return fmt::format("{} answered {} {}: {}", v.web, v.status, reason_phrase(v.status), v.message);
          },
          [](const Foreign& v) { return fmt::format("{} isn't on {}", v.url, v.web); },
          [](const NotYet& v) { return fmt::format("{} doesn't serve {} yet", v.web, v.what); },
          [](const Denied&) { return std::string("the login was turned down in the browser"); },
          [](const Expired&) { return std::string("the login expired before it was confirmed: start it again"); },
          [](const OrgName& v) {
            // The name is quoted as it is the very thing that was refused and may hold characters
            // that don't print well; the other fields go in as they are.
            return fmt::format("{} named an organisation {}, which velk can't keep", v.web, unicode::quote_debug(v.name));
          },
      },
      value);
}

// Doubled braces are fmt's way to write a single one, so a case with fields prints as its name, a
// brace and its fields. Denied and Expired have none and print bare.
std::string LoginError::debug() const {
  auto q = [](const std::string& s) { return unicode::quote_debug(s); };
  return std::visit(
      Overload{
          [&](const Http& v) { return fmt::format("Http {{ cause: {} }}", q(v.cause.display())); },
          [&](const Unavailable& v) { return fmt::format("Unavailable {{ web: {} }}", q(v.web)); },
          [&](const Status& v) {
            // The status goes in as a number, without quotes and without its phrase.
            return fmt::format("Status {{ web: {}, status: {}, message: {} }}", q(v.web), v.status, q(v.message));
          },
          [&](const Foreign& v) { return fmt::format("Foreign {{ web: {}, url: {} }}", q(v.web), q(v.url)); },
          [&](const NotYet& v) { return fmt::format("NotYet {{ web: {}, what: {} }}", q(v.web), q(v.what)); },
          [](const Denied&) { return std::string("Denied"); },
          [](const Expired&) { return std::string("Expired"); },
          [&](const OrgName& v) { return fmt::format("OrgName {{ web: {}, name: {} }}", q(v.web), q(v.name)); },
      },
      value);
}

proto::Error LoginError::to_error() const {
  // Only Http holds an underlying error. Its sentence merely says what was being done, so the
  // cause has to travel with it to tell what went wrong.
  if (const auto* h = std::get_if<Http>(&value)) return proto::Error(text(), h->cause);
  return proto::Error(text());
}

}  // namespace velk::core
