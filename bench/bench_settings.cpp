// Settings are re-read by every reader (a finished sale reads the receipt settings), and every log
// record is written and flushed at once: both stay well under a millisecond. Beside them, floors
// measured in the same run: the settings file's bytes read alone, the same bytes written over a plain
// file, and one record written and flushed by the logging library to one plain file sink. Each pair is
// compared on the processor time of the thread that does the work.
#include "config/app_settings.h"
#include "core/logging.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/test_main.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <QFile>
#include <QTemporaryDir>

namespace bench_settings {

namespace {

const Json kKeys{{"theme", "DARK"}, {"receipt_copies", 2}, {"preferred_printer", "Front counter"}};

QByteArray settings_bytes() {
  QFile file(AppSettings::path());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_settings_load(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  for (auto _ : state) {
    const DesktopSettings settings = AppSettings::load();
    if (settings.value("theme", Json("")) != "DARK") {
      state.SkipWithError("the saved theme was not read");
      break;
    }
  }
}
BENCHMARK(BM_settings_load)->Unit(benchmark::kMicrosecond);

void BM_receipt_settings(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  for (auto _ : state) {
    const ReceiptSettings receipt = AppSettings::receipt_settings();
    if (receipt.value("receipt_copies", Json(0)) != 2) {
      state.SkipWithError("the saved copies were not read");
      break;
    }
  }
}
BENCHMARK(BM_receipt_settings)->Unit(benchmark::kMicrosecond);

// The floor of both readers: the same file's bytes read, nothing decoded.
void BM_floor_read_bytes(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  for (auto _ : state)
    if (settings_bytes().isEmpty()) {
      state.SkipWithError("the settings file was not read");
      break;
    }
}
BENCHMARK(BM_floor_read_bytes)->Unit(benchmark::kMicrosecond);

void BM_merge_save(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) AppSettings::merge_save({{"last_successful_connection", std::to_string(++n)}});
  if (AppSettings::load().value("last_successful_connection", Json("")) != std::to_string(n))
    state.SkipWithError("the last save was not kept");
}
BENCHMARK(BM_merge_save)->Unit(benchmark::kMicrosecond);

// The floor of a save: the same bytes written over a plain file beside it, with no merge and no atomic
// replace (whose flush to disk is most of a save).
void BM_floor_write_bytes(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  const QByteArray bytes = settings_bytes();
  const QString path = AppSettings::path() + QStringLiteral(".floor");
  for (auto _ : state) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
      state.SkipWithError("the bytes were not written");
      break;
    }
  }
  QFile::remove(path);
}
BENCHMARK(BM_floor_write_bytes)->Unit(benchmark::kMicrosecond);

qint64 file_size(const QString &path) { return QFile(path).size(); }

void BM_log_record(benchmark::State &state) {
  QTemporaryDir dir;
  logging::configure_files(dir.path());
  auto log = logging::logger("brisklane.connectivity");
  const QString desktop = dir.filePath(QStringLiteral("desktop.log"));
  for (auto _ : state) log->info("Connection check succeeded in {} ms", 12);
  // Every record is flushed as it is written.
  if (file_size(desktop) < static_cast<qint64>(state.iterations()) * 30)
    state.SkipWithError("the records were not written");
  logging::reset();
}
BENCHMARK(BM_log_record)->Unit(benchmark::kMicrosecond);

// The floor of a record: the logging library alone, one file sink flushed on every record.
void BM_floor_library_log_record(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plain.log"));
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.toStdString(), true);
  spdlog::logger log("plain", sink);
  log.flush_on(spdlog::level::info);
  for (auto _ : state) log.info("Connection check succeeded in {} ms", 12);
  if (file_size(path) < static_cast<qint64>(state.iterations()) * 30)
    state.SkipWithError("the records were not written");
}
BENCHMARK(BM_floor_library_log_record)->Unit(benchmark::kMicrosecond);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::core,
                                   .own_home = true,
                                   .floors = {{"BM_settings_load", "BM_floor_read_bytes", "cpu"},
                                              {"BM_receipt_settings", "BM_floor_read_bytes", "cpu"},
                                              {"BM_merge_save", "BM_floor_write_bytes", "cpu"},
                                              {"BM_log_record", "BM_floor_library_log_record", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_settings
