#pragma once

// The media calls of the web service: upload, media bytes, avatars,
// previews, and the MIME type of a file name.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/core/login_error.hpp"
#include "velk/core/web.hpp"
#include "velk/proto/event.hpp"
#include "velk/proto/media.hpp"

namespace velk::core {

using Bytes = std::vector<std::byte>;
// Waits between the upload's PUT attempts; the real one sleeps the thread.
using Sleep = std::function<void(std::chrono::milliseconds)>;
void sleep_for(std::chrono::milliseconds duration);
// sleep_for as a Sleep, unambiguous beside the other sleep_for.
inline Sleep sleep_function() { return static_cast<void (*)(std::chrono::milliseconds)>(&sleep_for); }

// By the extension after the last "." of the whole name, ASCII case
// ignored; "application/octet-stream" when unknown.
std::string_view mime_for_name(std::string_view name);

// An address under base + "/", GET with Basic authorization and the
// transfer time-out; none on 404 or 410. LoginError::Foreign, sending
// nothing, for an address elsewhere or one whose rest holds a dot segment,
// "\" or a control character.
std::expected<std::optional<Bytes>, LoginError> get_media(const WebClient& client, const std::string& handle,
                                                          const std::string& passphrase, std::string_view address);
// The avatar of a nick at a width bucket (64, 256, 640, 1280, 2048).
std::expected<std::optional<Bytes>, LoginError> get_avatar(const WebClient& client, const std::string& handle,
                                                           const std::string& passphrase, std::string_view nick,
                                                           std::uint32_t bucket);
std::expected<std::optional<proto::Preview>, LoginError> get_preview(const WebClient& client,
                                                                     const std::string& handle,
                                                                     const std::string& passphrase,
                                                                     std::string_view id);
// Start, PUT (three attempts for transient failures, 1 s and 2 s apart),
// finish.
std::expected<proto::File, LoginError> upload_file(const WebClient& client, const std::string& handle,
                                                   const std::string& passphrase, const proto::UploadRequest& request,
                                                   Bytes bytes, const Sleep& sleep = sleep_function());

}  // namespace velk::core
