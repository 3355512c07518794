/*
 * Runs a real inspircd for a test, in a temporary folder of its own. The constructor makes the
 * folder and calls start(), which writes a fresh certificate, key and config, forks the server and
 * polls its log until it listens on a plain and a TLS port. A false from start() means a lost port
 * and leads to another attempt; other trouble is thrown. The destructor goes through stop(), which
 * ends the server, removes the folder and turns an unexpected exit into a test failure. pid_ is
 * above zero only while there is a child to reap.
 */
#include "support/inspircd.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <thread>

#include "support/scripted_server.hpp"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace velk::irc::testing {
namespace {

using namespace std::chrono_literals;

// The free function is part of the type, so the pointer needs no deleter argument and stays as
// small as a raw one.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The certificate is passed as issuer and subject because it signs itself. X509_add_ext stores a
// copy, so the extension is freed here; -1 appends it.
void add_extension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The data belongs to the BIO and has no closing NUL, hence the copy by length.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// A file that can't be opened reads as empty, which lets start() poll the log before the child has
// created it.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p);
  out << text;
  if (!out) throw std::runtime_error("can't write " + p.string());
}

std::string find_inspircd() {
  for (const char* p : {"/usr/sbin/inspircd", "/usr/bin/inspircd"})
    if (::access(p, X_OK) == 0) return p;
  throw std::runtime_error("inspircd is not installed (tools/setup installs it)");
}

// Debian's TLS module, or empty when it is not there.
std::string tls_module() {
  const char* path = "/usr/lib/inspircd/modules/m_ssl_gnutls.so";
  return ::access(path, R_OK) == 0 ? path : "";
}

// Empty when the server exited by its own SIGTERM shutdown.
std::string exit_problem(int status) {
  // Any other exit counts as a problem, even status 0, because the server should leave only when
  // told to.
  constexpr int kExitSigterm = 10;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSigterm) return {};
  if (WIFEXITED(status)) return "inspircd exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("inspircd was ended by signal ") + ::strsignal(WTERMSIG(status));
  return "inspircd ended oddly";
}

// Only tells that someone listens there, not who; start() therefore reads the log first.
bool port_open(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  std::error_code ec;
  s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

}  // namespace

// Makes a self-signed P-256 certificate and its key as PEM. The first name becomes the CN, so an
// empty list throws at names.at(0); all names go into the subject alternative name.
TestCertificate make_test_certificate(const std::vector<std::string>& names) {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  CertPtr cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  // The mask keeps the clock's low 31 bits, so the serial is not negative and fits a 32-bit long.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() & 0x7fffffff));
  // Valid from an hour ago, which allows for a slightly slow clock, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(names.at(0).c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  std::string san;
  for (const std::string& n : names) {
    if (!san.empty()) san += ',';
    std::error_code ec;
    asio::ip::make_address(n, ec);
    san += (ec ? "DNS:" : "IP:") + n;
  }
  add_extension(cert.get(), NID_subject_alt_name, san);
  // As a CA, the certificate can be given to a client as its own trust root.
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert.get(), NID_ext_key_usage, "serverAuth");
  // Signing comes last because the signature covers the names, dates and extensions set above.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  TestCertificate out;
  BioPtr cert_bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(cert_bio.get(), cert.get()) == 1, "certificate PEM");
  out.cert_pem = bio_text(cert_bio.get());
  BioPtr key_bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted and the server can load it without a
  // passphrase.
  check(PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
  out.key_pem = bio_text(key_bio.get());
  return out;
}

Inspircd::Inspircd() : Inspircd(Options{}) {}

Inspircd::Inspircd(Options options) {
  // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-inspircd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("can't make a temporary folder");
  dir_ = pattern;
  // Between choosing a port and inspircd binding it, another test can take
  // it; inspircd then runs without that listener. Try again on new ports.
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    try {
      if (start(options)) return;
    } catch (...) {
      // The destructor doesn't run when the constructor throws, so the child and the folder are
      // cleared away here.
      stop();
      throw;
    }
    if (attempt == kAttempts) {
      // Read before stop(), which deletes the folder with the log.
      std::string log = read_file(dir_ / "stdout.log");
      stop();
      throw std::runtime_error("inspircd could not bind its ports:\n" + log);
    }
    // The folder stays; the next attempt writes its files over the old ones.
    kill_server();
  }
}

Inspircd::~Inspircd() {
  // A destructor can't throw safely, so the problem is recorded as a test failure.
  if (std::string problem = stop(); !problem.empty()) ADD_FAILURE() << problem;
}

