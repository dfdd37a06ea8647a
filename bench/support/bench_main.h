#pragma once
// Bench entry points. The benches share one program (pos_bench); `pos_bench <bench> [Google Benchmark
// flags]` runs the benchmarks of one file, named after the file, under that file's own main, which hands
// the command line to run_bench (support/runner.h); `pos_bench --list` names the benches. The program
// compiles its files a batch per unit, so a bench file puts everything it defines, its BENCHMARK lines
// and its POS_BENCH_MAIN line included, in a namespace named after the file.
#include <benchmark/benchmark.h>

#include <string>

namespace bench_support {
using BenchRun = int (*)(int argc, char **argv);
// Registers the main of the bench file `file` (its __FILE__) under the file's stem.
bool register_bench(const char *file, BenchRun run);
// Keeps a benchmark of `file` out of the library's registry until that file is the one asked to run.
benchmark::internal::Benchmark *hold(const char *file, benchmark::internal::Benchmark *bench);
// The bench the program was asked to run (its first argument): a bench that starts its own program
// again passes it first.
std::string current_bench_name();
}  // namespace bench_support

// Every BENCHMARK line would otherwise register in all the program's runs: each file's benchmarks wait
// until the program knows which file it runs. Only BENCHMARK is held; other registration macros are not.
#undef BENCHMARK
#define BENCHMARK(...)                                            \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::bench_support::hold( \
      __FILE__, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))

#define POS_BENCH_MAIN(run) \
  [[maybe_unused]] const bool pos_bench_registered = ::bench_support::register_bench(__FILE__, run);
