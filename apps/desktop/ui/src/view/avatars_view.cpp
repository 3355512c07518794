/*
 * Gives QML what it needs to draw an avatar: look() returns a map describing either initials or a
 * picture, and frame() turns a picture key and a frame index into a QImage. Looks are built by
 * make_look() and cached until sync() empties the cache and signals the change.
 */
#include "view/avatars_view.hpp"

#include <QVariantList>

#include <algorithm>

#include "media/qt_pictures.hpp"
#include "theme_object.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/media/picture.hpp"
#include "velk/desktop/view/avatar.hpp"

namespace velk::desktop::ui {
namespace {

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

QImage AvatarsView::frame(const QString& key, int index) const {
  if (view_ == nullptr) return {};
  const PictureEntry* entry = view_->picture(key.toStdString());
  if (entry == nullptr) return {};
  const SharedImage image = std::visit(
      []<class E>(const E& e) -> SharedImage {
        if constexpr (std::is_same_v<E, PictureEntry::Still>) return e.image;
        if constexpr (std::is_same_v<E, PictureEntry::Animated>) return e.animation;
        if constexpr (std::is_same_v<E, PictureEntry::Rested>) return e.first_frame;
        return nullptr;
      },
      entry->value);
  // A single image is returned whatever the index. For an animation a negative index counts as 0
  // and one past the end gives an empty image, as does an entry in none of the three states above.
  if (const auto* still = dynamic_cast<const QtImage*>(image.get())) return still->image;
  const auto* frames = dynamic_cast<const velk::desktop::PictureFrames*>(image.get());
  if (frames == nullptr || frames->frames.empty()) return {};
  const auto at = static_cast<std::size_t>(std::max(index, 0));
  if (at >= frames->frames.size()) return {};
  const auto* q = dynamic_cast<const QtImage*>(frames->frames[at].image.get());
  return q != nullptr ? q->image : QImage();
}

void AvatarsView::sync() {
  // The cache is emptied before the signal, so a binding that calls look() in response gets a
  // newly built map.
  looks_.clear();
  ++revision_;
  emit changed();
}

QVariantMap AvatarsView::look(const QString& nick, const QString& address, qreal size, int) {
  if (view_ == nullptr) return {};
  // The newlines keep the parts apart: nick "ab" with address "c" and nick "a" with address "bc"
  // would otherwise share a key. The size belongs in it because view::avatar() takes it too.
  const QString key = nick + QChar(u'\n') + address + QChar(u'\n') + QString::number(size);
  if (const auto it = looks_.constFind(key); it != looks_.constEnd()) return *it;
  QVariantMap out = make_look(nick, address, size);
  looks_.insert(key, out);
  return out;
}

QVariantMap AvatarsView::make_look(const QString& nick, const QString& address, qreal size) {
  const view::AvatarLook look =
      view::avatar(*view_, nick.toStdString(),
                   address.isEmpty() ? std::nullopt : std::optional<std::string>(address.toStdString()),
                   static_cast<float>(size));
  QVariantMap out{{"sideRem", look.side_rem}, {"shows", QString::fromLatin1(shows_name(look.shows))}};
  // A look without an image falls back to initials whatever its state says, so "shows" is
  // overwritten.
  if (look.shows == view::AvatarLook::Shows::Initials || !look.image) {
    out[QStringLiteral("shows")] = QStringLiteral("initials");
    out[QStringLiteral("initials")] = QString::fromStdString(look.initials);
    out[QStringLiteral("background")] = to_qcolor(look.background);
    out[QStringLiteral("textColor")] = to_qcolor(look.text_color);
    out[QStringLiteral("fontWeight")] = look.font_weight;
    out[QStringLiteral("textRem")] = look.text_rem;
    return out;
  }
  out[QStringLiteral("key")] = QString::fromStdString(look.key);
  QVariantList delays;
  if (const auto* frames = dynamic_cast<const velk::desktop::PictureFrames*>(look.image.get())) {
    for (const PictureFrame& f : frames->frames) delays.push_back(static_cast<int>(f.delay.count()));
  }
  // A still picture has no delays but counts as one frame; an animation with delays 100, 100 and
  // 200 counts as three.
  out[QStringLiteral("frames")] = std::max<qsizetype>(delays.size(), 1);
  out[QStringLiteral("delays")] = delays;
  return out;
}

}  // namespace velk::desktop::ui
