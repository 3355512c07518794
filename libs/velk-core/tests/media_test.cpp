/*
 * Checks the mapping from file names to MIME types and the media calls against two local servers.
 * One server, web, plays the service, and the other plays the storage that takes the bytes of an
 * upload. An upload is a POST to the service, a PUT to the address in its reply and a closing POST
 * to the done address. Both servers record their requests, so the tests can judge what was sent as
 * well as what was returned. Pauses between retries are noted and not slept.
 */
#include <gtest/gtest.h>

#include "velk/core/media.hpp"
#include "support/web_fixture.hpp"

using namespace std::chrono_literals;
using namespace velk::core;
using namespace velk::core::testing;

// Case is ignored for ASCII letters only: the last row starts with a two-byte capital letter,
// which doesn't fold to the "a" of avif. Only the part after the last dot counts, so
// archive.tar.gz is looked up as gz, and a dot in a directory name doesn't count at all.
TEST(MimeForName, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"photo.JPG", "image/jpeg"},
      {"clip.M4V", "video/mp4"},
      {"notes.Markdown", "text/markdown"},
      {"scan.heif", "image/heic"},
      {"a.png", "image/png"},
      {"a.webm", "video/webm"},
      {"a.mov", "video/quicktime"},
      {"run.log", "text/plain"},
      {"a.json", "application/json"},
      {"archive.tar.gz", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
      {"notes.", "application/octet-stream"},
      {"old.dir/readme", "application/octet-stream"},
      {".md", "text/markdown"},
      {"x.\xc3\x84vif", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(mime_for_name(name), mime) << name;
}

namespace {

struct MediaServers : WebFixture {
  WebClient web_client = client();
  std::vector<std::chrono::milliseconds> waits;
  // The lambda holds this, so a copied fixture would still note its pauses in the original's list.
  Sleep sleep = [this](std::chrono::milliseconds d) { waits.push_back(d); };

  // Both arguments are pasted into the JSON unescaped, so headers must itself be a JSON object and
  // url must need no escaping.
  std::string started(const std::string& url, const std::string& headers = "{}") const {
    return R"({"id":"u1","url":")" + url + R"(","headers":)" + headers + R"(,"expires_in":60})";
  }
  static std::string file_json() { return R"({"url":"https://w/api/media/u1","name":"a.png","mime":"image/png","size":3})"; }

  std::vector<HttpRequest> puts() const { return other.requests(); }
  std::size_t finishes() const {
    std::size_t n = 0;
    // Adds 1 for each request whose target matches, as a bool converts to 0 or 1.
    for (const auto& r : web.requests()) n += r.target == "/api/media/u1/done";
    return n;
  }
  std::expected<velk::proto::File, LoginError> upload(Bytes bytes = {std::byte{1}, std::byte{2}, std::byte{3}}) {
    // The request is built in its own statement so that bytes.size() is read before bytes is moved
    // into the call.
    velk::proto::UploadRequest req{velk::proto::UploadPurpose::Share, "a.png", "image/png", bytes.size(), "#c", {}};
    return upload_file(web_client, "alice", "secret", req, std::move(bytes), sleep);
  }
};

}  // namespace

TEST(IntegrationMediaCalls, GetMediaRefusesAddressesOffTheService) {
  MediaServers s;
  const std::string base = s.web.base_url();
  // Some of these would pass a plain prefix check: base + "x/api" starts with the base but names
  // another address, and the ".." forms, plain or percent-encoded, climb out of the media path. A
  // backslash or a newline is refused as well.
  for (const std::string& address :
       {s.other_url("/api/media/x"), base, base + "x/api", base + "/api/media/../me", base + "/api/%2e%2E/me",
        base + "/api/media/a\\b", base + "/api/media/a\nb"}) {
    auto r = get_media(s.web_client, "a", "b", address);
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error(), (LoginError{LoginError::Foreign{base, address}}));
  }
  // The refusal comes before any traffic, so the login details passed to the call went to neither
  // server.
  EXPECT_TRUE(s.web.requests().empty());
  EXPECT_TRUE(s.other.requests().empty());
}

TEST(IntegrationMediaCalls, GoneIsNoneAndOtherRefusalsAreErrors) {
  MediaServers s;
  // Replies are handed out in request order: the first three go to get_media, the fourth to the
  // avatar and the last two to the previews.
  s.web.script({{404}, {410}, {403}, {200, "\x89PNG"}, {410}, {200, R"({"kind":"text","text":"t","html":"h","truncated":false})"}});
  const std::string url = s.web.base_url() + "/api/media/u1?w=64";
  auto r404 = get_media(s.web_client, "a", "b", url);
  auto r410 = get_media(s.web_client, "a", "b", url);
  auto r403 = get_media(s.web_client, "a", "b", url);
  // The outer result tells whether the call worked, the inner one whether the item exists. 404 and
  // 410 are therefore successes that hold nothing, while 403 is an error.
  ASSERT_TRUE(r404 && r410);
  EXPECT_FALSE(*r404);
  EXPECT_FALSE(*r410);
  ASSERT_FALSE(r403);
  EXPECT_TRUE(std::holds_alternative<LoginError::Status>(r403.error().value));
  auto avatar = get_avatar(s.web_client, "a", "b", "al ice", 256);
  ASSERT_TRUE(avatar && *avatar);
  EXPECT_EQ((*avatar)->size(), 4u);
  auto gone = get_preview(s.web_client, "a", "b", "u1");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  auto preview = get_preview(s.web_client, "a", "b", "u1");
  ASSERT_TRUE(preview && *preview) << (preview ? "none" : preview.error().chain());
  EXPECT_EQ((*preview)->text, "t");
  auto reqs = s.web.requests();
  // The space in the user name becomes %20, and the size goes into the query. Index 3 is the
  // fourth request, after the three get_media calls.
  EXPECT_EQ(reqs[3].target, "/api/media/avatar/al%20ice?w=256");
  EXPECT_EQ(reqs[5].target, "/api/media/u1/preview");
}

TEST(IntegrationMediaCalls, UploadRetriesOnlyTransientPutFailures) {
  struct Case {
    std::vector<int> put_statuses;
    std::size_t attempts;
    std::vector<std::chrono::milliseconds> waits;
    bool ok;
  };
  // Three attempts are the limit, with pauses of 1 s and then 2 s between them and none after the
  // last. 502 and 503 are tried again, while 403 ends the upload at once.
  const std::vector<Case> cases = {
      {{503, 503, 503}, 3, {1000ms, 2000ms}, false},
      {{403}, 1, {}, false},
      {{502, 200}, 2, {1000ms}, true},
  };
  for (const auto& c : cases) {
    MediaServers s;
    s.web.set_handler([&](const HttpRequest& r) {
      if (r.target == "/api/media") return HttpReply{200, s.started(s.other_url("/put/u1"))};
      return HttpReply{200, MediaServers::file_json()};
    });
    std::vector<HttpReply> script;
    for (int st : c.put_statuses) script.push_back({st});
    s.other.script(script);
    auto r = s.upload();
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(s.puts().size(), c.attempts);
    EXPECT_EQ(s.waits, c.waits);
    // The done request may only follow an accepted PUT, or the service would be told of a file
    // that never arrived.
    EXPECT_EQ(s.finishes(), c.ok ? 1u : 0u);
    if (r) {
      EXPECT_EQ(r->name, "a.png");
    }
  }
}

TEST(IntegrationMediaCalls, UploadRequestsAndPut) {
  MediaServers s;
  s.web.set_handler([&](const HttpRequest& r) {
    if (r.target == "/api/media")
      return HttpReply{200, s.started(s.other_url("/put/u1"), R"({"x-b":"2","X-A":"1","content-type":"image/png"})")};
    return HttpReply{200, MediaServers::file_json()};
  });
  ASSERT_TRUE(s.upload());
  // An empty file goes through the same steps, with a size of 0.
  ASSERT_TRUE(s.upload({}));
  auto web = s.web.requests();
  // Each upload makes two requests to the service, so 0 and 1 belong to the first upload and 2 and
  // 3 to the second.
  ASSERT_EQ(web.size(), 4u);
  EXPECT_EQ(web[0].method, "POST");
  EXPECT_EQ(web[0].body, R"({"purpose":"share","name":"a.png","mime":"image/png","size":3,"channel":"#c"})");
  EXPECT_EQ(web[0].header("Content-Type"), "application/json");
  EXPECT_TRUE(web[0].header("Authorization"));
  EXPECT_EQ(web[1].method, "POST");
  EXPECT_EQ(web[1].body, "");
  EXPECT_EQ(web[1].header("Content-Type"), std::nullopt);
  EXPECT_EQ(web[2].body, R"({"purpose":"share","name":"a.png","mime":"image/png","size":0,"channel":"#c"})");
  auto puts = s.puts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].target, "/put/u1");
  EXPECT_EQ(puts[0].body, "\x01\x02\x03");
  // The login is meant for the service only and must not reach the storage server.
  EXPECT_EQ(puts[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(puts[1].body, "");
  EXPECT_EQ(puts[1].header("Content-Length"), "0");
  std::vector<std::string> names;
  for (const auto& [k, v] : puts[0].headers)
    if (k == "X-A" || k == "content-type" || k == "x-b") names.push_back(k);
  // The expected order is by byte value, not the order of the reply: "X" is 0x58, "c" is 0x63 and
  // "x" is 0x78.
  EXPECT_EQ(names, (std::vector<std::string>{"X-A", "content-type", "x-b"}));
}

TEST(IntegrationMediaCalls, BadStartRepliesFailBeforeAnyPut) {
  MediaServers s;
  // The replies lack the address, name a local file and carry a header value with a line break,
  // which would smuggle a second header into the PUT. Each fails with the same outer text.
  for (const std::string& reply :
       {std::string(R"({"id":"u1"})"), s.started("file:///tmp/velk-upload-should-not-exist"),
        s.started(s.other_url("/put"), R"({"X-A":"a\r\nHost: evil"})")}) {
    s.web.script({{200, reply}});
    auto r = s.upload();
    ASSERT_FALSE(r) << reply;
    EXPECT_EQ(r.error().text(), "talking to the web app");
  }
  EXPECT_TRUE(s.puts().empty());
  // An HTTP library that followed the file address would have created this file.
  EXPECT_FALSE(std::filesystem::exists("/tmp/velk-upload-should-not-exist"));
}
