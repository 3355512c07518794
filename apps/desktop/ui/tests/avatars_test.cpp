// Avatars fetched from a loopback HTTPS web service into the launched
// window: a picture bomb served as a peer's avatar leaves the initials and
// no mark on the client's memory; a real picture shows cut round. Then the
// window with its header, a selection across rows and both avatars, for
// review.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

#include "frame_fixture.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/media.hpp"
#include "view/message_text.hpp"

using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::desktop::ui::MessageText;
using velk::test::FrameFixture;

namespace {

void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A well-formed black PNG of side × side pixels that unpacks to side² × 4
// bytes, deflated row by row from one zero row.
std::string png_bomb(std::uint32_t side) {
  std::string ihdr;
  put32(ihdr, side);
  put32(ihdr, side);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE);
  const std::string row(1 + std::size_t{side} * 4, '\0');  // filter byte, pixels
  std::string idat;
  char out[65536];
  for (std::uint32_t y = 0; y < side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, flush);
      idat.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", {});
  return png;
}

std::string png_of(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out.toStdString();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field) && line[std::strlen(field)] == ':') return std::stol(line.substr(std::strlen(field) + 1));
  }
  return -1;
}

// Lowers the peak resident size to the present one.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

QPoint at_byte(MessageText* text, std::size_t byte, qreal dx = 1) {
  const QPointF p = text->point_of(byte);
  return text->mapToScene(QPointF(p.x() + dx, p.y() + 4)).toPoint();
}

}  // namespace

class UiAvatarsTest : public QObject {
  Q_OBJECT

  velk::core::testing::WebFixture web_;
  FrameFixture f_;
  std::string bomb_;

