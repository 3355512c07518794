#pragma once

// decode_picture: the format sniffed from the first bytes, then a still
// picture or the frames of an animation, over a toolkit's image reader.
// Outside pictures are bounded: the header's size first, then the frames'
// pixel bytes before each frame is decoded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "velk/desktop/app/ports.hpp"

namespace velk::desktop {

enum class PictureFormat : std::uint8_t { Png, Jpeg, Webp, Gif };

struct PictureBounds {
  static constexpr std::int64_t MAX_SIDE = 8192;
  static constexpr std::int64_t MAX_PIXELS = 16'777'216;
  // Decoded pixel bytes of all the frames kept.
  static constexpr std::uint64_t MAX_FRAME_BYTES = 134'217'728;
  static constexpr std::size_t MAX_FRAMES = 1000;
  // The GIF reader's memory limit.
  static constexpr std::uint64_t GIF_MEMORY = 50'000'000;
};

// None: the bytes start as no picture this client reads.
std::optional<PictureFormat> sniff_picture(std::span<const std::byte> bytes);

struct PictureFrame {
  SharedImage image;
  std::chrono::milliseconds delay{0};
};

// One opened reader over the bytes.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
  };
  // From the header; none when the reader cannot open the bytes.
  virtual std::optional<Size> size() = 0;
  virtual bool animated() = 0;
  // The next frame decoded; none at the end or on a decoding error.
  virtual std::optional<PictureFrame> read() = 0;
};

class PictureReaders {
 public:
  virtual ~PictureReaders() = default;
  virtual std::unique_ptr<PictureReader> open(std::span<const std::byte> bytes, PictureFormat format) = 0;
};

// An animation's frames in order, each with its delay.
struct PictureFrames final : PictureImage {
  std::vector<PictureFrame> frames;
  [[nodiscard]] std::size_t byte_size() const override;
};

// Empty when the bytes are no picture, cannot be read, or pass the bounds.
Picture decode_picture(std::span<const std::byte> bytes, PictureReaders& readers);

}  // namespace velk::desktop
