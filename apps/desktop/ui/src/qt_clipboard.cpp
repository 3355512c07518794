/*
 * Turns what the system clipboard currently offers into plain values, and puts text back on it. A
 * read collects text, at most one picture and the listed URIs independently, so a single copy can
 * fill several of them. Pictures keep their original encoding when it is one of the kept formats
 * and are encoded as PNG otherwise.
 */
#include "qt_clipboard.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <array>
#include <utility>

namespace velk::desktop::ui {
namespace {

struct ImageFormat {
  const char* mime;
  const char* name;
};
constexpr std::array<ImageFormat, 4> KEPT_FORMATS{{
    {"image/png", "png"},
    {"image/jpeg", "jpeg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
}};

std::vector<std::uint8_t> bytes_of(const QByteArray& data) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.constData());
  return {p, p + data.size()};
}

// The picture in the first of the kept formats the clipboard offers, in its
// order; any other picture as PNG.
std::optional<ClipboardImage> image_of(const QMimeData& mime) {
  // The outer loop walks the offer, so the source's order decides and not the table's: image/webp
  // offered before image/png yields the webp bytes. A kept format whose data is empty is passed
  // over and the search goes on.
  for (const QString& offered : mime.formats()) {
    for (const auto& kept : KEPT_FORMATS) {
      if (offered.compare(QLatin1String(kept.mime), Qt::CaseInsensitive) != 0) continue;
      QByteArray data = mime.data(offered);
      if (!data.isEmpty()) return ClipboardImage{kept.name, bytes_of(data)};
    }
  }
  // Reached when no kept format gave bytes, for instance when only image/bmp is offered; Qt then
  // decodes the picture and it is encoded again below.
  if (!mime.hasImage()) return std::nullopt;
  auto image = qvariant_cast<QImage>(mime.imageData());
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return ClipboardImage{"png", bytes_of(png)};
}

// The entries of a text/uri-list (RFC 2483): one a line, '#' lines are
// comments.
std::vector<std::string> uris_of(const QMimeData& mime) {
  std::vector<std::string> out;
  if (!mime.hasFormat(QStringLiteral("text/uri-list"))) return out;
  const QByteArray data = mime.data(QStringLiteral("text/uri-list"));
  for (QByteArray line : data.split('\n')) {
    // Lines may end in CRLF; splitting at the newline leaves the carriage return, which would
    // otherwise become part of the URI.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    out.emplace_back(line.constData(), static_cast<std::size_t>(line.size()));
  }
  return out;
}

}  // namespace

ClipboardContents QtClipboard::read() {
  ClipboardContents contents;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (mime == nullptr) return contents;
  if (mime->hasText()) contents.text = mime->text().toStdString();
  if (auto image = image_of(*mime)) contents.images.push_back(std::move(*image));
  contents.uris = uris_of(*mime);
  return contents;
}

void QtClipboard::write_text(std::string_view text) {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QClipboard::Clipboard);
}

QtClipboard& qt_clipboard() {
  static QtClipboard clipboard;
  return clipboard;
}

}  // namespace velk::desktop::ui
