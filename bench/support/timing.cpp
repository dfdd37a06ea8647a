/*
 * Turns raw samples into benchmark counters and steadies how they are taken: percentiles, medians,
 * the calling thread's processor time, and pinning to one processor.
 */
#include "support/timing.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bench_support {
void report_ms(benchmark::State &state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    // Takes the nearest sample without interpolating: of 10 samples p95 is index 9 (8.55 + 0.5,
    // cut down) and p50 index 5.
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["min_ms"] = ms.front();
}

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void stay_on_one_processor() {
  const int processor = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (processor >= 0) CPU_SET(processor, &set);
  // Process id 0 means the calling thread; threads it starts later inherit the setting. A failure
  // is printed and the run goes on.
  if (processor < 0 || sched_setaffinity(0, sizeof set, &set) != 0)
    std::fprintf(stderr, "could not keep the bench on one processor: %s\n", std::strerror(errno));
}

double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const std::size_t middle = samples.size() / 2;
  // A full sort is not needed: this puts the middle sample in place with none larger before it.
  // For {4, 1, 3, 2} the upper middle is 3, the largest before it 2, and the median 2.5.
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle), samples.end());
  if (samples.size() % 2) return samples[middle];
  const double upper = samples[middle];
  return (upper + *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle))) /
         2;
}

void report_side(benchmark::State &state, const std::string &name, const Side &side) {
  state.counters[name + "_ms"] = median(side.wall_ms);
  state.counters[name + "_cpu_ms"] = median(side.cpu_ms);
}
}  // namespace bench_support
