/*
 * Points the process's logger at a temporary file and reads that file back as lines. The
 * destructor hands the logger over before it closes the stream, so captures must not overlap.
 */
#include "support/log_capture.hpp"

#include "velk/core/logging.hpp"

namespace velk::test {

LogCapture::LogCapture(std::string_view filter) {
  file_.open();
  out_ = std::fopen(file_.fileName().toUtf8().constData(), "w");
  ::setenv("NO_COLOR", "1", 1);
  core::init_logging(filter, out_);
}

LogCapture::~LogCapture() {
  core::init_logging("velk_desktop=info,velk_desktop_core=info");
  std::fclose(out_);
}

QStringList LogCapture::lines() {
  // The second handle sees only what has left stdio's buffer.
  std::fflush(out_);
  QFile in(file_.fileName());
  in.open(QIODevice::ReadOnly);
  return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
}

int LogCapture::count(const QString& needle) {
  int n = 0;
  for (const auto& line : lines()) n += line.contains(needle) ? 1 : 0;
  return n;
}

}  // namespace velk::test
