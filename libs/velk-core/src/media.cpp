#include "velk/core/media.hpp"

#include <array>
#include <cstring>
#include <thread>
#include <utility>

#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace {

std::expected<WebResponse, LoginError> checked(const WebClient& client, const WebRequest& request) {
  auto response = client.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  return check_response(std::move(*response), client);
}

Bytes to_bytes(const std::string& s) {
  Bytes out(s.size());
  if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
  return out;
}

bool is_gone(std::uint16_t status) { return status == 404 || status == 410; }

}  // namespace

void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::string_view mime_for_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> table{{
      {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},      {"heic", "image/heic"},
      {"heif", "image/heic"},      {"avif", "image/avif"},      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},        {"mov", "video/quicktime"},  {"webm", "video/webm"},
      {"txt", "text/plain"},       {"log", "text/plain"},       {"md", "text/markdown"},
      {"markdown", "text/markdown"}, {"pdf", "application/pdf"}, {"zip", "application/zip"},
      {"json", "application/json"},
  }};
  constexpr std::string_view fallback = "application/octet-stream";
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return fallback;
  const std::string ext = proto::unicode::ascii_lower(name.substr(dot + 1));
  for (const auto& [e, mime] : table)
    if (e == ext) return mime;
  return fallback;
}

std::expected<std::optional<Bytes>, LoginError> get_media(const WebClient& client, const std::string& handle,
                                                          const std::string& passphrase, std::string_view address) {
  const std::string prefix = client.base() + "/";
  auto foreign = [&] { return std::unexpected(LoginError{LoginError::Foreign{client.base(), std::string(address)}}); };
  if (!address.starts_with(prefix)) return foreign();
  std::string_view rest = address.substr(prefix.size());
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  for (unsigned char c : rest)
    if (c < 0x20 || c == 0x7f || c == '\\') return foreign();
  if (has_dot_segment(path)) return foreign();
  WebRequest request;
  request.url = std::string(address);
  request.auth = BasicAuth{handle, passphrase};
  request.timeout = client.options().transfer_timeout;
  request.max_body = MEDIA_REPLY_CAP;
  auto response = client.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  if (is_gone(response->status)) return std::optional<Bytes>();
  auto ok = check_response(std::move(*response), client);
  if (!ok) return std::unexpected(std::move(ok.error()));
  return std::optional<Bytes>(to_bytes(ok->body));
}

std::expected<std::optional<Bytes>, LoginError> get_avatar(const WebClient& client, const std::string& handle,
                                                           const std::string& passphrase, std::string_view nick,
                                                           std::uint32_t bucket) {
  const std::string address = client.base() + proto::avatar_path(nick) + "?w=" + std::to_string(bucket);
  return get_media(client, handle, passphrase, address);
}

std::expected<std::optional<proto::Preview>, LoginError> get_preview(const WebClient& client,
                                                                     const std::string& handle,
                                                                     const std::string& passphrase,
                                                                     std::string_view id) {
  auto response = client.send(client.request("GET", proto::preview_path(id), handle, passphrase));
  if (!response) return std::unexpected(std::move(response.error()));
  if (is_gone(response->status)) return std::optional<proto::Preview>();
  auto ok = check_response(std::move(*response), client);
  if (!ok) return std::unexpected(std::move(ok.error()));
  auto preview = decode_reply<proto::Preview>(*ok);
  if (!preview) return std::unexpected(std::move(preview.error()));
  return std::optional<proto::Preview>(std::move(*preview));
}

std::expected<proto::File, LoginError> upload_file(const WebClient& client, const std::string& handle,
                                                   const std::string& passphrase, const proto::UploadRequest& request,
                                                   Bytes bytes, const Sleep& sleep) {
  auto start = client.request("POST", proto::MEDIA_PATH, handle, passphrase);
  start.body = request.to_json();
  start.content_type = "application/json";
  auto started_reply = checked(client, start);
  if (!started_reply) return std::unexpected(std::move(started_reply.error()));
  auto started = decode_reply<proto::UploadStarted>(*started_reply);
  if (!started) return std::unexpected(std::move(started.error()));

  WebRequest put;
  put.method = "PUT";
  put.url = started->url;
  put.timeout = client.options().transfer_timeout;
  put.keep_body = false;
  for (const auto& [name, value] : started->headers) put.headers.emplace_back(name, value);
  for (int attempt = 1;; ++attempt) {
    put.body = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto stored = checked(client, put);
    if (stored) break;
    if (attempt == 3 || !is_transient(stored.error())) return std::unexpected(std::move(stored.error()));
    sleep(std::chrono::seconds(attempt));
  }

  auto done = checked(client, client.request("POST", proto::upload_done_path(started->id), handle, passphrase));
  if (!done) return std::unexpected(std::move(done.error()));
  return decode_reply<proto::File>(*done);
}

}  // namespace velk::core
