#pragma once

// The pictures' reader over QImageReader, with its allocation limit, and the
// window's picture decoder on it.

#include <QImage>

#include <memory>

#include "velk/desktop/media/picture.hpp"

namespace velk::desktop::ui {

// One decoded frame.
struct QtImage final : PictureImage {
  explicit QtImage(QImage image) : image(std::move(image)) {}
  [[nodiscard]] std::size_t byte_size() const override { return static_cast<std::size_t>(image.sizeInBytes()); }
  QImage image;
};

class QtPictureReaders final : public PictureReaders {
 public:
  // `avatar_side` > 0: each frame cover-fitted into that square as it is
  // decoded, then cut to a circle.
  explicit QtPictureReaders(int avatar_side = 0) : avatar_side_(avatar_side) {}
  std::unique_ptr<PictureReader> open(std::span<const std::byte> bytes, PictureFormat format) override;

 private:
  int avatar_side_ = 0;
};

// Keeps only what the inscribed circle covers, in place.
void cut_to_circle(QImage& image);

// decode_picture over QtPictureReaders; safe on any thread.
std::shared_ptr<const PictureDecoder> qt_picture_decoder();

}  // namespace velk::desktop::ui
