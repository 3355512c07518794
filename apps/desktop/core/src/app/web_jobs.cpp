/*
 * Implements the Jobs interface by forwarding each call to a free function that does the work. The
 * object holds no state of its own, so what a call needs comes in its arguments. The update check
 * and the sign-in return receivers that deliver later, while the other calls return their result
 * directly and are meant to run inside a job. The class is private here, and web_jobs hands it out
 * as a plain Jobs.
 */
#include <memory>

#include "velk/core/web.hpp"
#include "velk/desktop/app/ports.hpp"
#include "velk/desktop/update_check.hpp"
#include "velk/proto/product.hpp"

namespace velk::desktop {
namespace {

class WebJobs final : public Jobs {
 public:
  JobReceiver<std::optional<proto::Release>> check_update() override {
    return start_update_check(update_feed_url(), std::string(proto::product::VERSION));
  }
  UiReceiver<SignInUpdate> start_signin(UiExecutor& executor, std::string web, std::string client_text) override {
    // The qualifier is needed: the bare name would find this member, which takes the same three
    // arguments, and call itself without end.
    return desktop::start_signin(executor, std::move(web), std::move(client_text));
  }
  std::expected<proto::Profiles, std::string> profiles(const JobArgs& web, std::vector<std::string> nicks) override {
    return fetch_profiles(web, std::move(nicks));
  }
  std::string role(const JobArgs& web) override { return fetch_role(web); }
  std::expected<void, std::string> admin(const JobArgs& web, const chat::AdminRequest& request) override {
    return send_admin_request(web, request);
  }
  SharedBytes media(const MediaClient& client, const proto::File& file, std::uint32_t width) override {
    return fetch_media(client, file, width);
  }
  SharedBytes media_at(const MediaClient& client, const std::string& address) override {
    return fetch_media_url(client, address);
  }
  SharedBytes avatar(const MediaClient& client, std::string_view nick, std::uint32_t size) override {
    return download_media(client, nick, size);
  }
  SharedPreview preview(const MediaClient& client, const proto::File& file) override {
    return fetch_preview(client, file);
  }
};

}  // namespace

std::shared_ptr<Jobs> web_jobs() { return std::make_shared<WebJobs>(); }

}  // namespace velk::desktop
