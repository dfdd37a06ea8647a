/*
 * Takes a bench through its whole life in a fixed order: environment and home, prepare,
 * application object, start, option parsing, benchmarks beside their floors, finish, clean-up. The
 * command line shrinks on the way, as Qt, Google Benchmark and take_flags each remove their own
 * options, and whatever is left over is an error.
 */
#include "support/runner.h"

#include "support/test_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
std::unique_ptr<QCoreApplication> make_app(bench_support::App app, int &argc, char **argv) {
  switch (app) {
    case bench_support::App::none:
      return nullptr;
    case bench_support::App::core:
      return std::make_unique<QCoreApplication>(argc, argv);
    case bench_support::App::gui:
      return std::make_unique<QGuiApplication>(argc, argv);
    case bench_support::App::widgets:
      return std::make_unique<QApplication>(argc, argv);
  }
  return nullptr;
}

// Takes the bench's own options off the command line.
void take_flags(int &argc, char **argv, const std::vector<bench_support::Flag> &flags) {
  // Compacts argv in place: kept does not run ahead of i, so no argument is overwritten before it
  // has been looked at.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const bench_support::Flag *flag = nullptr;
    for (const auto &candidate : flags)
      if (std::strncmp(argv[i], candidate.name.c_str(), candidate.name.size()) == 0 &&
          argv[i][candidate.name.size()] == '=')
        flag = &candidate;
    // For a flag "--rows", the argument "--rows=50" hands over "50"; a bare "--rows" stays in argv
    // and is reported as unrecognized later.
    if (flag)
      flag->take(argv[i] + flag->name.size() + 1);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
}
}  // namespace

namespace bench_support {

int run_bench(int argc, char **argv, const Bench &bench) {
  if (bench.app == App::gui || bench.app == App::widgets)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The benches talk to servers on this machine only.
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  if (bench.own_home) test_support::isolate_home();
  if (bench.prepare) bench.prepare();
  int status = 0;
  {
    // Qt's options go to the application object, which keeps a reference to the count.
    const auto app = make_app(bench.app, argc, argv);
    if (bench.start)
      if (const auto exit = bench.start(argc, argv)) return *exit;
    // The library's options and then the bench's flags must be gone before the check for
    // unrecognized arguments, which would otherwise refuse them.
    benchmark::Initialize(&argc, argv);
    take_flags(argc, argv, bench.flags);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    status = run_beside_floors(bench.floors);
    if (bench.finish) status = bench.finish(status);
  }
  // The application object has been destroyed by here, so its home folder outlasts it.
  benchmark::Shutdown();
  if (bench.own_home) test_support::remove_home();
  return status;
}

}  // namespace bench_support
