// Files dropped on the window go up through the real upload job to a local
// HTTPS web service and are posted into the conversation of the share.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "app_tasks_fixture.hpp"
#include "loopback_jobs.hpp"
#include "support/web_fixture.hpp"

namespace velk::desktop {
namespace {

using core::testing::HttpReply;
using core::testing::HttpRequest;

// The web service's three steps: the upload's start, the stored bytes and
// its end, which describes the file.
struct UploadService : core::testing::WebFixture {
  std::mutex mutex;
  std::map<std::string, std::string> names;   // upload id to file name
  std::map<std::string, std::string> stored;  // file name to bytes
  UploadService() {
    web.set_handler([this](const HttpRequest& r) {
      std::lock_guard lock(mutex);
      if (r.method == "POST" && r.target == "/api/media") {
        const std::size_t at = r.body.find("\"name\":\"") + 8;
        const std::string id = "u" + std::to_string(names.size() + 1);
        names[id] = r.body.substr(at, r.body.find('"', at) - at);
        return HttpReply{200, R"({"id":")" + id + R"(","url":")" + other_url("/put/" + id) +
                                  R"(","headers":{},"expires_in":60})"};
      }
      if (r.method == "POST" && r.target.starts_with("/api/media/") && r.target.ends_with("/done")) {
        const std::string& name = names[r.target.substr(11, r.target.size() - 16)];
        return HttpReply{200, R"({"url":"https://127.0.0.1/f/)" + name + R"(","name":")" + name +
                                  R"(","mime":"text/plain","size":)" + std::to_string(stored[name].size()) + "}"};
      }
      return HttpReply{404};
    });
    other.set_handler([this](const HttpRequest& r) {
      std::lock_guard lock(mutex);
      if (r.method != "PUT" || !r.target.starts_with("/put/")) return HttpReply{404};
      stored[names[r.target.substr(5)]] = r.body;
      return HttpReply{200};
    });
  }
};

TEST(IntegrationUploads, DroppedFilesGoUpOverHttpsAndArePosted) {
  UploadService service;
  testing::TaskFixture f;
  auto jobs = std::make_shared<testing::LoopbackJobs>();
  DesktopSettings s = f.signed_in({"acme"});
  s.identity.signin.front().web = service.web.base_url();
  AppPorts ports{f.ex, f.net, f.clock, &f.sink, &f.clipboard, f.store, chat::utc_day};
  ports.jobs = jobs;
  f.view = AppView::create(std::move(ports), s, std::nullopt, f.hooks);
  f.ex.run_ready();
  AppView& v = *f.view;
  // The window's media client, trusting the test authority.
  v.media_client = media_http_client(s.identity.signin.front(), "pass-acme", service.options());
  ASSERT_TRUE(v.media_client);
  f.register_in_dev();
  v.open("#dev");
  f.thread(0).sent();

  const std::filesystem::path a = f.home.path() / "alpha.txt";
  const std::filesystem::path b = f.home.path() / "bravo.txt";
  std::ofstream(a) << "alpha bytes";
  std::ofstream(b) << "bravo";
  v.drop_files({a.string(), b.string()});
  EXPECT_EQ(v.uploads, (std::vector<std::string>{"alpha.txt", "bravo.txt"}));
  for (int i = 0; i < 100 && !v.uploads.empty(); ++i) f.settle();
  EXPECT_TRUE(v.uploads.empty());
  EXPECT_FALSE(v.notice) << *v.notice;

  EXPECT_EQ(service.stored, (std::map<std::string, std::string>{{"alpha.txt", "alpha bytes"}, {"bravo.txt", "bravo"}}));
  // Each start names the conversation of the share.
  for (const HttpRequest& r : service.web.requests()) {
    if (r.target == "/api/media") {
      EXPECT_NE(r.body.find(R"("channel":"#dev")"), std::string::npos) << r.body;
    }
  }
  // Side by side: posted as each one finishes.
  std::vector<std::string> posted;
  for (const std::string& line : f.thread(0).sent())
    if (line.starts_with("PRIVMSG #dev ")) posted.push_back(line);
  ASSERT_EQ(posted.size(), 2u);
  std::ranges::sort(posted);
  EXPECT_NE(posted[0].find("https://127.0.0.1/f/alpha.txt"), std::string::npos) << posted[0];
  EXPECT_NE(posted[1].find("https://127.0.0.1/f/bravo.txt"), std::string::npos) << posted[1];
}

}  // namespace
}  // namespace velk::desktop
