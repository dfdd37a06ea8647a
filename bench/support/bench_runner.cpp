// The main of pos_bench: registers the benchmarks of the one bench named first on the command line and
// runs that file's main with the rest of the command line.
#include "support/bench_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
std::string stem_of(const char *file) {
  std::string stem = file;
  if (const auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
  return stem;
}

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
  const std::string stem = stem_of(file);
  if (!registry().emplace(stem, run).second) {
    std::fprintf(stderr, "two benches registered as %s\n", stem.c_str());
    std::abort();
  }
  return true;
}

benchmark::internal::Benchmark *hold(const char *file, benchmark::internal::Benchmark *bench) {
  held()[stem_of(file)].emplace_back(bench);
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
  if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
    if (argc < 2) std::fprintf(stderr, "usage: %s <bench> [Google Benchmark flags]; the benches:\n", argv[0]);
    for (const auto &[name, run] : benches) std::printf("%s\n", name.c_str());
    return argc < 2 ? 2 : 0;
  }
  const auto found = benches.find(argv[1]);
  if (found == benches.end()) {
    std::fprintf(stderr, "%s: no bench named %s (--list names them)\n", argv[0], argv[1]);
    return 2;
  }
  running = found->first;
  // The library owns what it registers; the other files' benchmarks are freed with the map.
  if (const auto mine = held().find(running); mine != held().end())
    for (auto &bench : mine->second) benchmark::internal::RegisterBenchmarkInternal(bench.release());
  std::vector<char *> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return found->second(count, args.data());
}
