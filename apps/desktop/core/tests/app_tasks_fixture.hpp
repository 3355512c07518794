#pragma once

// The main window with its background jobs, notifier, window and opener
// faked: jobs answer from canned values, the update check and the sign-in
// answer when the test sends on their channels.

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "velk/desktop/app/ports.hpp"

namespace velk::desktop::testing {

// Only claims a size and holds no pixels, so a test can have very large pictures without using the
// memory.
struct FakeImage final : PictureImage {
  explicit FakeImage(std::size_t bytes) : bytes(bytes) {}
  [[nodiscard]] std::size_t byte_size() const override { return bytes; }
  std::size_t bytes;
};

// Copies the characters without a terminator: "still 10" becomes 8 bytes.
inline SharedBytes bytes_of(std::string_view text) {
  core::Bytes out(text.size());
  std::memcpy(out.data(), text.data(), text.size());
  return std::make_shared<const core::Bytes>(std::move(out));
}

// "still N" and "anim N" (frames of N bytes, playing 6 s), anything else
// undecodable.
struct FakeDecoder final : PictureDecoder {
  [[nodiscard]] Picture decode(std::span<const std::byte> bytes) const override {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Skips five characters and reads a number. "anim 10" leaves "10", and "still 10" leaves "
    // 10", whose leading space stoull ignores. It is called only after a prefix has matched, and
    // it throws if no number follows.
    const auto size = [&] { return static_cast<std::size_t>(std::stoull(text.substr(5))); };
    if (text.starts_with("still")) return {Picture::Still{std::make_shared<FakeImage>(size())}};
    if (text.starts_with("anim "))
      return {Picture::Animated{std::make_shared<FakeImage>(size()), std::make_shared<FakeImage>(size()),
                                std::chrono::seconds(6)}};
    return {};
  }
};

struct FakeJobs final : Jobs {
  // Guards the lists of calls, which jobs may write from background threads. The preset replies
  // are not all read under it, so set them before the work starts.
  std::mutex mutex;
  // The update check's senders, one per check, in order.
  std::vector<JobSender<std::optional<proto::Release>>> updates;
  // Holds the latest sign-in only. A test that needs an earlier sender must copy it before the
  // next start.
  std::optional<UiSender<SignInUpdate>> signin;
  std::size_t signins = 0;
  std::string signin_web, signin_client;
  // The default is a success without profiles. Assign std::unexpected to make the call fail.
  std::expected<proto::Profiles, std::string> profiles_reply = proto::Profiles{};
  std::vector<std::vector<std::string>> profiles_asked;
  std::string role_reply = "member";
  std::expected<void, std::string> admin_reply;
  std::vector<chat::AdminRequest> admin_asked;
  // Bytes any media call answers; null: the fetch fails.
  SharedBytes media_bytes = bytes_of("still 10");
  std::vector<std::string> media_calls;

  // Nothing is answered until the test sends on the kept sender. Destroying that sender ends the
  // job without an answer.
  JobReceiver<std::optional<proto::Release>> check_update() override {
    auto [sender, receiver] = make_job_reply<std::optional<proto::Release>>();
    updates.push_back(std::move(sender));
    return std::move(receiver);
  }
  UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string web, std::string client_text) override {
    // The channel is bound to the executor, so what a test sends is handled when the executor runs
    // and not inside send.
    auto [sender, receiver] = make_ui_channel<SignInUpdate>(executor);
    signin = std::move(sender);
    ++signins;
    signin_web = std::move(web);
    signin_client = std::move(client_text);
    return std::move(receiver);
  }
  std::expected<proto::Profiles, std::string> profiles(const JobArgs&, std::vector<std::string> nicks) override {
    std::lock_guard lock(mutex);
    profiles_asked.push_back(std::move(nicks));
    return profiles_reply;
  }
  std::string role(const JobArgs&) override { return role_reply; }
  std::expected<void, std::string> admin(const JobArgs&, const chat::AdminRequest& request) override {
    std::lock_guard lock(mutex);
    admin_asked.push_back(request);
    return admin_reply;
  }
  SharedBytes media(const MediaClient&, const proto::File& file, std::uint32_t width) override {
    return record("file " + file.url + " " + std::to_string(width));
  }
  SharedBytes media_at(const MediaClient&, const std::string& address) override { return record("at " + address); }
  SharedBytes avatar(const MediaClient&, std::string_view nick, std::uint32_t size) override {
    return record("avatar " + std::string(nick) + " " + std::to_string(size));
  }
  SharedPreview preview(const MediaClient&, const proto::File& file) override {
    // The call is noted but the returned bytes are ignored, so a preview succeeds even when
    // media_bytes is null.
    record("preview " + file.url);
    auto p = std::make_shared<proto::Preview>();
    p->text = "preview of " + file.url;
    return p;
  }
  // Returns a copy made under the lock, which stays valid while jobs add more calls.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return media_calls;
  }
  // Each upload as "name bytes conversation"; it answers a file at web.test.
  std::vector<std::string> uploads;
  proto::Result<proto::File> upload(const MediaClient&, std::string_view name, core::Bytes bytes,
                                    std::string conversation) override {
    std::lock_guard lock(mutex);
    // Notes the number of bytes and not their content: five bytes of a.txt for #dev give "a.txt 5
    // #dev".
    uploads.push_back(fmt::format("{} {} {}", name, bytes.size(), conversation));
    proto::File f;
    f.url = fmt::format("https://web.test/f/{}", name);
    f.name = std::string(name);
    f.mime = "text/plain";
    f.size = bytes.size();
    return f;
  }

 private:
  // Takes the lock itself, so a caller must not hold it: std::mutex can't be locked twice by one
  // thread.
  SharedBytes record(std::string call) {
    std::lock_guard lock(mutex);
    media_calls.push_back(std::move(call));
    return media_bytes;
  }
};

struct CapturingNotifier final : Notifier {
  // The sender is ignored, so this notifier never reports a click. Tests send those messages to
  // the view themselves.
  void show(const NotifySender&, NotifyRequest request) override { shown.push_back(std::move(request)); }
  std::vector<NotifyRequest> shown;
};

struct FakeWindow final : WindowPort {
  void activate() override { ++activated; }
  void show_font_licence() override { ++licences; }
  int activated = 0;
  int licences = 0;
};

struct FakeOpener final : UrlOpener {
  void open_url(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

struct TaskFixture : AppFixture {
  std::shared_ptr<FakeJobs> jobs = std::make_shared<FakeJobs>();
  CapturingNotifier notifier;
  FakeWindow window;
  FakeOpener opener;
  std::shared_ptr<const PictureDecoder> decoder = std::make_shared<FakeDecoder>();

  AppView& start_tasks(DesktopSettings settings, std::optional<std::string> problem = std::nullopt) {
    AppPorts ports{ex, net, clock, &sink, &clipboard, store, chat::utc_day};
    ports.jobs = jobs;
    ports.notifier = &notifier;
    ports.window = &window;
    ports.opener = &opener;
    ports.decoder = decoder;
    view = AppView::create(std::move(ports), std::move(settings), std::move(problem), hooks);
    // Runs the start-up tasks, so the first update check has been asked for when this returns and
    // tests can use updates[0].
    ex.run_ready();
    return *view;
  }
  // Background jobs done and their answers applied.
  void settle() {
    // Joining comes first: a job that finished after the queue was run would leave its answer
    // unapplied.
    ex.join_background();
    ex.run_ready();
  }
};

}  // namespace velk::desktop::testing
