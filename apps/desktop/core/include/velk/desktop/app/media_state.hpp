#pragma once

// The pictures and previews of the current connection, as the drawing
// looks them up: bounded, least recently used first out, replaced whole on
// every connect and switch of organisation. UI thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/desktop/app/ports.hpp"

namespace velk::desktop {

struct PictureEntry {
  struct Failed {};
  struct Still {
    SharedImage image;
  };
  struct Animated {
    SharedImage animation;
    SharedImage first_frame;
  };
  // An animation whose play time is over: its first frame.
  struct Rested {
    SharedImage first_frame;
  };
  std::variant<Failed, Still, Animated, Rested> value;

  [[nodiscard]] std::size_t byte_size() const;
};

class MediaState {
 public:
  static constexpr std::size_t MAX_PICTURES = 256;
  static constexpr std::size_t MAX_PICTURE_BYTES = std::size_t{256} << 20;
  static constexpr std::size_t MAX_PREVIEWS = 256;

  explicit MediaState(std::uint64_t epoch = 0, std::vector<SharedImage> retired = {})
      : epoch_(epoch), retired_(std::move(retired)) {}
  MediaState(MediaState&&) = default;
  MediaState& operator=(MediaState&&) = default;

  // Which record a task was asked in.
  [[nodiscard]] std::uint64_t epoch() const { return epoch_; }

  // A lookup counts as use.
  const PictureEntry* picture(std::string_view key);
  // Null: not stored; a stored null: no preview could be had.
  const SharedPreview* preview(std::string_view url);
  // Records a request; false when it was made already.
  bool ask(std::string_view request);
  [[nodiscard]] bool asked(std::string_view request) const { return requested_.contains(request); }

  void store_picture(std::string key, PictureEntry entry);
  // Animated becomes Rested and its animation retires; false when there was
  // nothing to settle.
  bool settle_picture(std::string_view key);
  void store_preview(std::string url, SharedPreview preview);

  // The images whose frames the drawing releases; called each frame.
  std::vector<SharedImage> take_retired();
  // Hands every image still held over for release, when the record goes.
  void retire_all();

  [[nodiscard]] std::size_t picture_count() const { return pictures_.size(); }
  [[nodiscard]] std::size_t picture_bytes() const { return picture_bytes_; }
  [[nodiscard]] std::size_t preview_count() const { return previews_.size(); }

 private:
  template <class V>
  struct Slot {
    V value;
    std::list<std::string>::iterator use;
  };
  // Takes the record for one step; taking it twice at once is a bug.
  class Cell {
   public:
    explicit Cell(bool& busy);
    ~Cell();
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

   private:
    bool& busy_;
  };

  void retire(const PictureEntry& entry);
  void evict_pictures();

  std::uint64_t epoch_;
  bool busy_ = false;
  std::vector<SharedImage> retired_;
  std::map<std::string, Slot<PictureEntry>, std::less<>> pictures_;
  std::list<std::string> picture_use_;  // most recent first
  std::size_t picture_bytes_ = 0;
  std::set<std::string, std::less<>> requested_;
  std::map<std::string, Slot<SharedPreview>, std::less<>> previews_;
  std::list<std::string> preview_use_;
};

// The request text of a file's preview.
std::string preview_request(std::string_view url);
// The picture key of an avatar: its address when one is known, else the nick.
std::string avatar_key(std::string_view nick, const std::optional<std::string>& address);

}  // namespace velk::desktop
