// The composer's events served by the window: submit, typing state with the
// message count, and pasted files.

#include "velk/core/logging.hpp"
#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"

namespace velk::desktop {

// Passes the composer's calls on to the view and keeps no state of its own. typing_lines() only
// builds lines; they go out when the composer hands them to send().
class AppComposer final : public ComposerOwner {
 public:
  explicit AppComposer(AppView& view) : view_(view) {}

  void submit(std::string_view text) override { view_.submit(text); }
  session::Lines typing_lines(bool done) override { return session::send_typing(view_.chat, done); }
  void send(session::Lines lines) override { view_.send(lines); }
  [[nodiscard]] std::size_t message_count(std::string_view text) const override {
    return view_.chat.message_count(text);
  }
  [[nodiscard]] std::size_t composer_message_count() const override { return view_.split_count; }
  void set_composer_message_count(std::size_t count) override { view_.split_count = count; }
  void request_redraw() override { view_.redraw(); }
  void share_files(std::vector<FileSource> files) override { view_.share_files(std::move(files)); }

 private:
  // A plain reference is enough, because the view owns this object through composer_owner_.
  AppView& view_;
};

void AppView::subscribe_composer_events() {
  composer_owner_ = std::make_unique<AppComposer>(*this);
  // The owner shares the view's lifetime.
  std::shared_ptr<ComposerOwner> owner(shared_from_this(), composer_owner_.get());
  // The pointer shares the view's control block but points at the adapter, so the weak pointer
  // expires with the view. shared_from_this() needs a view already held by a shared_ptr, so this
  // can't run in the constructor.
  composer_events_ = subscribe_composer(*composer, std::weak_ptr<ComposerOwner>(owner));
}

}  // namespace velk::desktop
