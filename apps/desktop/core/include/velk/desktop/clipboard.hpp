#pragma once

// The clipboard port: what the text fields and the main window read from and
// write to the system clipboard. Only the regular clipboard is written, never
// the X11 primary selection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::desktop {

struct ClipboardImage {
  // "png", "jpeg", "gif" or "webp"; other pictures are offered as PNG.
  std::string format;
  std::vector<std::uint8_t> bytes;
};

// One snapshot of the clipboard.
struct ClipboardContents {
  std::optional<std::string> text;
  std::vector<ClipboardImage> images;
  // The entries of a text/uri-list, as written.
  std::vector<std::string> uris;

  [[nodiscard]] bool empty() const { return !text && images.empty() && uris.empty(); }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual ClipboardContents read() = 0;
  virtual void write_text(std::string_view text) = 0;
};

// The local path of a file:// URI (empty or "localhost" host), percent-
// decoded; none for any other URI.
std::optional<std::string> local_path_from_uri(std::string_view uri);

// 64-bit FNV-1a.
std::uint64_t fnv1a_64(const void* data, std::size_t size);

}  // namespace velk::desktop