  // An avatar of `nick` over the first sender badge of theirs, as a row
  // places it.
  QQuickItem* avatar_on_badge(const QString& nick) {
    QQuickItem* badge = f_.item("avatar:" + nick);
    if (badge == nullptr) return nullptr;
    QQmlComponent component(&f_.shell->engine());
    component.setData("import QtQuick\nimport Velk\nAvatar { size: 36 }", QUrl("qrc:/avatars_test/Avatar.qml"));
    QObject* made = component.createWithInitialProperties(
        {{"window", QVariant::fromValue<QObject*>(f_.model)}, {"nick", nick}}, qmlContext(badge));
    auto* avatar = qobject_cast<QQuickItem*>(made);
    if (avatar == nullptr) return nullptr;
    // The badge owns it too, so it goes with the window.
    avatar->setParent(badge);
    avatar->setParentItem(badge);
    return avatar;
  }
  // Waits for the key's fetch to end, then redraws.
  bool settled(const std::string& key) {
    for (int i = 0; i < 200 && f_.view().picture(key) == nullptr; ++i) QTest::qWait(100);
    f_.redraw();
    return f_.view().picture(key) != nullptr;
  }
  std::size_t row_of(std::string_view text) const {
    for (std::size_t i = 0; i < f_.view().rows().size(); ++i) {
      if (row_text(f_.view().chat, f_.view().rows(), i) == text) return i;
    }
    return 0;
  }

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle("Basic");
    // 10,000 × 10,000 black pixels: 400 MB unpacked from well under 1 MB.
    bomb_ = png_bomb(10000);
    QVERIFY(bomb_.size() < 1'000'000);
    QImage teal(96, 96, QImage::Format_ARGB32);
    teal.fill(QColor(0, 150, 136));
    const std::string picture = png_of(teal);
    QImage grey(4, 4, QImage::Format_ARGB32);
    grey.fill(Qt::gray);
    const std::string small = png_of(grey);
    // Bob has a picture, mallory a bomb, "warm" a small one, cy none.
    web_.web.set_handler([this, picture, small](const HttpRequest& r) {
      const auto has = [&](const char* nick) { return r.target.find(nick) != std::string::npos; };
      if (has("mallory")) return HttpReply{200, bomb_, {{"Content-Type", "image/png"}}};
      if (has("bob")) return HttpReply{200, picture, {{"Content-Type", "image/png"}}};
      if (has("warm")) return HttpReply{200, small, {{"Content-Type", "image/png"}}};
      return HttpReply{404, "{}", {{"Content-Type", "application/json"}}};
    });
    f_.jobs = web_jobs();
    QVERIFY(f_.launch());
    f_.window()->resize(1000, 640);
    SignIn acme = f_.view().settings.identity.signin.front();
    acme.web = web_.web.base_url() + "/";
    f_.view().media_client = media_http_client(acme, "pass-acme", web_.options());
    QVERIFY(f_.view().media_client);
    f_.feed(f_.acme(), {testing::line_event(":bob!u@h PRIVMSG #general :the build is green again"),
                        testing::line_event(":mallory!u@h PRIVMSG #general :look at my new picture"),
                        testing::line_event(":cy!u@h PRIVMSG #general :nice, shipping it now")});
    f_.redraw();
    QTRY_VERIFY(f_.item("avatar:mallory") != nullptr);
    // Warm the fetch and decode path on a small picture first.
    f_.view().request_avatar("warm", std::nullopt);
    QVERIFY(settled("avatar:warm"));
    QVERIFY(std::holds_alternative<PictureEntry::Still>(f_.view().picture("avatar:warm")->value));
  }

  void a_bomb_avatar_shows_initials_and_leaves_memory_as_it_was() {
    const long before = status_kib("VmRSS");
    QVERIFY(before > 0);
    QVERIFY(reset_peak());
    QQuickItem* avatar = avatar_on_badge("mallory");
    QVERIFY(avatar);
    QVERIFY(settled("avatar:mallory"));
    QVERIFY(std::holds_alternative<PictureEntry::Failed>(f_.view().picture("avatar:mallory")->value));
    QQuickItem* initials = velk::test::find_item(avatar, "avatar-initials");
    QVERIFY(initials && initials->isVisible());
    QVERIFY(!velk::test::find_item(avatar, "avatar-picture")->isVisible());
    const long peak = status_kib("VmHWM");
    qInfo("resident %ld KiB before, peak %ld KiB while the bomb was fetched and refused", before, peak);
    QVERIFY2(peak - before < 4 * 1024, qPrintable(QString("the peak grew by %1 KiB").arg(peak - before)));
  }

  void a_picture_avatar_shows_round_beside_initials_and_a_selection() {
    QQuickItem* avatar = avatar_on_badge("bob");
    QVERIFY(avatar);
    QVERIFY(settled("avatar:bob"));
    QVERIFY(avatar_on_badge("cy"));
    QVERIFY(settled("avatar:cy"));
    QQuickItem* picture = velk::test::find_item(avatar, "avatar-picture");
    QTRY_VERIFY(picture->isVisible());
    QTRY_VERIFY(picture->property("loaded").toBool());

    // A selection from bob's row into cy's.
    const std::size_t first = row_of("the build is green again");
    auto* from = qobject_cast<MessageText*>(f_.item(QStringLiteral("text:%1").arg(first)));
    auto* to = qobject_cast<MessageText*>(f_.item(QStringLiteral("text:%1").arg(row_of("nice, shipping it now"))));
    QVERIFY(from && to);
    QTest::mousePress(f_.window(), Qt::LeftButton, {}, at_byte(from, 4));
    QTest::mouseMove(f_.window(), at_byte(to, 8));
    QTest::mouseRelease(f_.window(), Qt::LeftButton, {}, at_byte(to, 8));
    velk::test::settle();
    QVERIFY(f_.view().selection);
    QCOMPARE(QString::fromStdString(selected_text(*f_.view().selection, f_.view().chat, f_.view().rows())),
             QStringLiteral("build is green again\nlook at my new picture\nnice, sh"));
    QTRY_COMPARE(to->selection_end(), 8);
    velk::test::next_frame(f_.window());
    QVERIFY(QDir().mkpath(QStringLiteral(VELK_BINARY_DIR "/screenshots")));
    QVERIFY(f_.window()->grabWindow().save(QStringLiteral(VELK_BINARY_DIR "/screenshots/header-selection-avatars.png")));
  }
};

QTEST_MAIN(UiAvatarsTest)
#include "avatars_test.moc"
