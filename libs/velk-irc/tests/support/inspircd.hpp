#pragma once

// A real IRC server for integration tests: Debian's inspircd, started on
// free 127.0.0.1 ports with a generated configuration in a temporary folder
// and a throw-away TLS certificate; stopped and cleaned up at the end.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velk::irc::testing {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

// A self-signed certificate for these names (DNS names or IP addresses).
TestCertificate make_test_certificate(const std::vector<std::string>& names);

class Inspircd {
 public:
  struct Options {
    std::vector<std::string> cert_names{"localhost", "127.0.0.1"};
    std::vector<std::string> extra_modules;
    std::string extra_config;  // appended to the configuration
    bool echo_message = true;  // offer echo-message
  };

  Inspircd();
  explicit Inspircd(Options options);
  ~Inspircd();
  Inspircd(const Inspircd&) = delete;
  Inspircd& operator=(const Inspircd&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }          // plain
  [[nodiscard]] std::uint16_t tls_port() const { return tls_port_; }  // TLS
  // The server's certificate, to trust as a root.
  [[nodiscard]] std::string cert_file() const { return (dir_ / "cert.pem").string(); }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // Stops the server by its own shutdown (the destructor does so too) and
  // removes its folder. Empty when it exited cleanly, else what went wrong
  // and its output; the destructor reports that as a test failure.
  std::string stop();

 private:
  // False when a listener failed to bind; the server is still running.
  bool start(const Options& options);
  void kill_server();

  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  std::uint16_t tls_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace velk::irc::testing
