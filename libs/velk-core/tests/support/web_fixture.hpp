#pragma once

// Two HTTPS servers with one throw-away CA: "127.0.0.1" stands for the web
// service, "localhost" for another host.

#include <cstdlib>
#include <string>

#include "support/http_server.hpp"
#include "velk/core/web.hpp"

namespace velk::core::testing {

struct WebFixture {
  TestCa ca = TestCa::generate();
  HttpServer web{{.tls = ca}};
  HttpServer other{{.tls = ca}};

  WebFixture() { ::setenv("no_proxy", "*", 1); }

  [[nodiscard]] WebClientOptions options() const { return {.ca_pem = ca.ca_cert_pem}; }
  [[nodiscard]] WebClient client(std::string base = {}) const {
    return *WebClient::create(base.empty() ? web.base_url() : base, options());
  }
  [[nodiscard]] std::string other_url(const std::string& path) const {
    return "https://localhost:" + std::to_string(other.port()) + path;
  }
};

}  // namespace velk::core::testing
