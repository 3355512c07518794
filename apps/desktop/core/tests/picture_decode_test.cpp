/*
 * Checks how a picture's format is told from its leading bytes, and how decode_picture turns
 * frames into nothing, a still or an animation. Fake readers take the place of real codecs: a test
 * fills a template reader, the factory hands out a copy for each open call, and the copies add to
 * one shared counter. That counter shows how many frames were decoded, which the resulting picture
 * alone can't tell.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_tasks_fixture.hpp"
#include "velk/desktop/media/picture.hpp"

namespace velk::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeImage;

std::vector<std::byte> bytes(std::string_view text) {
  std::vector<std::byte> out(text.size());
  // An empty vector or view may hand out a null pointer, which memcpy must not get even for zero
  // bytes.
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

TEST(SniffPicture, Signatures) {
  struct Case {
    std::string bytes;
    std::optional<PictureFormat> format;
  };
  // The RIFF entries give their length because their size field holds zero bytes; a plain literal
  // would end at the first of them.
  const std::vector<Case> cases = {
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureFormat::Webp},
      // Eleven bytes: judged by the first byte, "R".
      {std::string("RIFF\x10\0\0\0WEB", 11), std::nullopt},
      {"\x89PNG\r\n", PictureFormat::Png},
      // A wrong second byte is no PNG, and nothing else is tried.
      {"\x89QNG\r\n", std::nullopt},
      {"\xFF\xD8\xFF\xE0", PictureFormat::Jpeg},
      {"\xFF\xD9", std::nullopt},
      {"GIF", PictureFormat::Gif},
      {"GIF89a", PictureFormat::Gif},
      {"GI", std::nullopt},
      {"G", std::nullopt},
      {"", std::nullopt},
      {"BM\0\0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_picture(bytes(c.bytes)), c.format) << c.bytes;
}

// Frames of the header's size, each with the given delay; a failure
// after `fail_after` frames.
struct FakeReader final : PictureReader {
  std::optional<Size> header;
  bool anim = true;
  std::vector<std::chrono::milliseconds> delays;
  std::size_t next = 0;
  // Points at the factory's counter, so the factory must outlive the reader, and open() must set
  // this before the first read().
  std::size_t* reads = nullptr;
  std::optional<Size> size() override { return header; }
  bool animated() override { return anim; }
  std::optional<PictureFrame> read() override {
    // The end is reported before the counter moves, so the call that finds no more frames isn't
    // counted.
    if (next >= delays.size()) return std::nullopt;
    ++*reads;
    // Four bytes a pixel: a 10 × 10 header gives 400. This needs a header, so a reader without one
    // must not be read.
    const auto bytes = static_cast<std::size_t>(header->width * header->height * 4);
    return PictureFrame{std::make_shared<FakeImage>(bytes), delays[next++]};
  }
};

struct FakeReaders final : PictureReaders {
  FakeReader templ;
  std::size_t reads = 0;
  std::vector<PictureFormat> opened;
  std::unique_ptr<PictureReader> open(std::span<const std::byte>, PictureFormat format) override {
    opened.push_back(format);
    // A copy of the template starts at its first frame, however often open() is called.
    auto r = std::make_unique<FakeReader>(templ);
    r->reads = &reads;
    return r;
  }
};

TEST(DecodePicture, StillsAnimationsAndBounds) {
  const auto gif = bytes("GIF89a....");
  const auto png = bytes("\x89PNG....");
  using Size = PictureReader::Size;
  struct Case {
    const char* what;
    const std::vector<std::byte>* input;
    std::optional<Size> header;
    bool animated;
    std::vector<std::chrono::milliseconds> delays;
    // 0 none, 1 still, 2 animated
    int kind;
    std::chrono::milliseconds play_for{0};
    std::size_t reads;
  };
  // One frame more than the limit of 1,000. At 2 × 2 pixels a thousand frames take only 16,000
  // bytes, so the byte limit can't be what stops them.
  const std::vector<std::chrono::milliseconds> many(1001, 10ms);
  const std::vector<Case> cases = {
      {"a png", &png, Size{10, 10}, false, {0ms}, 1, 0ms, 1},
      {"a gif of one frame", &gif, Size{10, 10}, true, {100ms}, 1, 0ms, 1},
      {"a gif whose delays are all zero", &gif, Size{10, 10}, true, {0ms, 0ms, 0ms}, 1, 0ms, 3},
      {"delays of 1.5 s", &gif, Size{10, 10}, true, {500ms, 700ms, 300ms}, 2, 4500ms, 3},
      {"an unreadable header", &gif, std::nullopt, true, {100ms}, 0, 0ms, 0},
      {"a side past 8192", &png, Size{30000, 30000}, false, {0ms}, 0, 0ms, 0},
      {"past 16,777,216 pixels", &png, Size{8192, 4097}, false, {0ms}, 0, 0ms, 0},
      {"no frame at all", &png, Size{10, 10}, false, {}, 0, 0ms, 0},
      // 4096 × 4096 × 4 = 64 MiB: the third frame would pass 128 MiB and is
      // never decoded; stopped early, the first frame rests.
      {"frames past 128 MiB", &gif, Size{4096, 4096}, true, {100ms, 100ms, 100ms, 100ms}, 1, 0ms, 2},
      {"frames beyond 1,000", &gif, Size{2, 2}, true, many, 1, 0ms, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReaders readers;
    readers.templ.header = c.header;
    readers.templ.anim = c.animated;
    readers.templ.delays = c.delays;
    Picture p = decode_picture(*c.input, readers);
    EXPECT_EQ(p.value.index(), static_cast<std::size_t>(c.kind));
    // A count of 0 for the oversized pictures shows that the header is judged before a frame is
    // decoded.
    EXPECT_EQ(readers.reads, c.reads);
    if (const auto* a = std::get_if<Picture::Animated>(&p.value)) {
      // Delays of 500, 700 and 300 ms make a round of 1,500 ms; the expected 4,500 ms is three
      // rounds.
      EXPECT_EQ(a->play_for, c.play_for);
      ASSERT_TRUE(a->first_frame && a->animation);
      EXPECT_EQ(a->animation->byte_size(), c.delays.size() * a->first_frame->byte_size());
    }
  }
  FakeReaders none;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(decode_picture(bytes("GI"), none).value));
  EXPECT_TRUE(none.opened.empty());
}

}  // namespace
}  // namespace velk::desktop
