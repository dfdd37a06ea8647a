#pragma once
// The one main of every bench file: sets up the process (the application object, a home of its own),
// runs what the command line asked for beside the file's floors, and shuts down. A bench file's run is
//
//   int run(int argc, char **argv) { return bench_support::run_bench(argc, argv, {.app = App::widgets,
//   .floors = {...}}); }
//
// The command line takes Qt's options, Google Benchmark's and the bench's own `flags`; anything else is
// an error, and so is a filter that runs no benchmark, so a mistyped option never passes by running nothing.
#include "support/floors.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench_support {
// The application object the benchmarks run under (offscreen unless QT_QPA_PLATFORM says otherwise).
enum class App { none, core, gui, widgets };

// A bench's own option, `--name=value`: taken off the command line and handed over before the benchmarks run.
struct Flag {
  std::string name;  // with its leading dashes and no "="
  std::function<void(const std::string &value)> take;
};

struct Bench {
  App app = App::none;
  // Points HOME, LOCALAPPDATA and the XDG folders at a fresh temporary folder, so receipts, settings and
  // logs of the run stay its own.
  bool own_home = false;
  std::vector<Floor> floors;
  std::vector<Flag> flags;
  // Before the application object (environment a child or the application reads).
  std::function<void()> prepare;
  // Once the application object stands, with the command line it left: an answer ends the run with that
  // status (a child process the bench started of itself).
  std::function<std::optional<int>(int argc, char **argv)> start;
  // After the benchmarks, while the application object still stands (fixtures holding widgets go here):
  // given the status so far, gives the bench's status (its own checks and figures beyond the floors).
  std::function<int(int status)> finish;
};

int run_bench(int argc, char **argv, const Bench &bench);
}  // namespace bench_support
