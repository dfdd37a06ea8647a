#pragma once
// Memory figures. A process's peak resident memory only rises, and heap freed by one benchmark stays
// mapped for the next, so a peak read in a process that ran other benchmarks says little. Each memory
// figure runs in a fresh process of this program: `pos_bench <bench> --memory-figure=<name>` prepares
// the figure's inputs, hands freed heap back, and prints how far its step raised the peak.
#include <functional>
#include <optional>
#include <string>

namespace benchmark {
class State;
}

namespace bench_support {
using MemoryStep = std::function<void()>;
// Gives the step of the named figure with its inputs prepared, or an empty function for an unknown name.
using MemoryFigures = std::function<MemoryStep(const std::string &name)>;

// Resident memory now and at its peak (kB, /proc/self/status).
long resident_kb();
long peak_resident_kb();

// What a figure's step took in a fresh child, in MiB over what the child held before the step: how
// far it raised the peak resident memory, and what the child still held resident after the step.
struct MemoryFigure {
  double peak_mib = 0;
  double held_mib = 0;
};
// nullopt when the child failed.
std::optional<MemoryFigure> fresh_process_memory(const std::string &name);
std::optional<double> fresh_process_peak_mib(const std::string &name);

// A memory figure and its floor, each in fresh children by turns within one benchmark (support/timing.h's
// order: one child of each per iteration, neither always first): the medians of their children as the
// counters "<figure>_peak_mib", "<figure>_held_mib", "<floor>_peak_mib" and "<floor>_held_mib"; an error
// on the state when a child failed.
void measure_fresh_processes_by_turns(benchmark::State &state, const std::string &figure,
                                      const std::string &floor);
// The same, once this process holds what the children need: a `Setup` (the servers they talk to, the
// files they read) made on first use and kept for the rest of the run.
template <class Setup>
void measure_fresh_processes_by_turns_with(benchmark::State &state, const std::string &figure,
                                           const std::string &floor) {
  static Setup made;
  measure_fresh_processes_by_turns(state, figure, floor);
}

// In the child: when the command line names a figure, measures it and gives the exit status.
std::optional<int> run_memory_figure(int argc, char **argv, const MemoryFigures &figures);
}  // namespace bench_support
