/*
 * Caches pictures and text previews for the view, each in a map paired with a list of keys in
 * order of use, newest first. A lookup or a store moves its key to the front, and storing past a
 * limit drops entries from the back. Evicting an entry also forgets its request, so that ask can
 * answer true for it again. Animations that leave the cache are collected for take_retired instead
 * of just being dropped. Public calls that touch the state hold a Cell, so they must not be
 * nested.
 */
#include "velk/desktop/app/media_state.hpp"

#include <cassert>

namespace velk::desktop {
namespace {

std::size_t image_bytes(const SharedImage& image) { return image ? image->byte_size() : 0; }

template <class Map>
void touch(std::list<std::string>& use, typename Map::mapped_type& slot) {
  // Splicing relinks the node without copying it, so the iterator kept in the slot stays valid.
  use.splice(use.begin(), use, slot.use);
}

}  // namespace

std::size_t PictureEntry::byte_size() const {
  return std::visit(
      [](const auto& e) -> std::size_t {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Failed>) {
          return 0;
        } else if constexpr (std::is_same_v<E, Still>) {
          return image_bytes(e.image);
        } else if constexpr (std::is_same_v<E, Animated>) {
          // Both parts count while a picture is animated. With an animation of 900 bytes and a
          // first frame of 100 the entry weighs 1000; once settled it weighs 100.
          return image_bytes(e.animation) + image_bytes(e.first_frame);
        } else {
          return image_bytes(e.first_frame);
        }
      },
      value);
}

// Guards against one call entering another while iterators into the maps are live. Private helpers
// such as retire and evict_pictures take no Cell, since their callers already hold one.
MediaState::Cell::Cell(bool& busy) : busy_(busy) {
  assert(!busy_ && "the media state is taken twice at once");
  busy_ = true;
}

MediaState::Cell::~Cell() { busy_ = false; }

std::string preview_request(std::string_view url) { return "preview:" + std::string(url); }

std::string avatar_key(std::string_view nick, const std::optional<std::string>& address) {
  return "avatar:" + (address ? *address : std::string(nick));
}

// The pointer leads into the cache, and a later store can replace or evict what it points to, so
// use it before storing anything.
const PictureEntry* MediaState::picture(std::string_view key) {
  Cell cell(busy_);
  auto it = pictures_.find(key);
  if (it == pictures_.end()) return nullptr;
  touch<decltype(pictures_)>(picture_use_, it->second);
  return &it->second.value;
}

const SharedPreview* MediaState::preview(std::string_view url) {
  Cell cell(busy_);
  auto it = previews_.find(url);
  if (it == previews_.end()) return nullptr;
  touch<decltype(previews_)>(preview_use_, it->second);
  return &it->second.value;
}

// True only for the first ask of a request; further asks give false until eviction removes it from
// the set. Pictures are requested under their own key, previews under preview_request.
bool MediaState::ask(std::string_view request) {
  Cell cell(busy_);
  return requested_.emplace(request).second;
}

void MediaState::retire(const PictureEntry& entry) {
  if (const auto* a = std::get_if<PictureEntry::Animated>(&entry.value)) retired_.push_back(a->animation);
}

void MediaState::evict_pictures() {
  // The newest entry sits at the front and goes last, yet a single picture larger than the byte
  // limit is evicted too, which leaves the list empty and ends the loop.
  while (!picture_use_.empty() && (pictures_.size() > MAX_PICTURES || picture_bytes_ > MAX_PICTURE_BYTES)) {
    // The list and the map hold the same keys, which is why the result of find is used unchecked.
    const std::string key = std::move(picture_use_.back());
    picture_use_.pop_back();
    auto it = pictures_.find(key);
    picture_bytes_ -= it->second.value.byte_size();
    retire(it->second.value);
    pictures_.erase(it);
    requested_.erase(key);
  }
}

void MediaState::store_picture(std::string key, PictureEntry entry) {
  Cell cell(busy_);
  const std::size_t bytes = entry.byte_size();
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    // The old size must leave the total before the value is overwritten; the new size is added
    // once, below, for both branches.
    picture_bytes_ -= it->second.value.byte_size();
    retire(it->second.value);
    it->second.value = std::move(entry);
    touch<decltype(pictures_)>(picture_use_, it->second);
  } else {
    // The list takes its copy of the key before the map moves it away, and the slot needs the
    // iterator of this new front node.
    picture_use_.push_front(key);
    pictures_.emplace(std::move(key), Slot<PictureEntry>{std::move(entry), picture_use_.begin()});
  }
  picture_bytes_ += bytes;
  evict_pictures();
}

bool MediaState::settle_picture(std::string_view key) {
  Cell cell(busy_);
  auto it = pictures_.find(key);
  if (it == pictures_.end()) return false;
  auto* animated = std::get_if<PictureEntry::Animated>(&it->second.value.value);
  if (!animated) return false;
  // Measured before the animation and first frame are moved out, because afterwards the entry
  // would report a different size and the total would drift.
  picture_bytes_ -= it->second.value.byte_size();
  retired_.push_back(std::move(animated->animation));
  it->second.value = PictureEntry{PictureEntry::Rested{std::move(animated->first_frame)}};
  picture_bytes_ += it->second.value.byte_size();
  return true;
}

void MediaState::store_preview(std::string url, SharedPreview preview) {
  Cell cell(busy_);
  if (auto it = previews_.find(url); it != previews_.end()) {
    it->second.value = std::move(preview);
    touch<decltype(previews_)>(preview_use_, it->second);
    return;
  }
  preview_use_.push_front(url);
  previews_.emplace(std::move(url), Slot<SharedPreview>{std::move(preview), preview_use_.begin()});
  while (previews_.size() > MAX_PREVIEWS) {
    const std::string old = std::move(preview_use_.back());
    preview_use_.pop_back();
    previews_.erase(old);
    requested_.erase(preview_request(old));
  }
}

std::vector<SharedImage> MediaState::take_retired() {
  Cell cell(busy_);
  return std::exchange(retired_, {});
}

void MediaState::retire_all() {
  Cell cell(busy_);
  for (auto& [key, slot] : pictures_) retire(slot.value);
}

}  // namespace velk::desktop
