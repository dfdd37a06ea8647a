/*
 * Measures the memory of a step in a new process of this same program. fresh_process_memory spawns
 * the program with the current bench name and the option; in that child run_memory_figure prepares
 * the inputs, takes a baseline, runs the step and prints two differences in kB, which the parent
 * reads from a pipe. The printed line is the contract between the two sides, so its format has to
 * change in both at once.
 */
#include "support/memory_figure.h"

#include "support/bench_main.h"
#include "support/timing.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

extern char **environ;

namespace {
constexpr const char *kOption = "--memory-figure=";

// The number conversion skips the blanks after the field name and stops at the unit. Gives -1 when
// the file or the field cannot be found.
long status_kb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length));
  return -1;
}
}  // namespace

namespace bench_support {

long resident_kb() { return status_kb("VmRSS:"); }
long peak_resident_kb() { return status_kb("VmHWM:"); }

std::optional<MemoryFigure> fresh_process_memory(const std::string &name) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawn takes pointers to writable characters, so these strings are named variables that
  // outlive the call.
  std::string bench = current_bench_name();
  std::string option = kOption + name;
  char self[] = "/proc/self/exe";
  char *argv[] = {self, bench.data(), option.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close before the read loop: while it is open, read() would not
  // report the end of the output and the loop would hang.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // Waits after the pipe is drained; in the other order, a child that printed more than the pipe
  // holds would block on its write while the parent waited for it.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // The figure is the last line the child printed: the peak and the held kB.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Output the bench printed earlier is skipped: from "ready\n\n5120 1024\n" the last line gives a
  // peak of 5 MiB and 1 MiB held.
  const std::size_t start = text.rfind('\n');
  long peak = 0;
  long held = 0;
  if (std::sscanf(text.c_str() + (start == std::string::npos ? 0 : start + 1), "%ld %ld", &peak, &held) != 2)
    return std::nullopt;
  return MemoryFigure{static_cast<double>(peak) / 1024.0, static_cast<double>(held) / 1024.0};
}

std::optional<double> fresh_process_peak_mib(const std::string &name) {
  if (const auto figure = fresh_process_memory(name)) return figure->peak_mib;
  return std::nullopt;
}

std::optional<int> run_memory_figure(int argc, char **argv, const MemoryFigures &figures) {
  std::string name;
  // The last such option wins, and one with an empty name counts as none.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0) name = argv[i] + std::strlen(kOption);
  if (name.empty()) return std::nullopt;
  // The inputs are built in this call, ahead of the baseline, so their memory is not charged to
  // the step.
  const MemoryStep step = figures(name);
  if (!step) {
    std::fprintf(stderr, "no memory figure named %s\n", name.c_str());
    return 2;
  }
  // What the preparation freed goes back to the system, and the peak starts from what is held now.
  malloc_trim(0);
  // The temporary stream closes at the end of this statement, so the write has gone out before the
  // baseline is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = resident_kb();
  step();
  const long peak = peak_resident_kb();
  // Read while the step object still lives, so whatever its captures own counts as held.
  const long after = resident_kb();
  if (before < 0 || peak < 0 || after < 0) return 1;
  // The leading newline keeps the figures on a line of their own even when the step left one
  // unfinished.
  std::printf("\n%ld %ld\n", peak - before, after - before);
  std::fflush(stdout);
  return 0;
}

void measure_fresh_processes_by_turns(benchmark::State &state, const std::string &figure,
                                      const std::string &floor) {
  std::vector<double> peak[2], held[2];
  bool done = true;
  // After one failure the remaining calls do nothing, so the other side's child in that turn may
  // not start.
  const auto child = [&](int side) {
    if (!done) return;
    const auto memory = fresh_process_memory(side == 0 ? figure : floor);
    if (!memory) {
      done = false;
      return;
    }
    peak[side].push_back(memory->peak_mib);
    held[side].push_back(memory->held_mib);
  };
  std::size_t turn = 0;
  for (auto _ : state) {
    one_turn(
        turn++, [&] { child(0); }, [&] { child(1); });
    if (!done) {
      state.SkipWithError(("the process measuring " + figure + " or " + floor + " failed").c_str());
      return;
    }
  }
  const std::string names[2] = {figure, floor};
  for (int side = 0; side < 2; ++side) {
    state.counters[names[side] + "_peak_mib"] = median(peak[side]);
    state.counters[names[side] + "_held_mib"] = median(held[side]);
  }
}
}  // namespace bench_support
