// Sharing files: the chooser's answer, the upload jobs and their results.

#include "velk/desktop/app/sharing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "velk/desktop/app/app_view.hpp"
#include "velk/desktop/session/session.hpp"
#include "velk/desktop/view/pane.hpp"
#include "velk/proto/product.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::desktop {

// Pasted bytes already carry a name, which is returned unchanged. A path is cut down to its last
// real component: "/a/b/./" yields the parts "", "a", "b", "." and "", so "b" wins. Names taken
// from a path are made valid UTF-8, as a file name on disk may hold arbitrary bytes.
std::string file_display_name(const FileSource& source) {
  if (const auto* bytes = std::get_if<FileSource::Bytes>(&source.value)) return bytes->name;
  const std::string& path = std::get<FileSource::Path>(source.value).path;
  // The last component, as a path library sees it: "." parts and trailing
  // slashes do not count; "..", or none, names no file.
  std::string_view last;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing off and the
    // same part would be read forever.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // For "/" or "a/.." the whole path is shown instead, so the user still sees which choice was
  // meant.
  if (last.empty() || last == "..") return proto::unicode::to_valid_utf8(path);
  return proto::unicode::to_valid_utf8(last);
}

namespace {

// Owns one descriptor, so each return of read_share_source closes it. Copying is deleted because
// two owners would close the same number twice. A negative value is a failed open and is left
// alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// The figure is written out apart from max_upload_bytes, so a change to that limit needs this text
// changed too.
proto::Error too_large() { return proto::Error("the file is larger than 256 MiB"); }

}  // namespace

