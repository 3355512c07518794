/*
 * Sends administration requests for accounts and organisations through a WebClient and turns the
 * replies into typed records or a LoginError. Requests are built with the caller's handle and
 * passphrase, sent, and passed through check_response; where a record is expected, the body is
 * then decoded. The lookups of the user's own record treat status 401 as a valid answer with no
 * record, so their callers test first for an error and then for an empty optional. A path given to
 * send_request is vetted before a request is built, while member paths are assembled here segment
 * by segment.
 */
#include "velk/core/admin.hpp"

#include "velk/proto/unicode.hpp"
#include "velk/proto/url.hpp"

namespace velk::core {

namespace {

constexpr std::string_view ORGS_PREFIX = "/api/organisations/";

// A failure to get any response is returned as it is; a response that did arrive is judged by
// check_response.
std::expected<WebResponse, LoginError> checked(const WebClient& client, const WebRequest& request) {
  auto response = client.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  return check_response(std::move(*response), client);
}

template <class Record>
std::expected<std::optional<Record>, LoginError> get_me_as(const WebClient& client, std::string handle,
                                                           std::string passphrase) {
  auto response = client.send(client.request("GET", ME_PATH, handle, passphrase));
  if (!response) return std::unexpected(std::move(response.error()));
  // This test has to come before check_response: a 401 returns as a success that holds no record,
  // so callers can tell refused credentials from a failed request.
  if (response->status == 401) return std::optional<Record>();
  auto ok = check_response(std::move(*response), client);
  if (!ok) return std::unexpected(std::move(ok.error()));
  auto record = decode_reply<Record>(*ok);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<Record>(std::move(*record));
}

}  // namespace

std::expected<std::optional<proto::Me>, LoginError> get_me(const WebClient& client, std::string handle,
                                                           std::string passphrase) {
  return get_me_as<proto::Me>(client, std::move(handle), std::move(passphrase));
}

std::expected<std::optional<std::vector<proto::OrgRole>>, LoginError> get_roles(const WebClient& client,
                                                                                std::string handle,
                                                                                std::string passphrase) {
  auto me = get_me_as<proto::MeRoles>(client, std::move(handle), std::move(passphrase));
  if (!me) return std::unexpected(std::move(me.error()));
  // The empty optional is passed on, which keeps "no record" distinct from a user who has a record
  // with an empty list of organisations.
  if (!*me) return std::optional<std::vector<proto::OrgRole>>();
  return std::optional<std::vector<proto::OrgRole>>(std::move((*me)->orgs));
}

// Encodes byte by byte, so a character of two UTF-8 bytes becomes two escapes. For example "a b&é"
// gives "a+b%26%C3%A9".
std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The bytes are read as unsigned because a negative char would make c >> 4 an index before the
  // start of the hex table.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::expected<proto::Profiles, LoginError> get_profiles(const WebClient& client, std::string handle,
                                                        std::string passphrase, std::vector<std::string> nicks) {
  auto request = client.request("GET", PROFILES_PATH, handle, passphrase);
  // The first nick follows '?' and later ones '&', so a and b give "?nick=a&nick=b". An empty list
  // leaves the URL without a query.
  char sep = '?';
  for (const auto& nick : nicks) {
    request.url += sep;
    request.url += "nick=";
    request.url += form_encode(nick);
    sep = '&';
  }
  auto ok = checked(client, request);
  if (!ok) return std::unexpected(std::move(ok.error()));
  auto profiles = proto::read_profiles(ok->body);
  if (!profiles) return std::unexpected(LoginError{LoginError::Http{profiles.error().to_error(), 0}});
  return std::move(*profiles);
}

bool is_admin_path(std::string_view path) {
  if (!path.starts_with(ORGS_PREFIX)) return false;
  for (std::size_t pos = 0; pos < path.size();) {
    // next_scalar moves pos forward, which is why the loop has no step of its own. Text that does
    // not decode is refused, as are '?' and '#', which would end the path part of a URL.
    auto c = proto::unicode::next_scalar(path, pos);
    if (!c || *c < 0x20 || (*c >= 0x7f && *c <= 0x9f) || *c == '?' || *c == '#' || *c == '\\' ||
        proto::unicode::is_white_space(*c))
      return false;
  }
  // Dot segments are refused because a path such as "/api/organisations/../x" passes the prefix
  // test yet resolves outside it.
  return !has_dot_segment(path);
}

std::expected<void, LoginError> send_request(const WebClient& client, std::string handle, std::string passphrase,
                                             std::string path, std::string method) {
  if (!is_admin_path(path)) return std::unexpected(LoginError::http("not an administration path"));
  auto request = client.request(std::move(method), path, handle, passphrase);
  // Only success or failure is returned to the caller, so the reply's body is not needed.
  request.keep_body = false;
  auto ok = checked(client, request);
  if (!ok) return std::unexpected(std::move(ok.error()));
  return {};
}

// Plain names such as acme and bob give "/api/organisations/acme/members/bob".
std::string member_path(std::string_view org, std::string_view member) {
  std::string out(ORGS_PREFIX);
  proto::append_path_segment(out, org);
  out += "/members/";
  proto::append_path_segment(out, member);
  return out;
}

std::expected<void, LoginError> patch_json(const WebClient& client, std::string handle, std::string passphrase,
                                           std::string_view path, std::optional<std::string> name) {
  auto request = client.request("PATCH", path, handle, passphrase);
  // The body is sent even when name is empty; NameChange decides how the absence is written.
  request.body = proto::NameChange{std::move(name)}.to_json();
  request.content_type = "application/json";
  request.keep_body = false;
  auto ok = checked(client, request);
  if (!ok) return std::unexpected(std::move(ok.error()));
  return {};
}

std::expected<void, LoginError> set_name(const WebClient& client, std::string handle, std::string passphrase,
                                         std::string org, std::string member, std::optional<std::string> name,
                                         bool org_only) {
  // With org_only false the change goes to the user's own record, and org and member are ignored.
  const std::string path = org_only ? member_path(org, member) : std::string(ME_PATH);
  return patch_json(client, std::move(handle), std::move(passphrase), path, std::move(name));
}

}  // namespace velk::core
