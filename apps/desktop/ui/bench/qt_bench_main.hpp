#pragma once

// The main of a Qt Quick benchmark: offscreen with the software renderer and
// the Basic style; the fixture is built once the application exists and
// reached through `global` while the benchmarks run; `pairs` is the
// velk_pairs context tools/bench reads.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QQuickStyle>

template <class Fixture>
int run_qt_bench(int argc, char** argv, const char* pairs, Fixture*& global) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle("Basic");
  Fixture fixture;
  global = &fixture;
  benchmark::AddCustomContext("velk_pairs", pairs);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  global = nullptr;
  return 0;
}
