/*
 * Builds the element ids and labels of the pickers by putting a fixed prefix before a key, name or
 * emoji, so that rows, chips and buttons made from the same key get different ids. For example,
 * the key "ann" gives "compose:ann" for the suggestion and "compose:chip:ann" for its chip.
 */
#include "velk/desktop/pickers/elements.hpp"

#include "velk/desktop/pickers/emoji_picker.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {
namespace {

std::string joined(std::string_view prefix, std::string_view rest) {
  std::string out(prefix);
  out += rest;
  return out;
}

}  // namespace

namespace switcher {
std::string row_id(std::string_view key) { return joined("switcher:", key); }
}  // namespace switcher

namespace compose {
std::string suggestion_id(std::string_view key) { return joined("compose:", key); }
std::string chip_id(std::string_view key) { return joined("compose:chip:", key); }
std::string remove_id(std::string_view key) { return joined("compose:remove:", key); }
std::string remove_name(std::string_view label) { return joined("Remove ", label); }
}  // namespace compose

namespace emoji_picker {
std::string tab_id(std::string_view section_name) { return joined("emoji-tab:", section_name); }
std::string cell_id(std::string_view emoji) { return joined("emoji:", emoji); }
std::string header_text(const chat::EmojiSection& section) {
  // Only the shown header is in capitals, so "Food" reads "FOOD"; the name itself is left as it
  // is.
  return proto::unicode::to_upper(emoji_section_name(section));
}
}  // namespace emoji_picker

}  // namespace velk::desktop
