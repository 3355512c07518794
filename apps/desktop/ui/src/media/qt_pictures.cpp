#include "media/qt_pictures.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace velk::desktop::ui {
namespace {

// MiB, as QImageReader counts; the GIF reader's is the lower bound.
constexpr int ALLOCATION_MIB = 64;
constexpr int GIF_ALLOCATION_MIB = static_cast<int>(PictureBounds::GIF_MEMORY / (1024 * 1024));

const char* format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return "png";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Webp: return "webp";
    case PictureFormat::Gif: return "gif";
  }
  return "";
}

class QtPictureReader final : public PictureReader {
 public:
  QtPictureReader(std::span<const std::byte> bytes, PictureFormat format)
      // The bytes outlive the reader: decode_picture holds them.
      : data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size()))),
        buffer_(&data_) {
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    reader_.setFormat(format_name(format));
    reader_.setDecideFormatFromContent(false);
    reader_.setAllocationLimit(format == PictureFormat::Gif ? GIF_ALLOCATION_MIB : ALLOCATION_MIB);
  }

  std::optional<Size> size() override {
    if (!reader_.canRead()) return std::nullopt;
    const QSize s = reader_.size();
    if (!s.isValid()) return std::nullopt;
    return Size{s.width(), s.height()};
  }
  bool animated() override { return reader_.supportsAnimation() && reader_.imageCount() != 1; }
  std::optional<PictureFrame> read() override {
    if (read_any_ && !reader_.canRead()) return std::nullopt;
    QImage image;
    if (!reader_.read(&image)) return std::nullopt;
    read_any_ = true;
    const auto delay = std::chrono::milliseconds(std::max(reader_.nextImageDelay(), 0));
    // ARGB32 lies in memory as BGRA on little-endian machines.
    image.convertTo(QImage::Format_ARGB32);
    return PictureFrame{std::make_shared<QtImage>(std::move(image)), delay};
  }

 private:
  QByteArray data_;
  QBuffer buffer_;
  QImageReader reader_;
  bool read_any_ = false;
};

class QtPictureDecoder final : public PictureDecoder {
 public:
  [[nodiscard]] Picture decode(std::span<const std::byte> bytes) const override {
    QtPictureReaders readers;
    return decode_picture(bytes, readers);
  }
};

}  // namespace

std::unique_ptr<PictureReader> QtPictureReaders::open(std::span<const std::byte> bytes, PictureFormat format) {
  return std::make_unique<QtPictureReader>(bytes, format);
}

std::shared_ptr<const PictureDecoder> qt_picture_decoder() { return std::make_shared<QtPictureDecoder>(); }

}  // namespace velk::desktop::ui
