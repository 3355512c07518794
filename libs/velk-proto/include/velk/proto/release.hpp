#pragma once

// The release feed: the newest release of the client for each platform.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/json.hpp"

namespace velk::proto {

// This client's key in the feed: the operating system and the architecture.
inline constexpr std::string_view PLATFORM_KEY = "linux-x86_64";

// `url` is an absolute https address: the update banner opens it.
struct Download {
  std::string url;
  std::string sha256;

  bool operator==(const Download&) const = default;
};

struct Release {
  std::string version;
  Download appimage;
  Download tarball;

  bool operator==(const Release&) const = default;
};

struct Latest {
  // Platform key to release, in byte order; a repeated key keeps its later
  // entry.
  std::map<std::string, Release> platforms;

  // The feed's text: one object, followed only by white space. A bad entry
  // under any platform fails the whole feed.
  static json::ReadResult<Latest> from_json(std::string_view text);
  // A copy of the release for a platform, or none.
  [[nodiscard]] std::optional<Release> release(std::string_view platform = PLATFORM_KEY) const;
  bool operator==(const Latest&) const = default;
};

json::ReadStatus read_value(const json::Value& v, Download& out);
json::ReadStatus read_value(const json::Value& v, Release& out);
json::ReadStatus read_value(const json::Value& v, Latest& out);

}  // namespace velk::proto
