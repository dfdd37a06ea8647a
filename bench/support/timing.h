#pragma once
// Steps timed one by one on the wall clock, reported as counters in milliseconds: "p50_ms" and
// "p95_ms", and "min_ms", the quickest step. Load on the machine only ever adds time, so where a
// figure does little more than its floor the two are compared on their quickest steps.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <vector>

namespace bench_support {
void report_ms(benchmark::State &state, std::vector<double> ms);

// Times `step` once per iteration and reports the steps.
template <class F>
void timed(benchmark::State &state, F &&step) {
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    step();
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  report_ms(state, std::move(ms));
}
}  // namespace bench_support
