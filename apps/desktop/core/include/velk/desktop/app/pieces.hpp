#pragma once

// What a message row draws of its sender, its text, its reply and its
// files: plain records built from the chat model, the theme and the media
// state, which the QML pieces draw as they stand. Sizes in px or rem.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/app/media_state.hpp"
#include "velk/desktop/media.hpp"
#include "velk/desktop/selection/selection.hpp"
#include "velk/desktop/view/text_runs.hpp"
#include "velk/proto/event.hpp"
#include "velk/theme/colors.hpp"

namespace velk::desktop {

class AppView;

inline constexpr std::uint32_t BADGE_PX = 36;
inline constexpr std::uint32_t CORNER_AVATAR_PX = 15;
inline constexpr std::uint32_t PICTURE_BOX_WIDTH = 400;
inline constexpr std::uint32_t PICTURE_BOX_HEIGHT = 300;
inline constexpr std::size_t PREVIEW_LINES = 8;

struct SenderBadgeView {
  // The person's avatar at BADGE_PX.
  struct Person {
    std::string nick;
    bool operator==(const Person&) const = default;
  };
  // A round badge with the tool's glyph and the owner's avatar in the corner.
  struct Agent {
    theme::Hsla circle;
    std::string glyph;
    std::string owner;
    bool agent = false;  // else a machine
    bool operator==(const Agent&) const = default;
  };
  // A lettered square.
  struct App {
    std::string text;
    bool operator==(const App&) const = default;
  };
  std::string id;  // "avatar:{}"
  std::variant<Person, Agent, App> value;
  bool operator==(const SenderBadgeView&) const = default;
};

// "◎" for codex, "✳" for claude-code, "⚙" for any other tool or none.
std::string_view tool_glyph(const std::optional<std::string>& tool);
SenderBadgeView sender_badge(const chat::SenderLabel& label);

struct StyledTextView {
  std::string id;        // "text:{row}"
  std::string words_id;  // "words:{row}"
  std::string text;
  // The selected bytes [from, to) of this row, drawn in `highlight`.
  std::optional<std::pair<std::size_t, std::size_t>> selected;
  theme::Hsla highlight;
  // The text's runs, the selected bytes on `highlight`; the spans' links
  // and tooltips.
  std::vector<view::TextRun> runs;
  std::vector<view::TextTarget> links;
  std::vector<view::TextTarget> tooltips;
  bool operator==(const StyledTextView&) const = default;
};

// `spans` are the text's rich runs; none: plain body text.
StyledTextView styled_text(const std::optional<Selection>& selection, std::size_t row, std::string text,
                           std::span<const chat::RichSpan> spans = {});

struct ReplyPreviewView {
  // Set when the replied message is loaded.
  struct Quote {
    std::string id;  // "quote:{row}"
    std::string msgid;
    std::string sender;
    std::optional<chat::AgentPart> agent;
    std::string line;
    bool operator==(const Quote&) const = default;
  };
  std::optional<Quote> quote;
  // The line without a quote.
  std::string fallback;
  bool operator==(const ReplyPreviewView&) const = default;
};

inline constexpr std::string_view REPLY_FALLBACK = "↪ a reply to an earlier message";

// None when the message replies to nothing.
std::optional<ReplyPreviewView> reply_preview(const chat::Chat& chat, std::size_t row,
                                              const chat::ChatMessage& message);

struct AttachmentView {
  struct Picture {
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    float width_rem = 0;
    float height_rem = 0;
    std::string key;  // the thumbnail address
    bool video = false;
    bool operator==(const Picture&) const = default;
  };
  // A picture that could not be had: "{} was removed".
  struct Removed {
    std::string text;
    bool operator==(const Removed&) const = default;
  };
  struct FileBox {
    std::string name;
    std::string size_line;  // "{} · Download"
    // A text file's first lines; `more` when the service cut it or it
    // went on.
    std::optional<std::vector<std::string>> preview;
    bool more = false;
    bool operator==(const FileBox&) const = default;
  };
  std::string id;   // "file:{}"
  std::string url;  // what a click opens
  std::variant<Picture, Removed, FileBox> value;
  bool operator==(const AttachmentView&) const = default;
};

// The block from what the media state holds now: the picture under the
// key, the preview under the url (null: nothing stored).
AttachmentView attachment_view(const proto::File& file, const PictureEntry* picture, const SharedPreview* preview);

// The same over the view's media state, asking once for the picture or
// preview that is missing.
AttachmentView attachment_block(AppView& view, const proto::File& file);

}  // namespace velk::desktop
