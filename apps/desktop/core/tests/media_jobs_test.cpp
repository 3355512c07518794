/*
 * Drives media fetches, previews and uploads against a local web server and checks what the client
 * caches. The fixture signs in as alice and answers with the request target, so the returned bytes
 * tell which address was asked. Scripted replies go ahead of that handler, one per request, and
 * the recorded request list shows whether a call went out or was answered from the cache.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"
#include "support/web_fixture.hpp"
#include "velk/desktop/media.hpp"

using namespace std::chrono_literals;
using namespace velk::desktop;
using velk::core::testing::HttpReply;
using velk::core::testing::HttpRequest;
using velk::core::testing::LogCapture;
using velk::core::testing::WebFixture;

namespace {

struct Media : WebFixture {
  std::shared_ptr<MediaClient> client;
  Media() {
    SignIn s;
    s.handle = "alice";
    // The added slash must not survive into the client: KeysAndHits expects its base to equal
    // base_url() without one.
    s.web = web.base_url() + "/";
    s.server.host = "acme.irc.velk.chat";
    client = media_http_client(s, "secret", options());
    web.set_handler([](const HttpRequest& r) { return HttpReply{200, "bytes of " + r.target}; });
  }
  velk::proto::File file(const std::string& path) const {
    velk::proto::File f;
    f.url = web.base_url() + path;
    return f;
  }
};

std::string text(const SharedBytes& b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : "<none>";
}

}  // namespace

TEST(IntegrationMediaJobs, KeysAndHits) {
  Media m;
  ASSERT_TRUE(m.client);
  EXPECT_EQ(m.client->web.base(), m.web.base_url());
  // Widths 100 and 200 both go up to 256, so the two calls share one cache key and one request.
  auto a = fetch_media(*m.client, m.file("/api/media/u1"), 100);
  auto b = fetch_media(*m.client, m.file("/api/media/u1"), 200);
  EXPECT_EQ(text(a), "bytes of /api/media/u1?w=256");
  EXPECT_EQ(a, b);
  // Size 72 is over 64 and goes up to 256, while 64 stays as it is. That makes two avatar entries
  // and two requests, three in all with the picture above.
  ASSERT_TRUE(download_media(*m.client, "alice", 72));
  ASSERT_TRUE(download_media(*m.client, "alice", 64));
  EXPECT_TRUE(m.client->cached_media("avatar:alice:256"));
  EXPECT_TRUE(m.client->cached_media("avatar:alice:64"));
  auto reqs = m.web.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].target, "/api/media/avatar/alice?w=256");
  EXPECT_EQ(reqs[0].header("Authorization"), "Basic YWxpY2U6c2VjcmV0");

  // A 404 is remembered: the second fetch of this address fails without a request, so the count
  // goes from three to four and not to five.
  m.web.script({{404}});
  EXPECT_FALSE(fetch_media_url(*m.client, m.web.base_url() + "/api/media/gone"));
  EXPECT_FALSE(fetch_media_url(*m.client, m.web.base_url() + "/api/media/gone"));
  EXPECT_EQ(m.web.requests().size(), 4u);
  // Formatting a client puts a mark in place of the passphrase, which keeps it out of text built
  // this way.
  EXPECT_EQ(fmt::format("{}", *m.client),
            "MediaClient { web: \"" + m.web.base_url() + "\", handle: \"alice\", passphrase: \xe2\x80\xa6 }");
}

TEST(IntegrationMediaJobs, FailuresAreLoggedAndAskedAgain) {
  Media m;
  LogCapture log(MEDIA_TARGET);
  // Unlike a 404, a 500 is not remembered. The first fetch logs one line, and the second asks
  // again and gets the handler's reply.
  m.web.script({{500, R"({"error":"boom"})"}});
  const std::string url = m.web.base_url() + "/api/media/x";
  EXPECT_FALSE(fetch_media_url(*m.client, url));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("debug fetching " + url + ": ")) << log.lines()[0];
  EXPECT_EQ(text(fetch_media_url(*m.client, url)), "bytes of /api/media/x");
  EXPECT_EQ(m.web.requests().size(), 2u);
  // A foreign address sends nothing.
  EXPECT_FALSE(fetch_media_url(*m.client, m.other_url("/api/media/x")));
  EXPECT_TRUE(m.other.requests().empty());
  EXPECT_FALSE(log.contains("secret"));

  // A body over the cap is not cached.
  m.web.script({{200, std::string(velk::core::MEDIA_REPLY_CAP + 1, 'x')}});
  // One byte past the cap is enough for the fetch to return nothing.
  EXPECT_FALSE(fetch_media_url(*m.client, url + "big"));
  EXPECT_FALSE(m.client->cached_media(url + "big"));
}

TEST(MediaCache, BoundsByEntriesAndBytes) {
  auto web = *velk::core::WebClient::create("https://velk.example");
  MediaClient c(web, "a", "b");
  auto bytes = std::make_shared<const velk::core::Bytes>(10);
  // The loop stores k0 to k254 and the next line adds k255, which fills the cache at 256 entries.
  // One more new key empties it first, so only that key is left.
  for (int i = 0; i < 255; ++i) c.store_media("k" + std::to_string(i), bytes);
  c.store_media("k255", bytes);
  EXPECT_EQ(c.media_entries(), 256u);
  EXPECT_TRUE(c.cached_media("k0"));
  EXPECT_EQ(c.media_entries(), 256u);
  c.store_media("new", bytes);
  EXPECT_EQ(c.media_entries(), 1u);
  EXPECT_TRUE(c.cached_media("new"));

  // Each value has 10 bytes. The cache holds 10, b1 makes it 20, and storing b1 again leaves it at
  // 20. Then b2 would make 30, over the limit of 25, so the cache is emptied and holds b2 alone.
  c.max_cached_bytes = 25;
  c.store_media("b1", bytes);
  c.store_media("b1", bytes);  // replacing counts once
  EXPECT_EQ(c.media_entries(), 2u);
  c.store_media("b2", bytes);
  EXPECT_EQ(c.media_entries(), 1u);
  EXPECT_TRUE(c.cached_media("b2"));
}

TEST(IntegrationMediaJobs, PreviewsSettingsAndUpload) {
  Media m;
  m.web.set_handler([&](const HttpRequest& r) {
    // The handler tells the requests apart by target: the preview, then the announcement of an
    // upload, which is answered with an address on the other server, and the finished file for the
    // rest.
    if (r.target == "/api/media/u123/preview") return HttpReply{200, R"({"kind":"markdown","text":"t","html":"h","truncated":true})"};
    if (r.target == "/api/media")
      return HttpReply{200, R"({"id":"u9","url":")" + m.other_url("/put") + R"(","headers":{},"expires_in":1})"};
    return HttpReply{200, R"({"url":"https://w/u9","name":"photo.JPG","mime":"image/jpeg","size":2})"};
  });
  auto p = fetch_preview(*m.client, m.file("/api/media/u123?x=1"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->truncated);
  // The query is no part of the preview's key, so the address with ?x=1 and the bare one share an
  // entry and a single request.
  EXPECT_EQ(fetch_preview(*m.client, m.file("/api/media/u123")), p);
  EXPECT_EQ(m.web.requests().size(), 1u);

  auto file = upload_media(*m.client, "photo.JPG", {std::byte{1}, std::byte{2}}, "#general");
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->name, "photo.JPG");
  EXPECT_EQ(m.web.requests()[1].body,
            R"({"purpose":"share","name":"photo.JPG","mime":"image/jpeg","size":2,"channel":"#general"})");

  // The announcement itself is refused here. The error text joins the server's address, the status
  // and the error field of the JSON body.
  m.web.script({{403, R"({"error":"no"})"}});
  auto refused = upload_media(*m.client, "a.txt", {}, "#g");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), m.web.base_url() + " answered 403 Forbidden: no");

  DesktopSettings settings;
  EXPECT_FALSE(start_media_fetcher(settings));
  SignIn first;
  first.handle = "first";
  first.web = "https://velk.example/";
  // The first sign-in is the one used, and a sign-in alone is not enough: without a passphrase
  // there is still no client.
  settings.identity.signin = {first, SignIn{}};
  EXPECT_FALSE(start_media_fetcher(settings));
  settings.passphrase = "pw";
  auto fetcher = start_media_fetcher(settings);
  ASSERT_TRUE(fetcher);
  EXPECT_EQ(fetcher->handle, "first");
  EXPECT_EQ(fetcher->web.base(), "https://velk.example");
}

TEST(IntegrationMediaJobs, ConcurrentMissesBothAsk) {
  Media m;
  // The 200 ms delay keeps one request in flight while the other thread looks in the cache, so
  // both miss. Fetches of the same address are not merged, but both results land under one key.
  m.web.set_handler([](const HttpRequest&) { return HttpReply{200, "x", {}, 200ms}; });
  const std::string url = m.web.base_url() + "/api/media/same";
  std::thread t1([&] { fetch_media_url(*m.client, url); });
  std::thread t2([&] { fetch_media_url(*m.client, url); });
  t1.join();
  t2.join();
  EXPECT_EQ(m.web.requests().size(), 2u);
  EXPECT_EQ(m.client->media_entries(), 1u);
}
