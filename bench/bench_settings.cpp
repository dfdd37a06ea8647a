// Settings are re-read by every reader (a finished sale reads the receipt settings), and every log
// record is written and flushed at once: both stay well under a millisecond. Beside them, floors
// measured in the same run: the settings file's bytes read alone, the same bytes written over a plain
// file, and one record written and flushed by the logging library to one plain file sink. Each pair is
// timed by turns in one benchmark (support/timing.h) and compared on the medians of the processor time
// of the thread that does the work.
#include "config/app_settings.h"
#include "core/logging.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/test_main.h"
#include "support/timing.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <QFile>
#include <QTemporaryDir>

namespace bench_settings {

namespace {

using bench_support::by_turns;

const Json kKeys{{"theme", "DARK"}, {"receipt_copies", 2}, {"preferred_printer", "Front counter"}};

QByteArray settings_bytes() {
  QFile file(AppSettings::path());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A read step reads this many times: one read is some microseconds.
constexpr int kReads = 20;

// The floor of both readers: the same file's bytes read, nothing decoded.
bool read_bytes() {
  bool read = true;
  for (int n = 0; n < kReads; ++n) read = !settings_bytes().isEmpty() && read;
  return read;
}

// The settings read, timed by turns with the file's bytes read alone.
void BM_settings_load(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  by_turns(
      state, "load",
      [] {
        bool read = true;
        for (int n = 0; n < kReads; ++n)
          read = AppSettings::load().value("theme", Json("")) == "DARK" && read;
        return read;
      },
      "bytes", read_bytes);
}
BENCHMARK(BM_settings_load)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_receipt_settings(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  by_turns(
      state, "receipt",
      [] {
        bool read = true;
        for (int n = 0; n < kReads; ++n)
          read = AppSettings::receipt_settings().value("receipt_copies", Json(0)) == 2 && read;
        return read;
      },
      "bytes", read_bytes);
}
BENCHMARK(BM_receipt_settings)->Unit(benchmark::kMillisecond)->Iterations(200);

// A save, timed by turns with its floor: the same bytes written over a plain file beside it, with no
// merge and no atomic replace (whose flush to disk is most of a save).
void BM_merge_save(benchmark::State &state) {
  AppSettings::merge_save(kKeys);
  const QByteArray bytes = settings_bytes();
  const QString path = AppSettings::path() + QStringLiteral(".floor");
  int n = 0;
  by_turns(
      state, "save",
      [&] {
        AppSettings::merge_save({{"last_successful_connection", std::to_string(++n)}});
        return true;  // the last save is checked below
      },
      "write",
      [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
      });
  QFile::remove(path);
  if (!state.error_occurred() &&
      AppSettings::load().value("last_successful_connection", Json("")) != std::to_string(n))
    state.SkipWithError("the last save was not kept");
}
BENCHMARK(BM_merge_save)->Unit(benchmark::kMillisecond)->Iterations(100);

qint64 file_size(const QString &path) { return QFile(path).size(); }

// A step writes this many records: one is some microseconds.
constexpr int kRecords = 20;

// A record written and flushed, timed by turns with its floor: the logging library alone, one file sink
// flushed on every record.
void BM_log_record(benchmark::State &state) {
  QTemporaryDir dir;
  logging::configure_files(dir.path());
  auto log = logging::logger("brisklane.connectivity");
  const QString desktop = dir.filePath(QStringLiteral("desktop.log"));
  const QString path = dir.filePath(QStringLiteral("plain.log"));
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.toStdString(), true);
  spdlog::logger plain("plain", sink);
  plain.flush_on(spdlog::level::info);
  by_turns(
      state, "record",
      [&] {
        // Every record is flushed as it is written.
        const qint64 before = file_size(desktop);
        for (int n = 0; n < kRecords; ++n) log->info("Connection check succeeded in {} ms", 12);
        return file_size(desktop) >= before + kRecords * 30;
      },
      "library",
      [&] {
        const qint64 before = file_size(path);
        for (int n = 0; n < kRecords; ++n) plain.info("Connection check succeeded in {} ms", 12);
        return file_size(path) >= before + kRecords * 30;
      });
  logging::reset();
}
BENCHMARK(BM_log_record)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::core,
       .own_home = true,
       .floors = {{"BM_settings_load", "BM_settings_load", "load_cpu_ms", 0, "bytes_cpu_ms"},
                  {"BM_receipt_settings", "BM_receipt_settings", "receipt_cpu_ms", 0, "bytes_cpu_ms"},
                  {"BM_merge_save", "BM_merge_save", "save_cpu_ms", 0, "write_cpu_ms"},
                  {"BM_log_record", "BM_log_record", "record_cpu_ms", 0, "library_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_settings