// Loads the whole source into memory; start_upload calls it from inside the upload job. Pasted
// bytes are copied as they are, while a path must name a regular file within max_upload_bytes.
proto::Result<core::Bytes> read_share_source(const FileSource& source) {
  if (const auto* pasted = std::get_if<FileSource::Bytes>(&source.value)) {
    const auto* p = reinterpret_cast<const std::byte*>(pasted->bytes.data());
    return core::Bytes(p, p + pasted->bytes.size());
  }
  const std::string& path = std::get<FileSource::Path>(source.value).path;
  // Non-blocking, so a FIFO never holds the job.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(proto::Error::last_os_error());
  struct stat st {};
  // Asks the open descriptor and not the path, so the checks and the reads concern the same file
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(proto::Error::last_os_error());
  // A directory can be opened read-only, and the non-blocking open lets a FIFO through as well;
  // both are refused here.
  if (!S_ISREG(st.st_mode)) return std::unexpected(proto::Error("not a regular file"));
  // Comes before the allocation below, so an oversized file never costs its size in memory.
  if (static_cast<std::uint64_t>(st.st_size) > max_upload_bytes) return std::unexpected(too_large());
  // The reported size is only a first guess: the file may grow or shrink, and some special file
  // systems report 0 for files that have content.
  core::Bytes out(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // One byte past the cap tells a file that grew since the check.
  for (;;) {
    // A full buffer does not prove the end of the file; only a read of 0 bytes does, and a read
    // into no space would look just like it. So the buffer grows first: a 100-byte file fills 100,
    // grows to 4096, reads 0 and is trimmed back to 100.
    if (got == out.size()) {
      if (out.size() > max_upload_bytes) return std::unexpected(too_large());
      out.resize(std::min(max_upload_bytes + 1, std::max<std::size_t>(out.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      // A signal arrived before any data was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(proto::Error::last_os_error());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_upload_bytes) return std::unexpected(too_large());
  out.resize(got);
  return out;
}

// Starts one upload per file, all for the conversation open now. Each task carries the client,
// connection key and generation of this moment, so finish_upload can tell later which connection
// the share belongs to. The names in uploads stand for running uploads until finish_upload takes
// them out.
void AppView::share_files(std::vector<FileSource> files) {
  if (files.empty()) return;
  if (!media_client) {
    notice = fmt::format("Sign in to {} to share files", proto::product::WEB_SERVICE_NAME);
    redraw();
    return;
  }
  // The server's pane is no conversation to share into.
  const chat::Conversation* open = view::open_conversation(chat);
  if (open == nullptr) return;
  const std::string target = open->name;
  for (FileSource& file : files) {
    // Taken before the file is moved into the task, and copied into uploads before the name itself
    // is moved.
    std::string name = file_display_name(file);
    uploads.push_back(name);
    start_upload(UploadTask{.conversation = target,
                            .source = std::move(file),
                            .name = std::move(name),
                            .client = media_client,
                            .key = current_key,
                            .generation = generation});
  }
  redraw();
}

// An upload_task hook takes the task whole and nothing else here runs. Without a hook or jobs, the
// upload fails at once through finish_upload, which also clears its name from uploads.
void AppView::start_upload(UploadTask task) {
  if (hooks_.upload_task) {
    hooks_.upload_task(std::move(task));
    return;
  }
  std::shared_ptr<Jobs> jobs = ports_.jobs;
  if (!jobs) {
    finish_upload(std::move(task), std::unexpected(proto::Error("uploads are not available")));
    return;
  }
  // Behind a shared pointer, a copy of the job copies a pointer and not the pasted bytes.
  auto source = std::make_shared<FileSource>(std::move(task.source));
  // The task travels on to finish_upload, which needs its name, target, key and generation but not
  // the source.
  task.source = FileSource{FileSource::Bytes{}};
  auto job = [jobs, source, client = task.client, name = task.name, conversation = task.conversation] {
    proto::Result<core::Bytes> bytes = read_share_source(*source);
    if (!bytes) return proto::Result<proto::File>(std::unexpected(std::move(bytes).error()));
    return jobs->upload(*client, name, std::move(*bytes), conversation);
  };
  run_job(ports_.executor, weak_from_this(), std::move(job),
      [task = std::move(task)](AppView& v, proto::Result<proto::File> result) mutable {
        v.finish_upload(std::move(task), std::move(result));
      });
}

// Routes the result by key and generation. Say a share began in organisation A at generation 3 and
// the user moved to B: A is found in other_orgs, and if its generation is still 3 the file is
// posted there. At generation 4 the file is not posted and a notice says so.
void AppView::finish_upload(UploadTask task, proto::Result<proto::File> result) {
  // Erases a single entry, so of two running uploads with the same name the other stays listed.
  if (auto it = std::ranges::find(uploads, task.name); it != uploads.end()) uploads.erase(it);
  if (!result) {
    notice = fmt::format("Couldn't share {}: {}", task.name, result.error().display());
  } else if (task.key == current_key && task.generation == generation) {
    auto lines = session::counted_send(chat, task.conversation, *result);
    if (lines) {
      notice.reset();
      send(*lines);
    } else {
      notice = session::command_error_text(lines.error());
    }
  } else if (auto other = task.key ? other_orgs.find(*task.key) : other_orgs.end();
             other != other_orgs.end() && other->second.generation == task.generation) {
    // Posted where the share began, through that organisation's connection.
    OrgConnection& org = other->second;
    auto lines = session::counted_send(org.chat, task.conversation, *result);
    if (lines) {
      notice.reset();
      // Having no lines to push is not a failure. The notice was cleared just before, so a failed
      // push is what remains visible.
      if (!lines->empty() && !push_all(org.chat, org.connection, *lines)) notice = "not connected";
    } else {
      notice = session::command_error_text(lines.error());
    }
  } else {
    notice = fmt::format("Couldn't share {}: the connection it was meant for has closed", task.name);
  }
  refresh();
  redraw();
}

// Does nothing without a chooser, and an answer without paths changes nothing. The paths are
// posted to the executor and reach drop_files there. The view is held weakly, as it may go while
// the dialog is open, but the executor is held by reference and must outlive the callback.
void AppView::click_attach() {
  if (!ports_.chooser) return;
  ports_.chooser->choose_files("Share", [weak = weak_from_this(), &ex = ports_.executor](
                                            std::optional<std::vector<std::string>> paths) {
    if (!paths) return;
    ex.post_to(weak, [paths = std::move(*paths)](AppView& v) mutable { v.drop_files(std::move(paths)); });
  });
}

}  // namespace velk::desktop
