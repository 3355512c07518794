// decode_picture of a 1 MB PNG against a bare QImageReader::read() of the
// same bytes, and the refusal of a 30,000 × 30,000 PNG header against that
// decode.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "media/qt_pictures.hpp"
#include "velk/desktop/media/picture.hpp"

namespace {

using namespace velk::desktop;

// Times three readings of two PNGs that are built once in memory: one of noise, and one tiny image
// whose header claims a huge size. main creates the application, then the fixture, and publishes
// it through the global pointer before any benchmark runs. The checksum here works bit by bit with
// the reflected polynomial PNG uses, and together with put_be32 it serves only to forge that
// header. Each benchmark checks its outcome, so a wrong result is reported as an error and not as
// a time.
std::uint32_t crc32(const char* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= static_cast<std::uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Writes the highest byte first, as PNG stores its numbers: 30000 is 0x7530 and becomes 00 00 75
// 30. The array must already reach at least four bytes past `at`.
void put_be32(QByteArray& b, qsizetype at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

QByteArray png_of(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setCompression(0);
  if (!writer.write(image)) throw std::runtime_error("no PNG writer");
  return out;
}

struct Fixture {
  QByteArray png;
  QByteArray bomb;
  Fixture() {
    // Noise does not compress: about 1 MB of PNG.
    QImage noise(512, 500, QImage::Format_ARGB32);
    // 512 × 500 pixels of four bytes make 1,024,000 bytes. Rows of 32-bit pixels have no padding,
    // so the image can be filled as one flat array.
    auto* bits = reinterpret_cast<quint32*>(noise.bits());
    // A fixed seed gives the same picture on each run, which keeps timings comparable.
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < noise.sizeInBytes() / 4; ++i) bits[i] = rng.generate();
    png = png_of(noise);
    // A small PNG whose header says 30,000 × 30,000, its checksum mended.
    bomb = png_of(QImage(4, 4, QImage::Format_ARGB32));
    // The 8-byte signature and the header chunk's length and type come first, so the width is at
    // offset 16 and the height at 20.
    put_be32(bomb, 16, 30000);
    put_be32(bomb, 20, 30000);
    // The checksum covers the chunk's 4-byte type and 13 data bytes, 17 from offset 12, and
    // follows them at 29. It is computed last because it depends on both sizes. With a wrong
    // checksum the file could be refused for that and not for its size.
    put_be32(bomb, 29, crc32(bomb.constData() + 12, 17));
  }
};

Fixture* fixture = nullptr;

std::span<const std::byte> bytes_of(const QByteArray& b) {
  return {reinterpret_cast<const std::byte*>(b.constData()), static_cast<std::size_t>(b.size())};
}

void BM_decode_picture(benchmark::State& state) {
  ui::QtPictureReaders readers;
  for (auto _ : state) {
    Picture p = decode_picture(bytes_of(fixture->png), readers);
    if (!std::holds_alternative<Picture::Still>(p.value)) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(p);
  }
  state.SetLabel(std::to_string(fixture->png.size()) + " bytes");
}

void BM_bare_read(benchmark::State& state) {
  for (auto _ : state) {
    // A new buffer each time starts at position zero; a reused one would be at its end after the
    // first read.
    QBuffer buffer(&fixture->png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull()) state.SkipWithError("not read");
    benchmark::DoNotOptimize(image);
  }
}

void BM_refuse_bomb(benchmark::State& state) {
  ui::QtPictureReaders readers;
  for (auto _ : state) {
    Picture p = decode_picture(bytes_of(fixture->bomb), readers);
    // Here an empty result is the success: the picture must be refused, not decoded.
    if (!std::holds_alternative<std::monostate>(p.value)) state.SkipWithError("the bomb was decoded");
    benchmark::DoNotOptimize(p);
  }
}

BENCHMARK(BM_decode_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bare_read)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refuse_bomb)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Fixture f;
  fixture = &f;
  benchmark::AddCustomContext("velk_pairs", "decode_picture=bare_read,refuse_bomb=decode_picture");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture = nullptr;
  return 0;
}
