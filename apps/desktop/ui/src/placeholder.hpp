#pragma once

// The root view's model until the main window's own view exists: it only
// carries the settings' load problem.

#include <QObject>
#include <QString>

namespace velk::desktop::ui {

class Placeholder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString loadProblem READ load_problem CONSTANT)

 public:
  explicit Placeholder(QString load_problem, QObject* parent = nullptr)
      : QObject(parent), load_problem_(std::move(load_problem)) {}
  [[nodiscard]] QString load_problem() const { return load_problem_; }

 private:
  QString load_problem_;
};

}  // namespace velk::desktop::ui
