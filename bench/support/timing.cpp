#include "support/timing.h"

#include <algorithm>

namespace bench_support {
void report_ms(benchmark::State &state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["min_ms"] = ms.front();
}
}  // namespace bench_support
