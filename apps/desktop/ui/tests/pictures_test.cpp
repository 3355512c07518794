// Pictures through Qt's image readers: fixtures written by Qt or by hand,
// and an animated avatar fetched from a local HTTPS server.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "media/qt_pictures.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/manual_executor.hpp"
#include "velk/core/secrets.hpp"

using namespace velk::desktop;
using namespace std::chrono_literals;

namespace {

// Encodes an 8 × 8 red square in memory with Qt's own writer. A format Qt cannot write yields no
// usable picture, and the decoding check then fails.
std::string written(const char* format) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out.toStdString();
}

// Low byte first, as GIF stores its numbers: 300 becomes 2C 01.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A GIF89a of 1 × 1 frames with the delays in hundredths of a second.
std::string gif(const std::vector<unsigned>& delays) {
  std::string s = "GIF89a";
  put16(s, 1);
  put16(s, 1);
  // The pieces contain zero bytes, so each length is given; without it the string would end at the
  // first zero.
  s += std::string("\x80\x00\x00", 3);
  s += std::string("\x00\x00\x00\xff\xff\xff", 6);
  for (unsigned d : delays) {
    s += std::string("\x21\xf9\x04\x00", 4);
    put16(s, d);
    s += std::string("\x00\x00", 2);
    s += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    s += std::string("\x02\x02\x44\x01\x00", 5);
  }
  s += '\x3b';
  return s;
}

// The CRC-32 that PNG uses for its chunks, worked out bit by bit without a table.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    c ^= b;
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied or left out without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
  }
  return ~c;
}

// A PNG that claims 30,000 × 30,000 in a well-formed header.
std::string png_bomb() {
  // Starting from a real PNG keeps everything but the size intact.
  std::string s = written("PNG");
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    // PNG stores the high byte first: 30,000 is written as 00 00 75 30.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // Signature (8), length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
  put32(16, 30000);
  put32(20, 30000);
  // The checksum covers the chunk's type and its 13 bytes of data, 17 bytes from offset 12, so it
  // comes after both sizes are in place. With the old checksum the header would count as damaged,
  // and the size would not be what is tested.
  put32(29, crc32(std::string_view(s).substr(12, 17)));
  return s;
}

