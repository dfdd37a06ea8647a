// Report exports of every matching row, as the reports page writes them: pages of 200 from the
// substitute server, each written to the CSV or XLSX file as it arrives. The figure is the memory an
// export of 10,000 and of 100,000 rows takes above what the process held just before it, each
// measured in a fresh process of this program (in one process the peak only rises and freed heap
// stays mapped). Beside it, a floor timed by turns with it in the same benchmark, a child of each in
// turn: the same pages downloaded and dropped. Each side is read as the median of its children.
// The summary says whether each export's figure at 100,000 rows is within 1.5x of its figure at
// 10,000 (figures under 1 MiB count as 1 MiB: below that they are allocator noise); for reference it
// also shows a workbook written from every row gathered first. A child that wrote another number of
// rows than it was asked for fails its benchmark. The time is the export's alone, measured in the child;
// an export's time stands over its floor's (the same pages downloaded and dropped).
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/datetime_display.h"
#include "services/report_export_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"

extern char **environ;

namespace bench_report_streaming {

namespace {

constexpr int kPageSize = 200;
const QStringList kColumns = {QStringLiteral("code"),       QStringLiteral("description"),
                              QStringLiteral("branch"),     QStringLiteral("quantity"),
                              QStringLiteral("net_amount"), QStringLiteral("posted_at")};
const Json kFilters = {{"period", "2026-02-05 to 2026-03-05"}, {"company", "All authorized companies"}};
const Json kTotals = {{"quantity", 499995}, {"net_amount", "62562500.00"}};

long status_kb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

struct Outcome {
  int rows = 0;
  qint64 bytes = 0;
};

// One export (or the bare download) of `rows` rows, page by page.
Outcome export_rows(ApiClient &client, const std::string &kind, int rows, const QString &file) {
  const QString path = QStringLiteral("report-center/diagnostics/generated-rows");
  Json query = {{"rows", rows}, {"page", 1}, {"page_size", kPageSize}};
  Json first = client.get(path, query);
  const int pages = first["total_pages"].get<int>();
  Json items = std::move(first["items"]);
  int page = 1;
  const ReportExportService::RowSource source = [&](Json &batch) {
    if (page == 1) {
      ++page;
      batch = std::move(items);
      return true;
    }
    if (page > pages) return false;
    query["page"] = page++;
    batch = std::move(client.get(path, query)["items"]);
    return true;
  };
  Outcome out;
  if (kind == "csv") {
    out.rows =
        ReportExportService::csv_pages(file, QStringLiteral("Generated Rows"), kFilters, kColumns, source);
  } else if (kind == "xlsx") {
    out.rows = ReportExportService::xlsx_pages(file, QStringLiteral("Generated Rows"), kFilters, kTotals,
                                               kColumns, source);
  } else if (kind == "gathered") {
    Json all = Json::array(), batch;
    while (source(batch))
      for (Json &r : batch) all.push_back(std::move(r));
    out.rows =
        ReportExportService::xlsx(file, QStringLiteral("Generated Rows"), kFilters, all, kTotals, kColumns);
  } else {
    Json batch;
    while (source(batch)) {
      out.rows += static_cast<int>(batch.size());
      batch = Json();
    }
  }
  out.bytes = QFileInfo(file).size();
  return out;
}

// The child: prints "<extra kB> <rows> <bytes> <export microseconds>"; the time is the export's alone,
// not the child's start-up, server or sign-in.
int run_child(const std::string &spec) {
  const auto colon = spec.find(':');
  const std::string kind = spec.substr(0, colon);
  const int rows = std::stoi(spec.substr(colon + 1));
  int argc = 1;
  char name[] = "bench_report_streaming";
  char *argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  SandboxFixture sandbox;
  ApiClient client(sandbox.base_url());
  const SandboxTokens tokens = sandbox.sign_in(demo::admin);
  client.set_tokens(tokens.access_token, tokens.refresh_token);
  QTemporaryDir dir;
  const QString file =
      dir.filePath(QString::fromStdString("out." + (kind == "download" ? std::string("bin") : kind)));
  // A first small export loads what every export needs (libraries, fonts, time zones, connections).
  export_rows(client, kind, 2 * kPageSize, file);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is held now
  const long before = status_kb("VmRSS:");
  const auto started = std::chrono::steady_clock::now();
  const Outcome out = export_rows(client, kind, rows, file);
  const auto took = std::chrono::steady_clock::now() - started;
  const long peak = status_kb("VmHWM:");
  std::printf("%ld %d %lld %lld\n", peak - before, out.rows, static_cast<long long>(out.bytes),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  return 0;
}

struct Figure {
  double extra_mib = -1;
  int rows = 0;
  qint64 bytes = 0;
  double seconds = 0;
};
std::map<std::string, Figure> figures;

Figure measure(const std::string &spec) {
  int out[2];
  Figure f;
  if (pipe(out) != 0) return f;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string bench = bench_support::current_bench_name();
  std::string arg = "--child=" + spec;
  char self[] = "/proc/self/exe";
  char *argv[] = {self, bench.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return f;
  }
  std::string text;
  char buffer[128];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long kb = 0;
  long long bytes = 0, micros = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(text.c_str(), "%ld %d %lld %lld", &kb, &f.rows, &bytes, &micros) == 4) {
    f.extra_mib = static_cast<double>(kb) / 1024.0;
    f.bytes = bytes;
    f.seconds = static_cast<double>(micros) / 1e6;
  }
  return f;
}

// Figures of one kind over turns: the median of each measure.
struct Turns {
  std::vector<double> extra_mib, ms;
  Figure last;
  void add(const Figure &f) {
    extra_mib.push_back(f.extra_mib);
    ms.push_back(f.seconds * 1e3);
    last = f;
  }
  Figure median() const {
    Figure f = last;
    f.extra_mib = bench_support::median(extra_mib);
    f.seconds = bench_support::median(ms) / 1e3;
    return f;
  }
};

// One child of `kind`; false (and an error on the state) when it did not export every row.
bool child(benchmark::State &state, const std::string &kind, int rows, Turns &into) {
  const Figure f = measure(kind + ":" + std::to_string(rows));
  if (f.extra_mib < 0 || f.rows != rows || (kind != "download" && f.bytes <= 0)) {
    state.SkipWithError(("the " + kind + " child did not export " + std::to_string(rows) + " rows").c_str());
    return false;
  }
  into.add(f);
  return true;
}

// An export of `kind`, timed by turns with its floor, the same pages downloaded and dropped (a part of the
// export's own work), each in a fresh child: "<kind>_ms" and "download_ms" are the medians of the
// exports' own times, "<kind>_extra_mib" and "download_extra_mib" of their extra memory.
void BM_Export(benchmark::State &state, const std::string &kind, int rows) {
  Turns exported, downloaded;
  bool done = true;
  std::size_t turn = 0;
  for (auto _ : state) {
    bench_support::one_turn(
        turn++, [&] { done = done && child(state, kind, rows, exported); },
        [&] { done = done && child(state, "download", rows, downloaded); });
    if (!done) return;
  }
  const Figure figure = exported.median(), floor = downloaded.median();
  figures[kind + ":" + std::to_string(rows)] = figure;
  figures["download:" + std::to_string(rows)] = floor;
  state.counters[kind + "_ms"] = figure.seconds * 1e3;
  state.counters["download_ms"] = floor.seconds * 1e3;
  state.counters[kind + "_extra_mib"] = figure.extra_mib;
  state.counters["download_extra_mib"] = floor.extra_mib;
  state.counters["rows"] = figure.rows;
  state.counters["file_mib"] = static_cast<double>(figure.bytes) / (1024.0 * 1024.0);
}

// For reference: every row gathered before the file is written (the all-in-memory way), which shows
// the measure sees rows that are held. One child, no floor.
void BM_Reference(benchmark::State &state, int rows) {
  Turns gathered;
  for (auto _ : state)
    if (!child(state, "gathered", rows, gathered)) return;
  figures["gathered:" + std::to_string(rows)] = gathered.median();
  state.counters["extra_mib"] = gathered.median().extra_mib;
}

void BM_ExportCsv10k(benchmark::State &s) { BM_Export(s, "csv", 10000); }
void BM_ExportCsv100k(benchmark::State &s) { BM_Export(s, "csv", 100000); }
void BM_ExportXlsx10k(benchmark::State &s) { BM_Export(s, "xlsx", 10000); }
void BM_ExportXlsx100k(benchmark::State &s) { BM_Export(s, "xlsx", 100000); }
void BM_Reference_GatheredXlsx10k(benchmark::State &s) { BM_Reference(s, 10000); }
void BM_Reference_GatheredXlsx100k(benchmark::State &s) { BM_Reference(s, 100000); }
BENCHMARK(BM_Reference_GatheredXlsx10k)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_GatheredXlsx100k)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv10k)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv100k)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx10k)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx100k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.floors = {{"BM_ExportCsv10k", "BM_ExportCsv10k", "csv_ms", 0, "download_ms"},
                  {"BM_ExportCsv100k", "BM_ExportCsv100k", "csv_ms", 0, "download_ms"},
                  {"BM_ExportXlsx10k", "BM_ExportXlsx10k", "xlsx_ms", 0, "download_ms"},
                  {"BM_ExportXlsx100k", "BM_ExportXlsx100k", "xlsx_ms", 0, "download_ms"}},
       .start = [](int argc, char **argv) -> std::optional<int> {
         for (int i = 1; i < argc; ++i)
           if (std::strncmp(argv[i], "--child=", 8) == 0) return run_child(argv[i] + 8);
         if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
         return std::nullopt;
       },
       .finish =
           [](int checked) {
             std::printf("\nextra memory (MiB)      10,000 rows  100,000 rows  ratio\n");
             int status = checked;
             for (const char *kind : {"download", "csv", "xlsx", "gathered"}) {
               const auto small = figures.find(std::string(kind) + ":10000"),
                          large = figures.find(std::string(kind) + ":100000");
               if (small == figures.end() || large == figures.end()) continue;
               // Below about a MiB the figure is page-size noise: the ratio then counts from 1 MiB.
               const double ratio =
                   std::max(1.0, large->second.extra_mib) / std::max(1.0, small->second.extra_mib);
               const bool floor = std::strcmp(kind, "download") == 0,
                          reference = std::strcmp(kind, "gathered") == 0;
               std::printf("%-22s  %11.2f  %12.2f  %5.2f%s\n",
                           floor       ? "floor: download only"
                           : reference ? "reference: gathered"
                                       : kind,
                           small->second.extra_mib, large->second.extra_mib, ratio,
                           floor || reference ? ""
                           : ratio <= 1.5     ? "  within 1.5x"
                                              : "  OVER 1.5x");
               if (!floor && !reference && ratio > 1.5) status = 1;
             }
             return status;
           }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_report_streaming
