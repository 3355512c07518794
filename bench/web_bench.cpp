// GETs through one WebClient (an easy handle per request over the shared
// pool) against one reused libcurl easy handle; media cache hits against a
// mutex-guarded map lookup of the same keys.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/http_server.hpp"
#include "velk/core/admin.hpp"
#include "velk/core/web.hpp"
#include "velk/desktop/media.hpp"

namespace {

using velk::core::testing::HttpReply;
using velk::core::testing::HttpServer;
using velk::core::testing::TestCa;

// Compares GETs over TLS to a local test server, and hits in a media cache, with plain
// counterparts. Both GET benchmarks use one server, started on first use, and turn its fixed reply
// into a profile, so one iteration is this many requests made one after another. The cache
// benchmarks store 256 entries beforehand and then look up 1000 keys per iteration, wrapped round
// so that each was stored.
constexpr int REQUESTS = 1000;
constexpr const char* REPLY = R"({"email":"a@b","orgs":[{"slug":"acme","name":"Acme","handle":"alice","role":"owner"}]})";

struct Served {
  // Must stay above the server: members are initialised in declaration order, and the server's
  // options take this certificate authority.
  TestCa ca = TestCa::generate();
  HttpServer server{{.tls = ca}};
  // libcurl reads no_proxy from the environment, and * means no host goes through a proxy, so a
  // proxy set on the machine does not come between client and local server.
  Served() {
    ::setenv("no_proxy", "*", 1);
    server.set_default_reply({200, REPLY});
  }
};

Served& served() {
  // Built on the first call, so a run filtered to the cache benchmarks starts no server.
  static Served s;
  return s;
}

void BM_web_client_gets(benchmark::State& state) {
  auto& s = served();
  auto client = *velk::core::WebClient::create(s.server.base_url(), {.ca_pem = s.ca.ca_cert_pem});
  for (auto _ : state) {
    for (int i = 0; i < REQUESTS; ++i) {
      auto me = velk::core::get_me(client, "alice", "secret");
      if (!me) state.SkipWithError("request failed");
      benchmark::DoNotOptimize(me);
    }
  }
}

// libcurl may call this several times for one reply, so it appends. It must return the full byte
// count; any other number makes the transfer fail.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_base_web_client_gets(benchmark::State& state) {
  auto& s = served();
  // One handle serves all requests, which lets libcurl keep its connection open from one to the
  // next.
  CURL* h = curl_easy_init();
  const std::string url = s.server.base_url() + "/api/me";
  std::string body;
  // With the copy flag libcurl keeps its own copy of the certificate, so the blob is needed only
  // during the setopt call.
  curl_blob blob{s.ca.ca_cert_pem.data(), s.ca.ca_cert_pem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_USERNAME, "alice");
  curl_easy_setopt(h, CURLOPT_PASSWORD, "secret");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &keep);
  // Only the pointer is kept, so the body must outlive the last request.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    for (int i = 0; i < REQUESTS; ++i) {
      // Without this the next reply would be appended to the last one and the text would no longer
      // be a single JSON value.
      body.clear();
      if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
      auto me = velk::proto::Me::from_json(body);
      benchmark::DoNotOptimize(me);
    }
  }
  curl_easy_cleanup(h);
}

std::vector<std::string> keys() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) out.push_back("https://velk.example/api/media/u" + std::to_string(i) + "?w=256");
  return out;
}

void BM_media_cache_hits(benchmark::State& state) {
  auto web = *velk::core::WebClient::create("https://velk.example");
  velk::desktop::MediaClient client(web, "alice", "secret");
  const auto all = keys();
  auto bytes = std::make_shared<const velk::core::Bytes>(100);
  // The cache holds 256 entries at most: hit the same 256 keys round.
  for (std::size_t i = 0; i < 256; ++i) client.store_media(all[i], bytes);
  for (auto _ : state) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Wraps the 1000 keys onto the 256 stored: i = 256 asks for key 0 again and i = 999 for key
      // 231.
      auto hit = velk::desktop::fetch_media_url(client, all[i % 256]);
      benchmark::DoNotOptimize(hit);
    }
  }
}

void BM_base_media_cache_hits(benchmark::State& state) {
  std::mutex mutex;
  std::unordered_map<std::string, velk::desktop::SharedBytes> map;
  const auto all = keys();
  auto bytes = std::make_shared<const velk::core::Bytes>(100);
  for (std::size_t i = 0; i < 256; ++i) map.emplace(all[i], bytes);
  for (auto _ : state) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      velk::desktop::SharedBytes hit;
      {
        std::lock_guard lock(mutex);
        // The result is used without comparing it to end(), which holds because the index stays
        // below 256 and those keys were all inserted above. The shared pointer is copied under the
        // lock and used after it is released.
        hit = map.find(all[i % 256])->second;
      }
      benchmark::DoNotOptimize(hit);
    }
  }
}

}  // namespace

// The count is fixed at 3, so each GET benchmark makes 3000 timed requests instead of a number the
// library picks.
BENCHMARK(BM_web_client_gets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_base_web_client_gets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_media_cache_hits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_base_media_cache_hits)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::AddCustomContext("velk_pairs", "web_client_gets=base_web_client_gets,media_cache_hits=base_media_cache_hits");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