Picture decode(const std::string& bytes) {
  return ui::qt_picture_decoder()->decode(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Stands in for the network: start() opens no connection and returns the view's ends of two
// channels. The far ends are kept here, so that neither channel loses its other side while the
// view runs.
class QuietNet final : public NetFactory {
 public:
  StartedConnection start(UiExecutor& executor, velk::irc::Config, ReconnectPolicy, std::optional<std::string>) override {
    auto [tx, rx] = make_ui_channel<NetEvent>(executor);
    auto [commands, receiver] = make_command_queue();
    events = std::move(tx);
    queue = std::make_shared<CommandReceiver>(std::move(receiver));
    return {ConnectionHandle{std::move(commands), Nudge{}, std::make_shared<SharedStatus>()}, std::move(rx)};
  }
  UiSender<NetEvent> events;
  std::shared_ptr<CommandReceiver> queue;
};

// Takes the time from the manual executor, so advance() moves the timers and this clock together.
// The UTC time stands still.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(ManualExecutor& ex) : ex_(ex) {}
  std::chrono::steady_clock::time_point now() override { return ex_.now(); }
  velk::proto::UtcTime utc_now() override { return velk::proto::UtcTime::from_unix(1'750'000'000); }

 private:
  ManualExecutor& ex_;
};

}  // namespace

class UiPicturesTest : public QObject {
  Q_OBJECT

 private slots:
  void formats() {
    // WEBP support comes from Qt's separate image formats add-on; without that plugin this case
    // fails.
    for (const char* format : {"PNG", "JPEG", "WEBP"}) {
      const Picture p = decode(written(format));
      const auto* still = std::get_if<Picture::Still>(&p.value);
      QVERIFY2(still && still->image, format);
      // The decoder hands out its pictures through a general type. The cast is unchecked and holds
      // only because this decoder makes QtImage objects.
      const auto& image = static_cast<const ui::QtImage&>(*still->image).image;
      QCOMPARE(image.size(), QSize(8, 8));
    }
    // A single frame has nothing to play, so its delay is ignored.
    QVERIFY(std::holds_alternative<Picture::Still>(decode(gif({10})).value));
    // Qt's reader shows stored zero delays as 100 ms; they still give a still.
    QVERIFY(std::holds_alternative<Picture::Still>(decode(gif({0, 0, 0})).value));
    // One delay other than zero is enough to make it an animation, even as little as a hundredth
    // of a second.
    QVERIFY(std::holds_alternative<Picture::Animated>(decode(gif({0, 1, 0})).value));
    // The signature alone is not enough: data that cannot be read, like data of no known format,
    // gives the empty value and no error.
    QVERIFY(std::holds_alternative<std::monostate>(decode("GIF89a and nothing else").value));
    QVERIFY(std::holds_alternative<std::monostate>(decode("\x89QNG\r\n\x1a\n").value));
  }

  void an_animation_plays_three_times_its_delays() {
    const Picture p = decode(gif({50, 70, 30}));
    const auto* a = std::get_if<Picture::Animated>(&p.value);
    QVERIFY(a != nullptr);
    // 50 + 70 + 30 hundredths make 1.5 s for one round, and three rounds make 4.5 s.
    QCOMPARE(a->play_for, 4500ms);
    const auto& frames = static_cast<const PictureFrames&>(*a->animation).frames;
    QCOMPARE(frames.size(), std::size_t{3});
    const QImage& first = static_cast<const ui::QtImage&>(*a->first_frame).image;
    QCOMPARE(first.format(), QImage::Format_ARGB32);
    QCOMPARE(first.size(), QSize(1, 1));
  }

  void frames_beyond_a_thousand_are_not_read() {
    // Stopped early: the first frame rests as a still.
    const Picture p = decode(gif(std::vector<unsigned>(5000, 2)));
    QVERIFY(std::holds_alternative<Picture::Still>(p.value));
  }

  void avatars_decode_at_their_side_cut_round() {
    // 300 × 100: red, green and blue thirds; the middle square is green.
    QImage wide(300, 100, QImage::Format_ARGB32);
    // The middle square covers x from 100 to 199, exactly the green third, so any red or blue in
    // the result would mean a wrong cut.
    for (int x = 0; x < 300; ++x) {
      for (int y = 0; y < 100; ++y) wide.setPixelColor(x, y, x < 100 ? Qt::red : x < 200 ? Qt::green : Qt::blue);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QVERIFY(wide.save(&out, "PNG"));
    const auto bytes = std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size())));
    const Picture p = ui::qt_picture_decoder()->decode_avatar(bytes, 72);
    const auto* still = std::get_if<Picture::Still>(&p.value);
    QVERIFY(still && still->image);
    const QImage& image = static_cast<const ui::QtImage&>(*still->image).image;
    QCOMPARE(image.size(), QSize(72, 72));
    QCOMPARE(image.pixelColor(36, 36), QColor(Qt::green));
    // Close to the top edge but on the middle line, so still inside the circle. The corners
    // checked next lie outside it and must be fully transparent.
    QCOMPARE(image.pixelColor(36, 2), QColor(Qt::green));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(71, 71).alpha(), 0);
    // An animation's frames alike; the bomb stays refused.
    const std::string two = gif({50, 70});
    // Another side than before, to show that the size asked for applies to each frame.
    const Picture a = ui::qt_picture_decoder()->decode_avatar(std::as_bytes(std::span(two.data(), two.size())), 24);
    const auto* anim = std::get_if<Picture::Animated>(&a.value);
    QVERIFY(anim);
    for (const PictureFrame& f : static_cast<const PictureFrames&>(*anim->animation).frames)
      QCOMPARE(static_cast<const ui::QtImage&>(*f.image).image.size(), QSize(24, 24));
    const std::string bomb = png_bomb();
    QVERIFY(std::holds_alternative<std::monostate>(
        ui::qt_picture_decoder()->decode_avatar(std::as_bytes(std::span(bomb.data(), bomb.size())), 72).value));
  }

  void a_huge_header_is_refused() {
    const std::string bomb = png_bomb();
    QImageReader probe;
    QByteArray data = QByteArray::fromStdString(bomb);
    QBuffer buffer(&data);
    probe.setDevice(&buffer);
    // The header itself reads: only the bound refuses it.
    QCOMPARE(probe.size(), QSize(30000, 30000));
    QVERIFY(std::holds_alternative<std::monostate>(decode(bomb).value));
  }

  void an_animated_avatar_from_the_web_service() {
    velk::core::testing::WebFixture web;
    // Three frames of 200 ms take 600 ms, and three rounds 1,800 ms: the limit tested to the
    // millisecond at the end.
    const std::string body = gif({20, 20, 20});
    web.web.set_handler([&](const velk::core::testing::HttpRequest&) {
      return velk::core::testing::HttpReply{200, body, {{"Content-Type", "image/gif"}}};
    });
    QTemporaryDir home;
    ManualExecutor ex;
    VirtualClock clock(ex);
    QuietNet net;
    ViewSink sink;
    DesktopSettings s;
    s.home = home.path().toStdString();
    s.user = "ada";
    s.identity.nick = "ada";
    s.identity.server = velk::proto::Server{"127.0.0.1", 6667, false, std::nullopt};
    AppPorts ports{ex, net, clock, &sink, nullptr,
                   std::make_shared<velk::core::FileSecrets>(home.filePath("secrets.toml").toStdString()),
                   velk::chat::utc_day};
    // Real jobs, unlike the network above: the fetch runs in the background and its result comes
    // back through the manual executor.
    ports.jobs = web_jobs();
    ports.decoder = ui::qt_picture_decoder();
    auto view = AppView::create(std::move(ports), s, std::nullopt);
    ex.run_ready();
    // No connection is ever made here, so the client for the web service is put in place by hand
    // before the avatar is asked for.
    view->media_client = std::make_shared<MediaClient>(web.client(), "ada", "pass-ada");
    view->request_avatar("bob", std::nullopt);
    // The manual executor runs nothing by itself, so each try waits for the background work and
    // then runs what it queued. Virtual time stands still meanwhile, so the whole playing time is
    // still ahead when the picture arrives.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          ex.join_background();
          ex.run_ready();
          return view->picture("avatar:bob") != nullptr;
        }(),
        10000);
    QVERIFY(std::holds_alternative<PictureEntry::Animated>(view->picture("avatar:bob")->value));
    QCOMPARE(web.web.requests().size(), std::size_t{1});
    // One millisecond short of the playing time the avatar still moves, and nothing has been
    // retired.
    ex.advance(1799ms);
    ex.run_ready();
    QVERIFY(std::holds_alternative<PictureEntry::Animated>(view->picture("avatar:bob")->value));
    QVERIFY(view->take_retired().empty());
    ex.advance(1ms);
    ex.run_ready();
    QVERIFY(std::holds_alternative<PictureEntry::Rested>(view->picture("avatar:bob")->value));
    // Coming to rest gives up the animation, which is handed over once through take_retired().
    QCOMPARE(view->take_retired().size(), std::size_t{1});
  }
};

// Reading pictures into QImage needs no window system, so a plain core application is enough.
QTEST_GUILESS_MAIN(UiPicturesTest)
#include "pictures_test.moc"
