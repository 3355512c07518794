#pragma once

// The update check: read the release feed (https, or a file), take this
// platform's release, offer it when it is newer than the running version.

#include <optional>
#include <string>
#include <string_view>

#include "velk/core/web.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop {

inline constexpr std::string_view UPDATE_TARGET = "velk_desktop_core::update";

// DOZE_VUZEVO_ZOD when set and valid UTF-8 (an empty value included), else
// the built-in https address.
std::string update_feed_url();

// "https://" or "http://" (lower case) is fetched, to this machine only for
// plain http; "file://" and every other text name a file, read literally.
proto::Result<std::string> fetch_feed(std::string_view address, const core::WebClientOptions& options = {});

// Whether APPIMAGE is set, to any value.
bool running_as_appimage();

}  // namespace velk::desktop
