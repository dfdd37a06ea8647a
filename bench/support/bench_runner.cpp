// The main of pos_bench: registers the benchmarks of the one bench named first on the command line and
// runs that file's main with the rest of the command line.
#include "support/bench_main.h"
#include "support/named_program.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {
std::map<std::string, bench_support::BenchRun> &registry() {
  static std::map<std::string, bench_support::BenchRun> benches;
  return benches;
}

std::map<std::string, std::vector<std::unique_ptr<benchmark::internal::Benchmark>>> &held() {
  static std::map<std::string, std::vector<std::unique_ptr<benchmark::internal::Benchmark>>> benchmarks;
  return benchmarks;
}

std::string running;
}  // namespace

namespace bench_support {
bool register_bench(const char *file, BenchRun run) {
  const std::string stem = named_program::file_stem(file);
  if (!registry().emplace(stem, run).second) {
    std::fprintf(stderr, "two benches registered as %s\n", stem.c_str());
    std::abort();
  }
  return true;
}

benchmark::internal::Benchmark *hold(const char *file, benchmark::internal::Benchmark *bench) {
  held()[named_program::file_stem(file)].emplace_back(bench);
  return bench;
}

int run_plain(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

std::string current_bench_name() { return running; }
}  // namespace bench_support

int main(int argc, char **argv) {
  const auto &benches = registry();
  for (const auto &[stem, benchmarks] : held())
    if (!benches.count(stem)) {
      std::fprintf(stderr, "%s has benchmarks but no POS_BENCH_MAIN line\n", stem.c_str());
      return 2;
    }
  std::vector<std::string> names;
  for (const auto &entry : benches) names.push_back(entry.first);
  std::vector<char *> args;
  if (const auto exit = named_program::pick(names, "bench", argc, argv, running, args)) return *exit;
  // The library owns what it registers; the other files' benchmarks are freed with the map.
  if (const auto mine = held().find(running); mine != held().end())
    for (auto &bench : mine->second) benchmark::internal::RegisterBenchmarkInternal(bench.release());
  int count = static_cast<int>(args.size()) - 1;
  return benches.at(running)(count, args.data());
}
