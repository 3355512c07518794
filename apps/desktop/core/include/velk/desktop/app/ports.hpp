#pragma once

// What the main window's state reaches the world through: network threads,
// the time, the drawing side. Real implementations live beside the window;
// tests hand fakes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/chat/chat.hpp"
#include "velk/desktop/admin.hpp"
#include "velk/desktop/executor.hpp"
#include "velk/desktop/jobs/job_reply.hpp"
#include "velk/desktop/media.hpp"
#include "velk/desktop/net/irc_thread.hpp"
#include "velk/desktop/timeline/refresh.hpp"
#include "velk/desktop/signin.hpp"
#include "velk/irc/config.hpp"
#include "velk/proto/account.hpp"
#include "velk/proto/release.hpp"
#include "velk/proto/time.hpp"

namespace velk::desktop {

// What the window keeps of a started network thread; dropping it closes
// the thread's command queue.
struct ConnectionHandle {
  CommandSender commands;
  Nudge nudge;
  std::shared_ptr<SharedStatus> shared;
};

struct StartedConnection {
  ConnectionHandle handle;
  UiReceiver<NetEvent> events;
};

class NetFactory {
 public:
  virtual ~NetFactory() = default;
  virtual StartedConnection start(UiExecutor& executor, irc::Config config, ReconnectPolicy policy,
                                  std::optional<std::string> daemon_socket) = 0;
};

// start_irc_thread.
std::unique_ptr<NetFactory> irc_thread_factory();

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual proto::UtcTime utc_now() = 0;
};

// The system's clocks.
Clock& system_clock();

// What the state asks of its drawing.
class ViewSink {
 public:
  virtual ~ViewSink() = default;
  virtual void request_redraw() {}
  virtual void focus_composer() {}
  virtual void list_update(const ListUpdate& update) { (void)update; }
  virtual void scroll_to_row(std::size_t row) { (void)row; }
  virtual void scroll_to_end() {}
};

// The background jobs the window starts. The update check and the sign-in
// answer through their own channels; the other calls are job bodies, run
// on the background executor and never on the UI thread.
class Jobs {
 public:
  virtual ~Jobs() = default;
  virtual JobReceiver<std::optional<proto::Release>> check_update() = 0;
  virtual UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string web, std::string client_text) = 0;
  virtual std::expected<proto::Profiles, std::string> profiles(const JobArgs& web, std::vector<std::string> nicks) = 0;
  virtual std::string role(const JobArgs& web) = 0;
  virtual std::expected<void, std::string> admin(const JobArgs& web, const chat::AdminRequest& request) = 0;
  virtual SharedBytes media(const MediaClient& client, const proto::File& file, std::uint32_t width) = 0;
  virtual SharedBytes media_at(const MediaClient& client, const std::string& address) = 0;
  virtual SharedBytes avatar(const MediaClient& client, std::string_view nick, std::uint32_t size) = 0;
  virtual SharedPreview preview(const MediaClient& client, const proto::File& file) = 0;
  // Shares the bytes under the name into the conversation.
  virtual proto::Result<proto::File> upload(const MediaClient& client, std::string_view name, core::Bytes bytes,
                                            std::string conversation) {
    return upload_media(client, name, std::move(bytes), std::move(conversation));
  }
};

// The release feed, the sign-in thread and the web service.
std::shared_ptr<Jobs> web_jobs();

// What the window asks of its toolkit window.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // Brings the application to the front and activates its windows.
  virtual void activate() = 0;
  virtual void show_font_licence() = 0;
  // The main window's hide, maximize-or-restore and minimize.
  virtual void hide() {}
  virtual void zoom() {}
  virtual void minimize() {}
};

// The toolkit's file chooser: files only, several at once. `answer` gets the
// chosen paths in order, or none when the chooser closed without a choice.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual void choose_files(std::string accept_label,
                            std::function<void(std::optional<std::vector<std::string>>)> answer) = 0;
};

struct Prompt {
  enum class Level : std::uint8_t { Info, Warning, Critical };
  std::string title;
  std::string detail;
  Level level = Level::Info;
  std::vector<std::string> answers;
};

// A modal prompt; `answer` gets the index of the button picked, or none when
// the prompt closed without one. It may come after the window is gone.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void prompt(Prompt prompt, std::function<void(std::optional<std::size_t>)> answer) = 0;
};

// The desktop's address opener; only open_address calls it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open_url(const std::string& address) = 0;
};

// A decoded image as the drawing keeps it.
class PictureImage {
 public:
  virtual ~PictureImage() = default;
  // The bytes of its decoded frames.
  [[nodiscard]] virtual std::size_t byte_size() const = 0;
};
using SharedImage = std::shared_ptr<const PictureImage>;

struct Picture {
  struct Still {
    SharedImage image;
  };
  struct Animated {
    SharedImage animation;
    SharedImage first_frame;
    // Three times the sum of the frame delays.
    std::chrono::milliseconds play_for{0};
  };
  // Empty: unknown format or undecodable.
  std::variant<std::monostate, Still, Animated> value;
};

// Bytes to a picture; called on the background executor.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  [[nodiscard]] virtual Picture decode(std::span<const std::byte> bytes) const = 0;
  // An avatar: cover-fitted into a `side` × `side` square as it is decoded,
  // and cut to a circle.
  [[nodiscard]] virtual Picture decode_avatar(std::span<const std::byte> bytes, int side) const {
    (void)side;
    return decode(bytes);
  }
};

}  // namespace velk::desktop
