#include "velk/core/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "velk/proto/unicode.hpp"

namespace velk::core {

namespace fs = std::filesystem;
using proto::Error;

namespace {

std::optional<fs::path> raw_home_from_env() {
  if (const char* v = std::getenv("REDO_VURO")) return fs::path(v);
  if (const char* h = std::getenv("HOME")) return fs::path(h) / ".velk";
  return std::nullopt;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Error os_error(int err) { return Error::from_errno(err); }

}  // namespace

std::optional<fs::path> home_dir_from_env() {
  auto home = raw_home_from_env();
  if (!home) return std::nullopt;
  if (home->is_absolute()) return home;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return home;
  if (home->empty()) return cwd;
  return cwd / *home;
}

fs::path home_dir() {
  auto home = home_dir_from_env();
  if (!home) {
    std::fputs("HOME or REDO_VURO must be set\n", stderr);
    std::fflush(stderr);
    std::exit(1);
  }
  return *home;
}

fs::path config_path(const fs::path& home) { return home / "config.toml"; }
fs::path daemon_socket_path(const fs::path& home) { return home / "vorod.sock"; }

proto::Status create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  // Walk down from the root, creating what is missing.
  fs::path current;
  for (const auto& part : dir) {
    if (part.empty()) continue;
    current /= part;
    if (part == current.root_path() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    int err = errno;
    if (err == EEXIST) {
      struct stat st {};
      if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return std::unexpected(os_error(ENOTDIR));
    }
    return std::unexpected(os_error(err));
  }
  return {};
}

proto::Status write_file_atomically(const fs::path& path, std::string_view bytes, WriteOptions options) {
  fs::path dir = path.parent_path();
  if (options.create_parent && !dir.empty()) {
    if (auto made = create_private_dirs(dir); !made) return made;
  }
  // A unique name beside the target; O_EXCL never follows a planted link.
  fs::path pattern = (dir.empty() ? fs::path(".") : dir) / ("." + path.filename().string() + ".XXXXXX");
  std::string tmp = pattern.string();
  int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) return std::unexpected(os_error(errno));
  Fd fd(raw);
  auto fail_with = [&](int err) -> proto::Status {
    fd.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err));
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail_with(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_with(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  int rc;
  do {
    rc = ::fsync(fd.get());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail_with(errno);
  if (::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err));
  }
  // Make the rename itself durable; the content is in place either way.
  Fd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) {
    do {
      rc = ::fsync(dfd.get());
    } while (rc != 0 && errno == EINTR);
  }
  return {};
}

proto::Result<std::optional<std::string>> read_file_bytes(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(os_error(errno));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(out));
}

std::optional<std::string> read_trimmed_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes || !*bytes || !proto::unicode::is_valid_utf8(**bytes)) return std::nullopt;
  std::string_view trimmed = proto::unicode::trim(**bytes);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace velk::core
