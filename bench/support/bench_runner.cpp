// The main of pos_bench: registers the benchmarks of the one bench named first on the command line and
// runs that file's main with the rest of the command line.
#include "support/bench_main.h"
#include "support/named_program.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {
named_program::Registry &registry() {
  static named_program::Registry benches("bench");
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
  registry().add(file, run);
  return true;
}

benchmark::internal::Benchmark *hold(const char *file, benchmark::internal::Benchmark *bench) {
  held()[named_program::file_stem(file)].emplace_back(bench);
  return bench;
}

std::string current_bench_name() { return running; }
}  // namespace bench_support

int main(int argc, char **argv) {
  for (const auto &[stem, benchmarks] : held())
    if (!registry().contains(stem)) {
      std::fprintf(stderr, "%s has benchmarks but no POS_BENCH_MAIN line\n", stem.c_str());
      return 2;
    }
  std::vector<char *> args;
  if (const auto exit = registry().pick(argc, argv, running, args)) return *exit;
  // The library owns what it registers; the other files' benchmarks are freed with the map.
  if (const auto mine = held().find(running); mine != held().end())
    for (auto &bench : mine->second) benchmark::internal::RegisterBenchmarkInternal(bench.release());
  return registry().run(running, args);
}
