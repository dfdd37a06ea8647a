// Settings are re-read by every reader (a finished sale reads the receipt settings), and every log
// record is written and flushed at once: both stay well under a millisecond.
#include "config/app_settings.h"
#include "core/logging.h"
#include "support/bench_main.h"
#include "support/test_main.h"

#include <QTemporaryDir>

namespace bench_settings {

namespace {

void BM_settings_load(benchmark::State &state) {
  AppSettings::merge_save({{"theme", "DARK"}, {"receipt_copies", 2}, {"preferred_printer", "Front counter"}});
  for (auto _ : state) benchmark::DoNotOptimize(AppSettings::load());
}
BENCHMARK(BM_settings_load)->Unit(benchmark::kMicrosecond);

void BM_receipt_settings(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(AppSettings::receipt_settings());
}
BENCHMARK(BM_receipt_settings)->Unit(benchmark::kMicrosecond);

void BM_merge_save(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) AppSettings::merge_save({{"last_successful_connection", std::to_string(++n)}});
}
BENCHMARK(BM_merge_save)->Unit(benchmark::kMicrosecond);

void BM_log_record(benchmark::State &state) {
  QTemporaryDir dir;
  logging::configure_files(dir.path());
  auto log = logging::logger("brisklane.connectivity");
  for (auto _ : state) log->info("Connection check succeeded in {} ms", 12);
  logging::reset();
}
BENCHMARK(BM_log_record)->Unit(benchmark::kMicrosecond);

}  // namespace

int run(int argc, char **argv) {
  test_support::isolate_home();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

POS_BENCH_MAIN(run)
}  // namespace bench_settings
