#include "view/avatars_view.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

#include <algorithm>

#include "media/qt_pictures.hpp"
#include "theme_object.hpp"
#include "velk/desktop/media/picture.hpp"
#include "velk/desktop/view/avatar.hpp"

namespace velk::desktop::ui {
namespace {

constexpr const char* PROVIDER = "pictures";

std::vector<QImage> frames_of(const SharedImage& image) {
  std::vector<QImage> out;
  if (const auto* still = dynamic_cast<const QtImage*>(image.get())) {
    out.push_back(still->image);
  } else if (const auto* frames = dynamic_cast<const velk::desktop::PictureFrames*>(image.get())) {
    for (const PictureFrame& f : frames->frames) {
      if (const auto* q = dynamic_cast<const QtImage*>(f.image.get())) out.push_back(q->image);
    }
  }
  return out;
}

const char* shows_name(view::AvatarLook::Shows s) {
  switch (s) {
    case view::AvatarLook::Shows::Initials: return "initials";
    case view::AvatarLook::Shows::Still: return "still";
    case view::AvatarLook::Shows::Animated: return "animated";
    case view::AvatarLook::Shows::Rested: return "rested";
  }
  return "initials";
}

}  // namespace

void ProvidedFrames::publish(const QString& key, const SharedImage& image) {
  std::scoped_lock lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.source == image) return;
  entries_[key] = Entry{image, frames_of(image)};
}

void ProvidedFrames::release(const std::vector<SharedImage>& images) {
  if (images.empty()) return;
  std::scoped_lock lock(mutex_);
  std::erase_if(entries_, [&](const auto& e) { return std::ranges::find(images, e.second.source) != images.end(); });
}

QImage ProvidedFrames::frame(const QString& key, int index) const {
  std::scoped_lock lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.frames.size()) return {};
  return it->second.frames[static_cast<std::size_t>(index)];
}

std::size_t ProvidedFrames::size() const {
  std::scoped_lock lock(mutex_);
  return entries_.size();
}

QImage round_avatar(const QImage& image, int side) {
  if (image.isNull() || side <= 0) return {};
  const QImage cover = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QImage out = cover.copy((cover.width() - side) / 2, (cover.height() - side) / 2, side, side)
                   .convertToFormat(QImage::Format_ARGB32);
  cut_to_circle(out);
  return out;
}

QImage PicturesProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
  const QString key = QUrl::fromPercentEncoding(id.left(std::max<qsizetype>(slash, 0)).toUtf8());
  const int index = slash < 0 ? 0 : id.mid(slash + 1).toInt();
  QImage image = frames_->frame(key, index);
  if (!image.isNull() && key.startsWith(QLatin1String("avatar:"))) {
    const int side = requested.isValid() ? std::max(requested.width(), requested.height())
                                         : std::min(image.width(), image.height());
    image = round_avatar(image, side);
  } else if (!image.isNull() && requested.isValid()) {
    image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (size != nullptr) *size = image.size();
  return image;
}

void AvatarsView::attach(QQmlEngine& engine) {
  if (engine.imageProvider(QLatin1String(PROVIDER)) != nullptr) return;
  engine.addImageProvider(QLatin1String(PROVIDER), new PicturesProvider(frames_));
}

void AvatarsView::sync() {
  ++revision_;
  emit changed();
}

QVariantMap AvatarsView::look(const QString& nick, const QString& address, qreal size, int) {
  if (view_ == nullptr) return {};
  const view::AvatarLook look =
      view::avatar(*view_, nick.toStdString(),
                   address.isEmpty() ? std::nullopt : std::optional<std::string>(address.toStdString()),
                   static_cast<float>(size));
  QVariantMap out{{"sideRem", look.side_rem}, {"shows", QString::fromLatin1(shows_name(look.shows))}};
  if (look.shows == view::AvatarLook::Shows::Initials || !look.image) {
    out[QStringLiteral("shows")] = QStringLiteral("initials");
    out[QStringLiteral("initials")] = QString::fromStdString(look.initials);
    out[QStringLiteral("background")] = to_qcolor(look.background);
    out[QStringLiteral("textColor")] = to_qcolor(look.text_color);
    out[QStringLiteral("fontWeight")] = look.font_weight;
    out[QStringLiteral("textRem")] = look.text_rem;
    return out;
  }
  const QString key = QString::fromStdString(look.key);
  frames_->publish(key, look.image);
  out[QStringLiteral("source")] =
      QStringLiteral("image://%1/%2/").arg(QLatin1String(PROVIDER), QString::fromLatin1(QUrl::toPercentEncoding(key)));
  QVariantList delays;
  if (const auto* frames = dynamic_cast<const velk::desktop::PictureFrames*>(look.image.get())) {
    for (const PictureFrame& f : frames->frames) delays.push_back(static_cast<int>(f.delay.count()));
  }
  out[QStringLiteral("frames")] = std::max<qsizetype>(delays.size(), 1);
  out[QStringLiteral("delays")] = delays;
  return out;
}

}  // namespace velk::desktop::ui
