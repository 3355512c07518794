/*
 * Fetches media, avatars and file previews through the web client and remembers the answers in
 * memory. Each fetch looks in the cache first, then calls the server and stores the result. A null
 * pointer in the cache means that the server answered with nothing, which differs from a missing
 * entry. Media and previews have separate maps, each under its own mutex.
 */
#include "velk/desktop/media.hpp"

#include "velk/chat/body.hpp"
#include "velk/core/logging.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

namespace {

SharedBytes fetch_keyed(const MediaClient& client, const std::string& key,
                        const std::function<std::expected<std::optional<core::Bytes>, core::LoginError>()>& call) {
  // The outer optional says whether the key is known and the pointer inside may still be null, so
  // a known absence returns null without a new request.
  if (auto hit = client.cached_media(key)) return *hit;
  // No lock is held during the call, so a slow request doesn't block the cache. Two threads may
  // therefore fetch the same key at once; the later store replaces the earlier.
  auto result = call();
  if (!result) {
    core::logger(MEDIA_TARGET)->debug("fetching {}: {}", key, result.error().text());
    // Errors aren't stored, so the next call tries again, but the caller gets the same null as for
    // an absent file.
    return nullptr;
  }
  SharedBytes value = *result ? std::make_shared<const core::Bytes>(std::move(**result)) : nullptr;
  client.store_media(key, value);
  return value;
}

}  // namespace

std::optional<SharedBytes> MediaClient::cached_media(const std::string& key) const {
  std::lock_guard lock(media_mutex_);
  auto it = media_cache_.find(key);
  if (it == media_cache_.end()) return std::nullopt;
  return it->second;
}

// Keeps media_bytes_ equal to the summed sizes of the entries, so map and counter must change
// together under the mutex. Null values count as 0 bytes but still take up an entry.
void MediaClient::store_media(const std::string& key, SharedBytes value) const {
  const std::size_t size = value ? value->size() : 0;
  std::lock_guard lock(media_mutex_);
  // The old value goes first, so replacing a key neither counts its bytes twice nor trips the
  // limits on its account.
  if (auto it = media_cache_.find(key); it != media_cache_.end()) {
    media_bytes_ -= it->second ? it->second->size() : 0;
    media_cache_.erase(it);
  }
  // When either limit would be passed the whole cache is emptied rather than single entries. With
  // 90 bytes held and a limit of 100, storing 20 leaves just those 20. Callers that still hold a
  // pointer keep their bytes, as ownership is shared.
  if (media_cache_.size() >= MEDIA_CACHE_ENTRIES || media_bytes_ + size > max_cached_bytes) {
    media_cache_.clear();
    media_bytes_ = 0;
  }
  media_cache_.emplace(key, std::move(value));
  media_bytes_ += size;
}

std::size_t MediaClient::media_entries() const {
  std::lock_guard lock(media_mutex_);
  return media_cache_.size();
}

std::optional<SharedPreview> MediaClient::cached_preview(const std::string& key) const {
  std::lock_guard lock(preview_mutex_);
  auto it = preview_cache_.find(key);
  if (it == preview_cache_.end()) return std::nullopt;
  return it->second;
}

void MediaClient::store_preview(const std::string& key, SharedPreview value) const {
  std::lock_guard lock(preview_mutex_);
  preview_cache_[key] = std::move(value);
}

std::shared_ptr<MediaClient> media_http_client(const SignIn& signin, std::string passphrase,
                                               const core::WebClientOptions& options) {
  auto web = core::WebClient::create(signin.web, options);
  // Null tells the caller there is no media access; the reason for the failure isn't passed on.
  if (!web) return nullptr;
  return std::make_shared<MediaClient>(std::move(*web), signin.handle, std::move(passphrase));
}

std::shared_ptr<MediaClient> start_media_fetcher(const DesktopSettings& settings,
                                                 const core::WebClientOptions& options) {
  // Needs both a sign-in and a passphrase; of several sign-ins only the first is used.
  if (settings.identity.signin.empty() || !settings.passphrase) return nullptr;
  return media_http_client(settings.identity.signin.front(), *settings.passphrase, options);
}

SharedBytes fetch_media(const MediaClient& client, const proto::File& file, std::uint32_t width) {
  return fetch_media_url(client, chat::thumbnail_url(file, width));
}

// The address itself is the cache key, so each thumbnail width with its own address is cached
// separately.
SharedBytes fetch_media_url(const MediaClient& client, const std::string& address) {
  return fetch_keyed(client, address,
                     [&] { return core::get_media(client.web, client.handle, client.passphrase, address); });
}

SharedBytes download_media(const MediaClient& client, std::string_view nick, std::uint32_t size) {
  // Sizes that fall into the same bucket share one request and one cache entry, so the key holds
  // the bucket and not the size asked for.
  const std::uint32_t bucket = chat::thumbnail_bucket(size);
  return fetch_keyed(client, fmt::format("avatar:{}:{}", nick, bucket), [&] {
    return core::get_avatar(client.web, client.handle, client.passphrase, nick, bucket);
  });
}

// Follows the same rules as fetch_keyed: an absent preview is remembered as null and an error is
// not. The key is the file name taken from the URL, so files with equal names share a preview.
SharedPreview fetch_preview(const MediaClient& client, const proto::File& file) {
  const std::string key = chat::file_name_from_url(file);
  if (auto hit = client.cached_preview(key)) return *hit;
  auto result = core::get_preview(client.web, client.handle, client.passphrase, key);
  if (!result) {
    core::logger(MEDIA_TARGET)->debug("fetching the preview of {}: {}", key, result.error().text());
    return nullptr;
  }
  SharedPreview value = *result ? std::make_shared<const proto::Preview>(std::move(**result)) : nullptr;
  client.store_preview(key, value);
  return value;
}

proto::Result<proto::File> upload_media(const MediaClient& client, std::string_view name, core::Bytes bytes,
                                        std::string channel, const core::Sleep& sleep) {
  // bytes.size() is read here, before the bytes are moved into the upload call below.
  proto::UploadRequest request{proto::UploadPurpose::Share, std::string(name), std::string(core::mime_for_name(name)),
                               bytes.size(), std::move(channel), std::nullopt};
  auto file = core::upload_file(client.web, client.handle, client.passphrase, request, std::move(bytes), sleep);
  if (!file) return std::unexpected(file.error().to_error());
  return std::move(*file);
}

std::string to_debug(const MediaClient& client) {
  // The passphrase is deliberately printed as an ellipsis, so keep its value out of this text,
  // which may end up in logs.
  return fmt::format("MediaClient {{ web: {}, handle: {}, passphrase: \xe2\x80\xa6 }}",
                     proto::unicode::quote_debug(client.web.base()), proto::unicode::quote_debug(client.handle));
}

}  // namespace velk::desktop
