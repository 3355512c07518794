/*
 * Passes a text input's events on to a ComposerOwner: submitted text, changes that affect typing
 * notices and the message count, and attachments to share as files.
 */
#include "velk/desktop/input/composer.hpp"

#include <fmt/format.h>

namespace velk::desktop {

void on_composer_submitted(ComposerOwner& owner, const InputSubmitted& event) { owner.submit(event.text); }

void on_composer_changed(ComposerOwner& owner, const InputChanged& event) {
  owner.send(owner.typing_lines(event.text.empty()));
  std::size_t count = owner.message_count(event.text);
  // The count often stays the same while typing, so the redraw is kept for when it differs.
  if (count == owner.composer_message_count()) return;
  owner.set_composer_message_count(count);
  owner.request_redraw();
}

// Formats other than those named here get png as their extension. A jpeg with id 255 is named
// image-00000000000000ff.jpg.
std::string pasted_image_name(const PastedImage& image) {
  std::string_view ext = "png";
  if (image.format == "jpeg") {
    ext = "jpg";
  } else if (image.format == "gif" || image.format == "webp") {
    ext = image.format;
  }
  return fmt::format("image-{:016x}.{}", image.id, ext);
}

void on_composer_attachments(ComposerOwner& owner, const InputAttachments& event) {
  std::vector<FileSource> files;
  files.reserve(event.paths.size() + event.images.size());
  // Paths go before pasted images, whatever order they were copied in.
  for (const auto& path : event.paths) files.push_back({FileSource::Path{path}});
  for (const auto& image : event.images) files.push_back({FileSource::Bytes{image.bytes, pasted_image_name(image)}});
  owner.share_files(std::move(files));
}

}  // namespace velk::desktop
