#pragma once

// The main window's composer handlers: what Enter, each edit and a paste of
// files or pictures in the message field ask of the window. The window
// implements ComposerOwner; subscribe_composer connects the field to it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/desktop/input/text_input.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop {

// One file to share: a path on disk, or bytes in memory with the name they
// are shared under.
struct FileSource {
  struct Path {
    std::string path;
    bool operator==(const Path&) const = default;
  };
  struct Bytes {
    std::vector<std::uint8_t> bytes;
    std::string name;
    bool operator==(const Bytes&) const = default;
  };
  std::variant<Path, Bytes> value;
  bool operator==(const FileSource&) const = default;
};

class ComposerOwner {
 public:
  virtual ~ComposerOwner() = default;
  // The window's submit of a composer text.
  virtual void submit(std::string_view text) = 0;
  // The typing lines of the open conversation.
  virtual session::Lines typing_lines(bool done) = 0;
  // Queues lines for the network thread; dropped without a connection.
  virtual void send(session::Lines lines) = 0;
  // How many messages `text` would go out as.
  [[nodiscard]] virtual std::size_t message_count(std::string_view text) const = 0;
  // The count the window keeps for its composer (1 at first).
  [[nodiscard]] virtual std::size_t composer_message_count() const = 0;
  virtual void set_composer_message_count(std::size_t count) = 0;
  virtual void request_redraw() = 0;
  virtual void share_files(std::vector<FileSource> files) = 0;
};

void on_composer_submitted(ComposerOwner& owner, const InputSubmitted& event);
// The typing state (done when the text is empty); a redraw only when the
// message count changes.
void on_composer_changed(ComposerOwner& owner, const InputChanged& event);
// The paths in order, then the pictures in order.
void on_composer_attachments(ComposerOwner& owner, const InputAttachments& event);

// "image-{the identifier in 16 hex digits}.{png, jpg, gif or webp}".
std::string pasted_image_name(const PastedImage& image);

// The three handlers on the composer's events, while both live.
template <class Owner>
Subscription subscribe_composer(TextInput& composer, std::weak_ptr<Owner> owner) {
  return composer.subscribe(std::move(owner), [](Owner& o, const InputEvent& e) {
    ComposerOwner& target = o;
    if (const auto* submitted = std::get_if<InputSubmitted>(&e)) {
      on_composer_submitted(target, *submitted);
    } else if (const auto* changed = std::get_if<InputChanged>(&e)) {
      on_composer_changed(target, *changed);
    } else {
      on_composer_attachments(target, std::get<InputAttachments>(e));
    }
  });
}

}  // namespace velk::desktop
