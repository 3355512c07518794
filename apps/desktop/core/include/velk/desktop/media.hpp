#pragma once

// The media jobs: pictures, avatars and previews fetched once per key and
// kept in two caches per connection, and the upload of a shared file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "velk/core/media.hpp"
#include "velk/core/web.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/signin_list.hpp"
#include "velk/proto/error.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/media.hpp"

namespace velk::desktop {

inline constexpr std::string_view MEDIA_TARGET = "velk_desktop_core::media";
inline constexpr std::size_t MEDIA_CACHE_ENTRIES = 256;
inline constexpr std::size_t MEDIA_CACHE_BYTES = 256u << 20;

using SharedBytes = std::shared_ptr<const core::Bytes>;
using SharedPreview = std::shared_ptr<const proto::Preview>;

// One per connection, shared by the window and its running tasks.
class MediaClient {
 public:
  MediaClient(core::WebClient web, std::string handle, std::string passphrase)
      : web(std::move(web)), handle(std::move(handle)), passphrase(std::move(passphrase)) {}

  const core::WebClient web;
  const std::string handle;
  const std::string passphrase;
  // The media cache empties itself when storing would pass this.
  std::size_t max_cached_bytes = MEDIA_CACHE_BYTES;

  // Whether the key is cached, and its value (null: not there).
  [[nodiscard]] std::optional<SharedBytes> cached_media(const std::string& key) const;
  // Stores a value, first emptying the cache when it holds 256 entries or
  // the bytes would pass the bound.
  void store_media(const std::string& key, SharedBytes value) const;
  [[nodiscard]] std::size_t media_entries() const;
  [[nodiscard]] std::optional<SharedPreview> cached_preview(const std::string& key) const;
  void store_preview(const std::string& key, SharedPreview value) const;

 private:
  mutable std::mutex media_mutex_;
  mutable std::unordered_map<std::string, SharedBytes> media_cache_;
  mutable std::size_t media_bytes_ = 0;
  mutable std::mutex preview_mutex_;
  mutable std::unordered_map<std::string, SharedPreview> preview_cache_;
};

// None when the web client can't be made.
std::shared_ptr<MediaClient> media_http_client(const SignIn& signin, std::string passphrase,
                                               const core::WebClientOptions& options = {});
// For the first sign-in of the settings and their passphrase; none without.
std::shared_ptr<MediaClient> start_media_fetcher(const DesktopSettings& settings,
                                                 const core::WebClientOptions& options = {});

// A shared file's picture at a width (by its bucket).
SharedBytes fetch_media(const MediaClient& client, const proto::File& file, std::uint32_t width);
// Any media address on the web service.
SharedBytes fetch_media_url(const MediaClient& client, const std::string& address);
// A person's avatar at a size (by its bucket).
SharedBytes download_media(const MediaClient& client, std::string_view nick, std::uint32_t size);
SharedPreview fetch_preview(const MediaClient& client, const proto::File& file);
// Uploads a shared file; the error keeps the LoginError's text and cause.
proto::Result<proto::File> upload_media(const MediaClient& client, std::string_view name, core::Bytes bytes,
                                        std::string channel, const core::Sleep& sleep = core::sleep_function());

// The passphrase shows as "…".
std::string to_debug(const MediaClient& client);

}  // namespace velk::desktop

template <>
struct fmt::formatter<velk::desktop::MediaClient> : fmt::formatter<std::string_view> {
  auto format(const velk::desktop::MediaClient& client, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(velk::desktop::to_debug(client), ctx);
  }
};
