/*
 * Decides how a person's avatar is drawn: a picture the view already holds, or initials on a
 * coloured ground. When there is no entry under the avatar's key the view is asked to get one, and
 * the look returned now uses initials, so a later call can find the picture.
 */
#include "velk/desktop/view/avatar.hpp"

#include "velk/chat/rich/names.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/view/person.hpp"
#include "velk/desktop/view/sender.hpp"

namespace velk::desktop::view {

AvatarLook avatar(AppView& view, std::string_view nick, std::optional<std::string> address, float size) {
  // An address given by the caller wins over the one the chat knows for the nick.
  if (!address) {
    if (const std::string* known = view.chat.avatar(nick)) address = *known;
  }
  AvatarLook look;
  look.key = avatar_key(nick, address);
  // Sizes come in pixels at 16 to the rem: a size of 32 gives a side of 2 rem and initials of 0.8
  // rem.
  look.side_rem = size / 16;
  if (const PictureEntry* entry = view.picture(look.key)) {
    std::visit(
        [&look]<class E>(const E& e) {
          if constexpr (std::is_same_v<E, PictureEntry::Still>) {
            look.shows = AvatarLook::Shows::Still;
            look.image = e.image;
          } else if constexpr (std::is_same_v<E, PictureEntry::Animated>) {
            look.shows = AvatarLook::Shows::Animated;
            look.image = e.animation;
          } else if constexpr (std::is_same_v<E, PictureEntry::Rested>) {
            look.shows = AvatarLook::Shows::Rested;
            look.image = e.first_frame;
          }
        },
        entry->value);
  } else {
    view.request_avatar(nick, address);
  }
  // Nothing above sets Initials, so this is the state left when there is no entry or its value is
  // none of the three picture kinds.
  if (look.shows == AvatarLook::Shows::Initials) {
    const OwnerName owner = owner_display_name(view.chat, nick);
    look.initials = chat::initials(owner.display_name);
    look.background = theme::with_opacity(name_color(owner.owner), 0.85f);
    look.text_color = theme::color(theme::current().ground);
    look.text_rem = size * 0.4f / 16;
  }
  return look;
}

}  // namespace velk::desktop::view
