/*
 * Runs the selected benchmarks and judges figures against floors from that same run. Recorder
 * passes results on to the console while keeping one run per benchmark name, and the errors.
 * run_beside_floors then looks up both names of a pair, turns the runs into comparable numbers
 * through value(), and prints ratio and verdict; once the status is 1 it stays 1.
 * read_pages_dropped stands apart, as a paging loop that serves as a floor for exports.
 */
#include "support/floors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>

namespace {

// The aggregate name is empty for a plain run, which is how ReportRuns tells whether a stored run
// may still be replaced by another plain one.
struct Seen {
  benchmark::BenchmarkReporter::Run run;
  std::string aggregate;
};

// The console's own output, and what the pairs and the exit status need.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, Seen> runs;
  std::vector<std::string> errors;

  void ReportRuns(const std::vector<Run> &reports) override {
    for (const Run &run : reports) {
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      if (run.error_occurred) {
        errors.push_back(name + ": " + run.error_message);
        continue;
      }
      Seen &seen = runs[name];
      // With repetitions an aggregate stands for the benchmark: the least, where the benchmark asks for it
      // (load only ever adds time), else the median; other aggregates are left out.
      if (run.run_type == Run::RT_Aggregate) {
        // "min" replaces whatever is stored and "median" gives way to it, so the outcome does not
        // depend on the order in which the aggregates arrive.
        if (run.aggregate_name == "min" || (run.aggregate_name == "median" && seen.aggregate != "min"))
          seen = Seen{run, run.aggregate_name};
      } else if (seen.aggregate.empty()) {
        // Among plain repetitions the latest one stands until a min or median takes its place.
        seen = Seen{run, {}};
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

// The adjusted times are in the benchmark's own unit, so dividing by the multiplier gives seconds
// (250 ms / 1000 = 0.25), and a pair may mix units. A counter the run does not carry gives
// nullopt.
std::optional<double> value(const benchmark::BenchmarkReporter::Run &run, const std::string &counter) {
  if (counter.empty()) return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  if (counter == "cpu") return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  const auto found = run.counters.find(counter);
  if (found == run.counters.end()) return std::nullopt;
  return found->second.value;
}

}  // namespace

namespace bench_support {

int run_beside_floors(const std::vector<Floor> &floors) {
  Recorder recorder;
  // The return value is the number of benchmarks that matched the filter, not a status, so 0 is
  // the failure here.
  if (benchmark::RunSpecifiedBenchmarks(&recorder) == 0) {
    std::fprintf(stderr, "no benchmark ran (a filter that matches none?)\n");
    return 1;
  }
  int status = recorder.errors.empty() ? 0 : 1;
  for (const std::string &error : recorder.errors) std::fprintf(stderr, "FAILED %s\n", error.c_str());

  bool header = false;
  for (const Floor &pair : floors) {
    const auto figure = recorder.runs.find(pair.figure);
    const auto floor = recorder.runs.find(pair.floor);
    if (figure == recorder.runs.end() || floor == recorder.runs.end()) continue;  // filtered out, or failed
    if (!header) {
      std::printf("\n%-44s %-44s %14s %14s %8s\n", "figure", "floor", "figure", "floor", "ratio");
      header = true;
    }
    const auto a = value(figure->second.run, pair.counter);
    const auto b = value(floor->second.run, pair.floor_counter.empty() ? pair.counter : pair.floor_counter);
    const std::string unit = (pair.counter.empty()    ? "s"
                              : pair.counter == "cpu" ? "cpu s"
                                                      : pair.counter) +
                             (pair.floor_counter.empty() ? "" : " / " + pair.floor_counter);
    if (!a || !b) {
      std::printf("%-44s %-44s   no %s counter  BELOW FLOOR\n", pair.figure.c_str(), pair.floor.c_str(),
                  unit.c_str());
      status = 1;
      continue;
    }
    // A floor of zero gives ratio 0 instead of a division by zero; for a part_of_figure pair that
    // reads as below the floor.
    const double ratio = *b > 0 ? *a / *b : 0;
    // A figure that does the floor's work and more measures nothing when it comes in under it.
    const bool below = *a <= 0 || (pair.part_of_figure && ratio < 1);
    // A figure of 0.30 over a floor of 0.10 has ratio 3: with limit 2.5 it is over, with limit 4
    // within. One below its floor is not checked against the limit, as its ratio means nothing.
    const bool over = pair.limit > 0 && !below && ratio > pair.limit;
    std::string verdict = below ? "  BELOW FLOOR" : "";
    if (pair.limit > 0 && !below) {
      char text[64];
      std::snprintf(
          text, sizeof text,
          over ? (pair.over_limit_fails ? "  OVER %gx" : "  OVER %gx (goal, not met yet)") : "  within %gx",
          pair.limit);
      verdict = text;
    }
    std::printf("%-44s %-44s %14.6g %14.6g %8.2f  [%s]%s\n", pair.figure.c_str(), pair.floor.c_str(), *a, *b,
                ratio, unit.c_str(), verdict.c_str());
    if (below || (over && pair.over_limit_fails)) status = 1;
  }
  std::fflush(stdout);
  return status;
}

std::size_t read_pages_dropped(const FetchPage &fetch_page, int page_size) {
  PagedRecords pages(fetch_page, page_size);
  std::size_t read = 0;
  Json batch;
  while (pages.next(batch)) {
    read += batch.size();
    // Frees the decoded page before next() fetches another; without this, two pages could be in
    // memory together.
    batch = Json();
  }
  return read;
}

}  // namespace bench_support
