#pragma once
// Steps timed on the wall clock and on the calling thread's processor clock: a figure and its floor
// timed by turns and read as medians, and steps reported as counters in milliseconds ("p50_ms",
// "p95_ms", and "min_ms", the quickest step).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <string>
#include <type_traits>
#include <vector>

namespace bench_support {
void report_ms(benchmark::State &state, std::vector<double> ms);

// The processor time the calling thread has used, in milliseconds.
double thread_cpu_ms();

// Keeps the calling thread, and every thread it starts from now on, on the processor it runs on, so that
// a figure and its floor that each talk to a thread of their own (a server's) meet the same caches and
// wake-ups. Called before any other thread starts; says on stderr when the system refuses.
void stay_on_one_processor();

// The middle of the samples (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> samples);

// Steps of one side of a pair timed by turns.
struct Side {
  std::vector<double> wall_ms, cpu_ms;
};

// Times `step` on the wall clock and the calling thread's processor clock into `side`; gives what the
// step gives.
template <class Step>
auto timed(Side &side, Step &&step) {
  QElapsedTimer timer;
  const double cpu = thread_cpu_ms();
  timer.start();
  const auto note = [&] {
    side.wall_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    side.cpu_ms.push_back(thread_cpu_ms() - cpu);
  };
  if constexpr (std::is_void_v<decltype(step())>) {
    step();
    note();
  } else {
    auto result = step();
    note();
    return result;
  }
}

// A side's medians as the counters "<name>_ms" (wall clock) and "<name>_cpu_ms" (the thread's processor
// clock).
void report_side(benchmark::State &state, const std::string &name, const Side &side);

// The wall time of a step, in milliseconds.
template <class Step>
double wall_ms(Step &&step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Turn `turn` (from 0) of a figure and its floor timed by hand, where work between the turns is not to
// be timed: in the order by_turns keeps, figure-floor, floor-figure, floor-figure, figure-floor, ...
template <class Figure, class Floor>
void one_turn(std::size_t turn, Figure &&figure, Floor &&floor) {
  if (((turn + 1) / 2) % 2 == 0) {
    figure();
    floor();
  } else {
    floor();
    figure();
  }
}

// A figure and its floor timed by turns, one of each per iteration, in the order figure-floor,
// floor-figure, floor-figure, figure-floor and so on: neither always runs first, nor always right after
// the other, and load on the machine, which moves from one second to the next, falls on both alike.
// Each side is reported as the median of its steps, which a stray slow step does not move:
// "<name>_ms" on the wall clock and "<name>_cpu_ms" on the measuring thread's processor clock.
// `figure` and `floor` return false when their work was not done (the benchmark then fails).
template <class Figure, class Floor>
void by_turns(benchmark::State &state, const std::string &figure_name, Figure &&figure,
              const std::string &floor_name, Floor &&floor) {
  Side sides[2];
  const auto step = [&](int side) {
    return timed(sides[side], [&] { return side == 0 ? figure() : floor(); });
  };
  std::size_t turn = 0;
  for (auto _ : state) {
    // 0, 1, 1, 0, 0, 1, 1, 0, ...: which side goes first in this iteration.
    const int first = static_cast<int>(((turn + 1) / 2) % 2);
    ++turn;
    if (!step(first) || !step(1 - first)) {
      state.SkipWithError((figure_name + " or " + floor_name + " did not do its work").c_str());
      return;
    }
  }
  report_side(state, figure_name, sides[0]);
  report_side(state, floor_name, sides[1]);
}
// by_turns for a figure with work before or after its timed part (a form filled, a window torn down):
// `figure` is given its Side, times its own part into it with `timed`, and says whether its work was done;
// `floor` is timed whole. The turns, the medians and the failure are by_turns'.
template <class Figure, class Floor>
void by_turns_timed_by_figure(benchmark::State &state, const std::string &figure_name, Figure &&figure,
                              const std::string &floor_name, Floor &&floor) {
  Side sides[2];
  bool done = true;
  std::size_t turn = 0;
  for (auto _ : state) {
    one_turn(
        turn++, [&] { done = figure(sides[0]) && done; }, [&] { done = timed(sides[1], floor) && done; });
    if (!done) {
      state.SkipWithError((figure_name + " or " + floor_name + " did not do its work").c_str());
      return;
    }
  }
  report_side(state, figure_name, sides[0]);
  report_side(state, floor_name, sides[1]);
}
}  // namespace bench_support
