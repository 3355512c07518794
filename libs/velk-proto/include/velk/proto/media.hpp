#pragma once

// The web service's media records and paths: starting and completing an
// upload, a file's text preview, a person's avatar picture.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/json.hpp"

namespace velk::proto {

inline constexpr std::string_view MEDIA_PATH = "/api/media";

enum class UploadPurpose { Share, Avatar, AccountAvatar };
[[nodiscard]] std::string_view wire_name(UploadPurpose purpose);

// The body of POST MEDIA_PATH.
struct UploadRequest {
  UploadPurpose purpose = UploadPurpose::Share;
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  std::optional<std::string> channel;
  std::optional<std::string> org;

  void to_json(std::string& out) const;
  [[nodiscard]] std::string to_json() const;
  bool operator==(const UploadRequest&) const = default;
};

// The reply: where to PUT the content and which headers to send with it.
// Reading refuses a `url` that is not an absolute https address, a header
// name that is not a token, a header value with a control character other
// than tab, and the headers that frame the request (Host, Content-Length,
// Transfer-Encoding, Connection, Keep-Alive, TE, Trailer, Upgrade).
struct UploadStarted {
  std::string id;
  std::string url;
  std::map<std::string, std::string> headers;
  std::uint32_t expires_in = 0;

  static json::ReadResult<UploadStarted> from_json(std::string_view text);
  bool operator==(const UploadStarted&) const = default;
};

enum class PreviewKind { Text, Markdown };
[[nodiscard]] std::string_view wire_name(PreviewKind kind);

struct Preview {
  PreviewKind kind = PreviewKind::Text;
  std::optional<std::string> language;
  std::string text;
  std::string html;
  bool truncated = false;

  static json::ReadResult<Preview> from_json(std::string_view text);
  bool operator==(const Preview&) const = default;
};

// Paths under the web service's base address; the argument goes in as one
// percent-encoded path segment.
[[nodiscard]] std::string avatar_path(std::string_view nick);
[[nodiscard]] std::string preview_path(std::string_view id);
[[nodiscard]] std::string upload_done_path(std::string_view id);

// An RFC 9110 token: the form of a header name.
[[nodiscard]] bool is_http_token(std::string_view text);

json::ReadStatus read_value(const json::Value& v, UploadStarted& out);
json::ReadStatus read_value(const json::Value& v, PreviewKind& out);
json::ReadStatus read_value(const json::Value& v, Preview& out);

}  // namespace velk::proto