bool Inspircd::start(const Options& options) {
  std::string binary = find_inspircd();
  TestCertificate cert = make_test_certificate(options.cert_names);
  write_file(dir_ / "cert.pem", cert.cert_pem);
  write_file(dir_ / "key.pem", cert.key_pem);
  port_ = free_port();
  // Two calls may give the same number, and the server couldn't bind it twice.
  do tls_port_ = free_port();
  while (tls_port_ == port_);

  std::string d = dir_.string();
  std::ostringstream conf;
  // The high command rate and the disabled fakelag keep the server from slowing down a test that
  // sends many lines.
  conf << "<config format=\"xml\">\n"
       << "<server name=\"irc.test\" description=\"test server\" network=\"Test\">\n"
       << "<admin name=\"test\" nick=\"test\" email=\"test@localhost\">\n"
       << "<path configdir=\"" << d << "\" datadir=\"" << d << "\" logdir=\"" << d << "\">\n"
       << "<pid file=\"" << d << "/inspircd.pid\">\n"
       << "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"debug\" target=\"" << d << "/ircd.log\">\n"
       << "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
       << "<bind address=\"127.0.0.1\" port=\"" << port_ << "\" type=\"clients\">\n"
       << "<bind address=\"127.0.0.1\" port=\"" << tls_port_ << "\" type=\"clients\" sslprofile=\"test\">\n"
       << "<sslprofile name=\"test\" provider=\"gnutls\" certfile=\"" << d << "/cert.pem\" keyfile=\"" << d
       << "/key.pem\" dhfile=\"\" hash=\"sha256\" requestclientcert=\"no\">\n"
       << "<connect name=\"main\" allow=\"*\" timeout=\"60\" threshold=\"1000\" pingfreq=\"120\" hardsendq=\"1048576\" "
          "softsendq=\"65536\" recvq=\"65536\" localmax=\"1000\" globalmax=\"1000\" resolvehostnames=\"no\" "
          "useident=\"no\" commandrate=\"1000000\" fakelag=\"no\">\n"
       << "<options prefixquit=\"Quit: \" syntaxhints=\"no\" announcets=\"yes\" hostintopic=\"yes\" pingwarning=\"15\" "
          "splitwhois=\"no\" exemptchanops=\"\">\n"
       << "<security hideserver=\"\" userstats=\"Pu\" customversion=\"\" flatlinks=\"no\" hidesplits=\"no\" "
          "hideulines=\"no\" hidebans=\"no\" maxtargets=\"20\">\n"
       << "<performance quietbursts=\"yes\" softlimit=\"1024\" somaxconn=\"128\" netbuffersize=\"10240\">\n";
  std::vector<std::string> modules{"cap",           "ircv3",         "ircv3_batch",       "ircv3_ctctags",
                                   "ircv3_echomessage", "ircv3_msgid", "ircv3_servertime", "setname",
                                   "ssl_gnutls"};
  // Dropped before the extra modules are added, so a test can still name it there.
  if (!options.echo_message) std::erase(modules, "ircv3_echomessage");
  modules.insert(modules.end(), options.extra_modules.begin(), options.extra_modules.end());
  for (const std::string& m : modules) conf << "<module name=\"" << m << "\">\n";
  conf << options.extra_config << "\n";
  std::filesystem::path config = dir_ / "inspircd.conf";
  write_file(config, conf.str());

  std::string config_arg = "--config=" + config.string();
  std::vector<std::string> args{binary, "--nofork", config_arg};
  // inspircd refuses to run as root without this switch.
  if (::geteuid() == 0) args.push_back("--runasroot");
  // The pointers lead into the strings of args, which must not change from here on. execve needs
  // the null at the end.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Debian's TLS module leaves a function of its own in the server, called
  // on the way out after the module is unmapped: the server crashes in every
  // shutdown. Loaded first, the module stays mapped to the end.
  std::vector<std::string> env_text;
  if (std::string module = tls_module(); !module.empty()) env_text.push_back("LD_PRELOAD=" + module);
  // An inherited LD_PRELOAD is left out, so the entry above is the one in force.
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("LD_PRELOAD=")) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Built before the fork, since joining strings allocates memory and the child must not.
  std::string out = (dir_ / "stdout.log").string();

  // Between fork and exec only async-signal-safe calls.
  pid_ = ::fork();
  if (pid_ < 0) {
    pid_ = -1;
    throw std::runtime_error("can't start inspircd");
  }
  if (pid_ == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A blocked or ignored signal stays so across exec. If SIGTERM were one of them, stop() would
    // run into its time-out.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    int in = ::open("/dev/null", O_RDONLY);
    int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Output and errors both go to the log that the parent polls. _exit leaves without running the
    // test program's exit handlers or flushing its copied buffers.
    if (in < 0 || log < 0 || ::dup2(in, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(126);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  // The log says when the server has loaded; only then do its ports count,
  // since a port open before that may be another test's listener.
  auto until = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    std::string log = read_file(dir_ / "stdout.log");
    if (log.find("is now running") != std::string::npos) {
      // A failed bind is the one case that returns false, for a retry on new ports. If the ports
      // merely don't answer yet, polling goes on.
      if (log.find("failed to bind") != std::string::npos) return false;
      if (port_open(port_) && port_open(tls_port_)) return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped, and its number may be given to another process, so it must not be
      // signalled again.
      pid_ = -1;
      throw std::runtime_error("inspircd stopped at start:\n" + read_file(dir_ / "stdout.log"));
    }
    // pid_ stays set here; the constructor's stop() then ends the child.
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("inspircd did not listen in time:\n" + read_file(dir_ / "stdout.log"));
    std::this_thread::sleep_for(20ms);
  }
}

void Inspircd::kill_server() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waiting for the child ensures it is gone, with its sockets, before the next attempt.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Returns the problem, or an empty text. A second call finds neither child nor folder and does
// nothing.
std::string Inspircd::stop() {
  std::string problem;
  if (pid_ > 0) {
    // SIGTERM is the server's own shutdown: it closes its clients and exits
    // with status 10.
    ::kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // waitpid gives 0 while the child runs. After 5 seconds it is killed, and the time-out text
    // stands instead of the signal's.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        problem = "inspircd did not stop in 5s";
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    if (problem.empty()) problem = exit_problem(status);
    // The log is added now because the folder goes next.
    if (!problem.empty()) problem += ":\n" + read_file(dir_ / "stdout.log");
    pid_ = -1;
  }
  std::error_code ec;
  // With an error code a failed removal doesn't throw; it is not reported.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  dir_.clear();
  return problem;
}

}  // namespace velk::irc::testing
