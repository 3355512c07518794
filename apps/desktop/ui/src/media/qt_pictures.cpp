/*
 * Decodes picture bytes into ARGB32 frames through QImageReader. A decoder call makes its own
 * QtPictureReaders and hands it to decode_picture, for which open() wraps the bytes in a
 * QtPictureReader. That reader yields one frame with its delay per read(). With an avatar side
 * set, the frames are also scaled, clipped to a square and cut to a circle.
 */
#include "media/qt_pictures.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

namespace velk::desktop::ui {
namespace {

// MiB, as QImageReader counts; the GIF reader's is the lower bound.
constexpr int ALLOCATION_MIB = 64;
// Whole division rounds down, so a bound under 1 MiB would give 0, which QImageReader takes as no
// limit at all.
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

// Skips a run of sub-blocks from `at`; the index after its terminator, or
// none when the bytes end first.
std::optional<std::size_t> skip_sub_blocks(std::span<const std::byte> b, std::size_t at) {
  // Each sub-block is a length byte and that many data bytes; length 0 ends the run. For 02 AA BB
  // 00 from index 0, `at` moves to 3, finds the 0 and returns 4.
  while (at < b.size()) {
    const auto n = static_cast<std::size_t>(b[at]);
    if (n == 0) return at + 1;
    at += n + 1;
  }
  return std::nullopt;
}

// Whether every frame of a GIF has a stored delay of zero. Qt's reader
// reports such frames as 100 ms, so the stored values are read here.
bool gif_delays_all_zero(std::span<const std::byte> b) {
  const auto u8 = [&](std::size_t i) { return static_cast<unsigned>(b[i]); };
  // The signature and the screen descriptor take 13 bytes; the flag byte at 10 is read only once
  // they are known to be there.
  if (b.size() < 13) return false;
  std::size_t at = 13;
  // The top bit announces a global colour table of 3 * 2^(n+1) bytes, n being the low three bits:
  // n = 7 skips 768 bytes, to index 781.
  if (u8(10) & 0x80) at += 3u << ((u8(10) & 7) + 1);
  std::size_t frames = 0;
  while (at < b.size()) {
    const unsigned kind = u8(at);
    if (kind == 0x3B) break;
    if (kind == 0x21 && at + 1 < b.size()) {
      // A graphic control extension stores its delay in two bytes. Or-ing them tests for zero
      // whatever their order, and one nonzero delay settles the answer.
      if (u8(at + 1) == 0xF9 && at + 6 < b.size() && u8(at + 2) >= 4 && (u8(at + 4) | u8(at + 5)) != 0) return false;
      auto next = skip_sub_blocks(b, at + 2);
      if (!next) return false;
      at = *next;
    } else if (kind == 0x2C && at + 10 < b.size()) {
      std::size_t data = at + 10;
      if (u8(at + 9) & 0x80) data += 3u << ((u8(at + 9) & 7) + 1);
      // The byte at `data` is the LZW code size; the image's sub-blocks start after it.
      auto next = data < b.size() ? skip_sub_blocks(b, data + 1) : std::nullopt;
      if (!next) return false;
      ++frames;
      at = *next;
    } else {
      return false;
    }
  }
  // Data that ends cleanly without a trailer still counts, but a picture with no frames doesn't.
  return frames > 0;
}

class QtPictureReader final : public PictureReader {
 public:
  QtPictureReader(std::span<const std::byte> bytes, PictureFormat format, int avatar_side)
      // The bytes outlive the reader: decode_picture holds them.
      : data_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size()))),
        buffer_(&data_) {
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    reader_.setFormat(format_name(format));
    reader_.setDecideFormatFromContent(false);
    reader_.setAllocationLimit(format == PictureFormat::Gif ? GIF_ALLOCATION_MIB : ALLOCATION_MIB);
    no_delays_ = format == PictureFormat::Gif && gif_delays_all_zero(bytes);
    avatar_side_ = avatar_side;
  }

  std::optional<Size> size() override {
    if (!reader_.canRead()) return std::nullopt;
    const QSize s = reader_.size();
    if (!s.isValid()) return std::nullopt;
    return Size{s.width(), s.height()};
  }
  // A count of 0 means Qt can't tell how many frames there are, so only a count of exactly 1 rules
  // animation out.
  bool animated() override { return reader_.supportsAnimation() && reader_.imageCount() != 1; }
  std::optional<PictureFrame> read() override {
    // The end of the frames and a failed decode both come back as none.
    if (read_any_ && !reader_.canRead()) return std::nullopt;
    // The scaled size and clip stay set on the reader, so setting them before the first frame
    // serves the later ones too.
    if (!read_any_ && avatar_side_ > 0) fit_avatar();
    QImage image;
    if (!reader_.read(&image)) return std::nullopt;
    read_any_ = true;
    const auto delay = std::chrono::milliseconds(no_delays_ ? 0 : std::max(reader_.nextImageDelay(), 0));
    // ARGB32 lies in memory as BGRA on little-endian machines.
    image.convertTo(QImage::Format_ARGB32);
    // This must follow the conversion: the cut needs an alpha channel, which a JPEG frame lacks
    // until then.
    if (avatar_side_ > 0) cut_to_circle(image);
    return PictureFrame{std::make_shared<QtImage>(std::move(image)), delay};
  }

 private:
  // Declared in order of use, so that destruction runs backwards: the reader goes before its
  // buffer, and the buffer before its data.
  QByteArray data_;
  QBuffer buffer_;
  QImageReader reader_;
  bool read_any_ = false;
  bool no_delays_ = false;
  int avatar_side_ = 0;

  // Scaled so the shorter side fills the square, the middle kept: the
  // reader decodes at that size, never the picture's own.
  void fit_avatar() {
    const QSize full = reader_.size();
    // Without a usable size nothing is scaled, and the division below never meets a zero side.
    if (!full.isValid() || full.isEmpty()) return;
    const double scale = static_cast<double>(avatar_side_) / std::min(full.width(), full.height());
    const QSize scaled(std::max(avatar_side_, static_cast<int>(full.width() * scale + 0.5)),
                       std::max(avatar_side_, static_cast<int>(full.height() * scale + 0.5)));
    // For a 200x100 picture and side 50 the scale is 0.5, the scaled size 100x50, and the clip a
    // 50x50 square starting at (25, 0).
    reader_.setScaledSize(scaled);
    reader_.setScaledClipRect(QRect((scaled.width() - avatar_side_) / 2, (scaled.height() - avatar_side_) / 2,
                                    avatar_side_, avatar_side_));
  }
};

class QtPictureDecoder final : public PictureDecoder {
 public:
  [[nodiscard]] Picture decode(std::span<const std::byte> bytes) const override {
    QtPictureReaders readers;
    return decode_picture(bytes, readers);
  }
  [[nodiscard]] Picture decode_avatar(std::span<const std::byte> bytes, int side) const override {
    QtPictureReaders readers(side);
    return decode_picture(bytes, readers);
  }
};

}  // namespace

std::unique_ptr<PictureReader> QtPictureReaders::open(std::span<const std::byte> bytes, PictureFormat format) {
  return std::make_unique<QtPictureReader>(bytes, format, avatar_side_);
}

void cut_to_circle(QImage& image) {
  if (image.isNull()) return;
  QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the mask is drawn from.
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setPen(Qt::NoPen);
    m.setBrush(Qt::black);
    m.drawEllipse(QRectF(0, 0, image.width(), image.height()));
  }
  QPainter p(&image);
  // DestinationIn multiplies the image by the mask's alpha: corners turn transparent, and the
  // antialiased rim keeps part of its alpha.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, mask);
}

std::shared_ptr<const PictureDecoder> qt_picture_decoder() { return std::make_shared<QtPictureDecoder>(); }

}  // namespace velk::desktop::ui
