/*
 * Turns encoded picture bytes into a still image or an animation. The format is read from the
 * leading bytes, a reader for it is opened, and the size is checked before any frame is read.
 * Whatever can't be recognized, opened or kept within the bounds comes back as an empty Picture
 * rather than an error.
 */
#include "velk/desktop/media/picture.hpp"

#include <cstring>

namespace velk::desktop {
namespace {

bool starts(std::span<const std::byte> bytes, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  // The length is checked first, so memcmp can't read past the end of short input.
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

bool within_bounds(const PictureReader::Size& s) {
  // The sides are bounded before they are multiplied, which keeps the pixel product from growing
  // without limit.
  return s.width > 0 && s.height > 0 && s.width <= PictureBounds::MAX_SIDE && s.height <= PictureBounds::MAX_SIDE &&
         s.width * s.height <= PictureBounds::MAX_PIXELS;
}

Picture still(std::optional<PictureFrame> frame) {
  if (!frame || !frame->image) return {};
  return {Picture::Still{std::move(frame->image)}};
}

// Frames until the end, an error, the frame count or the bytes bound. An
// animation needs two frames and some delay; anything less rests as its
// first frame.
Picture collect_frames(PictureReader& reader, const PictureReader::Size& size) {
  // Four bytes per pixel, so a frame of 100 by 50 counts as 20,000 bytes.
  const auto frame_bytes = static_cast<std::uint64_t>(size.width * size.height * 4);
  auto frames = std::make_shared<PictureFrames>();
  std::uint64_t total = 0;
  std::chrono::milliseconds delays{0};
  bool early = false;
  while (true) {
    // Asked before each read, so a frame that would pass the byte bound is never decoded. Hitting
    // either bound gives up the animation and keeps its first frame.
    if (frames->frames.size() == PictureBounds::MAX_FRAMES || total + frame_bytes > PictureBounds::MAX_FRAME_BYTES) {
      early = true;
      break;
    }
    std::optional<PictureFrame> frame = reader.read();
    if (!frame) break;
    total += frame_bytes;
    delays += frame->delay;
    frames->frames.push_back(std::move(*frame));
  }
  if (frames->frames.empty()) return {};
  if (early || frames->frames.size() < 2 || delays.count() == 0) return still(std::move(frames->frames.front()));
  // Copied before `frames` is moved into the result; the image is then shared by both.
  SharedImage first = frames->frames.front().image;
  // The last value is three times the summed delays: frames of 100 ms and 200 ms give 900 ms.
  return {Picture::Animated{std::move(frames), std::move(first), 3 * delays}};
}

}  // namespace

std::size_t PictureFrames::byte_size() const {
  std::size_t n = 0;
  for (const PictureFrame& f : frames) n += f.image ? f.image->byte_size() : 0;
  return n;
}

// Goes by the signature bytes alone. For WebP that is "RIFF" at 0 and "WEBP" at 8, with a
// four-byte size between them that isn't checked, hence the minimum of 12 bytes.
std::optional<PictureFormat> sniff_picture(std::span<const std::byte> bytes) {
  const std::size_t n = bytes.size();
  if (n >= 12 && starts(bytes, 0, "RIFF") && starts(bytes, 8, "WEBP")) return PictureFormat::Webp;
  if (n >= 4 && byte_at(bytes, 0) == 0x89) {
    if (starts(bytes, 1, "PNG")) return PictureFormat::Png;
    return std::nullopt;
  }
  // From here on byte 1 is read directly, so at least two bytes must be present.
  if (n < 2) return std::nullopt;
  if (byte_at(bytes, 0) == 0xFF) {
    if (byte_at(bytes, 1) == 0xD8) return PictureFormat::Jpeg;
    return std::nullopt;
  }
  if (byte_at(bytes, 0) == 'G' && n != 2 && starts(bytes, 1, "IF")) return PictureFormat::Gif;
  return std::nullopt;
}

Picture decode_picture(std::span<const std::byte> bytes, PictureReaders& readers) {
  const std::optional<PictureFormat> format = sniff_picture(bytes);
  if (!format) return {};
  std::unique_ptr<PictureReader> reader = readers.open(bytes, *format);
  if (!reader) return {};
  const std::optional<PictureReader::Size> size = reader->size();
  // The size comes from the picture's own data and may be huge, so it is checked before pixels are
  // decoded. Zero sides are turned down too.
  if (!size || !within_bounds(*size)) return {};
  // PNG and JPEG skip the animation check and give their first frame only.
  const bool may_animate = *format == PictureFormat::Webp || *format == PictureFormat::Gif;
  if (may_animate && reader->animated()) return collect_frames(*reader, *size);
  return still(reader->read());
}

}  // namespace velk::desktop
