#pragma once

// Captures the process's log lines in a temporary file.

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <string_view>

namespace velk::test {

class LogCapture {
 public:
  explicit LogCapture(std::string_view filter);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far.
  QStringList lines();
  // How many lines contain `needle`.
  int count(const QString& needle);

 private:
  QTemporaryFile file_;
  std::FILE* out_ = nullptr;
};

}  // namespace velk::test
