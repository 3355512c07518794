#pragma once

// Sharing files into a conversation: the names the upload list shows and
// the bytes an upload sends, read off the UI thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "velk/core/media.hpp"
#include "velk/desktop/input/composer.hpp"
#include "velk/desktop/media.hpp"
#include "velk/proto/error.hpp"

namespace velk::desktop {

// The largest file a share reads.
inline constexpr std::size_t max_upload_bytes = std::size_t{256} << 20;

// The source's own name, else the path's last component (invalid UTF-8
// replaced), else the whole path.
std::string file_display_name(const FileSource& source);

// The bytes to upload: a path must name a regular file of at most
// max_upload_bytes; it is never waited on.
proto::Result<core::Bytes> read_share_source(const FileSource& source);

// One upload: what was current when its share began.
struct UploadTask {
  std::string conversation;
  FileSource source;
  std::string name;
  std::shared_ptr<MediaClient> client;
  std::optional<std::string> key;
  std::uint64_t generation = 0;
};

}  // namespace velk::desktop
