// Report exports at size: a 100,000-row report read as 500 pages of 200 from the substitute server and
// written as XLSX and CSV, and the PDF of one 200-row page. Each figure stands beside a floor measured
// in the same run: the download alone, the same bytes written without the CSV rules, the same cells
// written by the XLSX library without styles or widths, and the A4 document renderer over 200 lines.
// "peak_rss_mb" is the rise of the process's peak resident memory during the benchmark.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <fstream>
#include <xlsxwriter.h>

#include "api/api_client.h"
#include "core/datetime_display.h"
#include "services/document_render_service.h"
#include "services/report_export_service.h"
#include "support/bench_main.h"
#include "support/sandbox_fixture.h"

namespace bench_reports {

namespace {

constexpr int kRows = 100000;
constexpr int kPageSize = 200;

// Peak resident memory (kB) since the last reset.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
// Lowers the peak to the present use (Linux: "5" to clear_refs), so each benchmark measures its own.
long reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return rss_kb();
}

struct Server {
  SandboxFixture sandbox;
  ApiClient client{sandbox.base_url()};
  Server() {
    const SandboxTokens tokens = sandbox.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
};
Server &server() {
  static Server s;
  return s;
}

// The page's all-pages download: page 1, then 2..N, appended.
Json download() {
  Json query = {{"rows", kRows}, {"page", 1}, {"page_size", kPageSize}};
  const QString path = QStringLiteral("report-center/diagnostics/generated-rows");
  Json first = server().client.get(path, query);
  Json rows = first["items"];
  const int pages = first["total_pages"].get<int>();
  for (int p = 2; p <= pages; ++p) {
    query["page"] = p;
    Json answer = server().client.get(path, query);
    for (Json &row : answer["items"]) rows.push_back(std::move(row));
  }
  return rows;
}
const Json &rows() {
  static const Json all = download();
  return all;
}
const QStringList kColumns = {QStringLiteral("code"), QStringLiteral("description"), QStringLiteral("branch"),
                              QStringLiteral("quantity"), QStringLiteral("net_amount"), QStringLiteral("posted_at")};
const Json kFilters = {{"period", "2026-02-05 to 2026-03-05"}, {"company", "All authorized companies"}};
const Json kTotals = {{"quantity", 499995}, {"net_amount", "62562500.00"}};

void peak_counter(benchmark::State &state, long before) {
  state.counters["peak_rss_mb"] = static_cast<double>(peak_kb() - before) / 1024.0;
}

void BM_Floor_Download500Pages(benchmark::State &state) {
  const long before = reset_peak();
  for (auto _ : state) benchmark::DoNotOptimize(download());
  peak_counter(state, before);
}
BENCHMARK(BM_Floor_Download500Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DownloadAndExportCsv(benchmark::State &state) {
  QTemporaryDir dir;
  const long before = reset_peak();
  for (auto _ : state)
    ReportExportService::csv(dir.filePath(QStringLiteral("r.csv")), QStringLiteral("Generated Rows"), kFilters,
                             download(), kColumns);
  peak_counter(state, before);
  state.counters["bytes"] = static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("r.csv"))).size());
}
BENCHMARK(BM_DownloadAndExportCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DownloadAndExportXlsx(benchmark::State &state) {
  QTemporaryDir dir;
  const long before = reset_peak();
  for (auto _ : state)
    ReportExportService::xlsx(dir.filePath(QStringLiteral("r.xlsx")), QStringLiteral("Generated Rows"), kFilters,
                              download(), kTotals, kColumns);
  peak_counter(state, before);
  state.counters["bytes"] = static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("r.xlsx"))).size());
}
BENCHMARK(BM_DownloadAndExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportCsv100k(benchmark::State &state) {
  QTemporaryDir dir;
  const Json &all = rows();
  const long before = reset_peak();
  for (auto _ : state)
    ReportExportService::csv(dir.filePath(QStringLiteral("r.csv")), QStringLiteral("Generated Rows"), kFilters, all,
                             kColumns);
  peak_counter(state, before);
}
BENCHMARK(BM_ExportCsv100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bytes, written in one go.
void BM_Floor_WriteCsvBytes100k(benchmark::State &state) {
  QTemporaryDir dir;
  const QByteArray bytes = ReportExportService::csv_bytes(QStringLiteral("Generated Rows"), kFilters, rows(), kColumns);
  const long before = reset_peak();
  for (auto _ : state) {
    QFile f(dir.filePath(QStringLiteral("raw.csv")));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  peak_counter(state, before);
}
BENCHMARK(BM_Floor_WriteCsvBytes100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportXlsx100k(benchmark::State &state) {
  QTemporaryDir dir;
  const Json &all = rows();
  const long before = reset_peak();
  for (auto _ : state)
    ReportExportService::xlsx(dir.filePath(QStringLiteral("r.xlsx")), QStringLiteral("Generated Rows"), kFilters, all,
                              kTotals, kColumns);
  peak_counter(state, before);
}
BENCHMARK(BM_ExportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same cells through the XLSX library with no formats, widths, panes or date formatting.
void BM_Floor_PlainXlsx100k(benchmark::State &state) {
  QTemporaryDir dir;
  const Json &all = rows();
  const std::string path = dir.filePath(QStringLiteral("plain.xlsx")).toStdString();
  const long before = reset_peak();
  for (auto _ : state) {
    lxw_workbook *book = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
    lxw_row_t r = 5;
    for (const Json &row : all) {
      lxw_col_t c = 0;
      for (const QString &key : kColumns) {
        const Json &v = row[key.toStdString()];
        if (v.is_number()) worksheet_write_number(sheet, r, c, v.get<double>(), nullptr);
        else worksheet_write_string(sheet, r, c, v.get_ref<const std::string &>().c_str(), nullptr);
        ++c;
      }
      ++r;
    }
    workbook_close(book);
  }
  peak_counter(state, before);
}
BENCHMARK(BM_Floor_PlainXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(2);

Json page_rows() {
  Json page = Json::array();
  for (int i = 0; i < kPageSize; ++i) page.push_back(rows()[static_cast<std::size_t>(i)]);
  return page;
}

void BM_Pdf200RowPage(benchmark::State &state) {
  QTemporaryDir dir;
  const Json page = page_rows();
  const QString path = dir.filePath(QStringLiteral("r.pdf"));
  for (auto _ : state) ReportExportService::pdf(path, QStringLiteral("Generated Rows"), kFilters, page, kTotals, kColumns);
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_Pdf200RowPage)->Unit(benchmark::kMillisecond);

void BM_Floor_A4Document200Lines(benchmark::State &state) {
  QTemporaryDir dir;
  const Json page = page_rows();
  const QString path = dir.filePath(QStringLiteral("a4.pdf"));
  for (auto _ : state)
    DocumentRenderService::a4(path, QStringLiteral("Generated Rows"), Json::object(), page, kTotals);
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_Floor_A4Document200Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int run(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  rows();  // downloaded once before the timings that start from rows in memory
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

POS_BENCH_MAIN(run)
}  // namespace bench_reports
